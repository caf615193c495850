// ImageProcessingThread_Duplex_JpegDecode: the sides arrive as separate
// page streams (front pages on the front input, rear pages on the rear
// one) and are processed one page at a time.
#include "log/driver_log.h"
#include "registry/scanner_item.h"
#include "stages/chain_stage.h"
#include "stages/image_processing_thread.h"
#include "stages/stage_packets.h"

namespace {

constexpr uint16_t kFeederDuplex = 4;

// Continuous duplex: one device cycle holds every sheet, so the sides take
// turns at every page end (front, rear, front ...), the way the device
// reader writes them and the page reader reads them; each stream ends with
// its own release-unit packet.
void ContinuousSides(ChainStage& stage, ChainSide sides[2])
{
    int current = 0;
    bool released[2] = {false, false};
    bool inPage = false;
    PipePacketHeader h;
    while (ReadHeader(sides[current].in, &h)) {
        ChainSide& side = sides[current];
        if (!stage.Pass(side, h, &inPage))
            return;
        if (IsImageData(h))
            continue;
        if (IsEndPacket(h)) {
            MovePageCount(side.in, side.out);
            side.total = 0;
            ++stage.page;
        } else if (IsReleaseUnit(h)) {
            released[current] = true;
        } else {
            continue;
        }
        if (released[0] && released[1])
            return;
        if (!released[1 - current])
            current = 1 - current;
    }
}

}  // namespace

void ImageProcessingThread_Duplex_JpegDecode(void* deviceRecord)
{
    auto* item = static_cast<CScannerManagerScannerItem*>(deviceRecord);
    StageContext ctx(item);
    ChainStage stage(ctx);
    ChainSide sides[2] = {
        {item->Resources.pChain[KS_CHAIN_FRONT], ctx.Pipe(KS_PIPE_IMAGE_IN_FRONT), ctx.Pipe(KS_PIPE_IMAGE_OUT_FRONT)},
        {item->Resources.pChain[KS_CHAIN_REAR], ctx.Pipe(KS_PIPE_IMAGE_IN_REAR), ctx.Pipe(KS_PIPE_IMAGE_OUT_REAR)},
    };
    const bool feederDuplex = ctx.d.ScanMethod == kFeederDuplex;
    if (sides[0].in == nullptr || sides[0].out == nullptr ||
        (feederDuplex && (sides[1].in == nullptr || sides[1].out == nullptr)))
        return;
    if (feederDuplex && item->Job.dwContinuousDuplex) {
        ContinuousSides(stage, sides);
        return;
    }
    int current = 0;
    bool inPage = false;
    PipePacketHeader h;
    while (ReadHeader(sides[current].in, &h)) {
        ChainSide& side = sides[current];
        if (!stage.Pass(side, h, &inPage))
            return;
        if (IsImageData(h))
            continue;
        if (!IsReleaseUnit(h))
            continue;
        MovePageCount(side.in, side.out);
        side.total = 0;
        const bool oddPage = stage.page % 2 == 1;
        ++stage.page;
        if (h.blJobFinished && !(feederDuplex && oddPage))
            return;
        if (feederDuplex)
            current = oddPage ? 1 : 0;
    }
}
