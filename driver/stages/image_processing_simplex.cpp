// ImageProcessingThread_Simplex: front input, front output, front chain.
#include "log/driver_log.h"
#include "registry/scanner_item.h"
#include "stages/chain_stage.h"
#include "stages/image_processing_thread.h"
#include "stages/stage_packets.h"

void ImageProcessingThread_Simplex(void* deviceRecord)
{
    auto* item = static_cast<CScannerManagerScannerItem*>(deviceRecord);
    StageContext ctx(item);
    ChainStage stage(ctx);
    ChainSide side{item->Resources.pChain[KS_CHAIN_FRONT], ctx.Pipe(KS_PIPE_IMAGE_IN_FRONT),
                   ctx.Pipe(KS_PIPE_IMAGE_OUT_FRONT)};
    if (side.in == nullptr || side.out == nullptr)
        return;
    bool inPage = false;
    PipePacketHeader h;
    while (ReadHeader(side.in, &h)) {
        if (!stage.Pass(side, h, &inPage))
            return;
        if (IsImageData(h))
            continue;
        // Every page ends with exactly one end packet, whether or not a page
        // information came before it; the counts move there once per page.
        if (IsEndPacket(h)) {
            MovePageCount(side.in, side.out);
            side.total = 0;
            ++stage.page;
        }
        if (IsReleaseUnit(h) && h.blJobFinished)
            return;
    }
}
