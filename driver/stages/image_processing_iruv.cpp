// ImageProcessingThread_SimplexWithIRUV: one input and one output; the
// splitter delivers normal, infrared and ultraviolet pages, and each page
// runs through the chain of its kind.
#include "log/driver_log.h"
#include "registry/scanner_item.h"
#include "stages/chain_stage.h"
#include "stages/image_processing_thread.h"
#include "stages/stage_packets.h"

namespace {

enum PageState { kNormal = 0, kInfrared = 1, kUltraviolet = 2 };
constexpr uint32_t kInfraredCode = 1024;
constexpr uint32_t kUltravioletCode = 2048;

// In modes 6 and 7 every device page becomes an infrared and an
// ultraviolet page; otherwise a normal page comes first.
int FirstState(uint32_t deviceMode)
{
    // The top byte is masked off before the comparison, so 0x03000006 and 0x04000006 both count as
    // mode 6.
    const uint32_t mode = deviceMode & 0x00FFFFFFu;
    return mode == 6 || mode == 7 ? kInfrared : kNormal;
}

int NextState(int state, uint32_t deviceMode)
{
    const uint32_t mode = deviceMode & 0x00FFFFFFu;
    // Modes 6 and 7 alternate between infrared and ultraviolet and never reach kNormal; otherwise
    // the states run 0, 1, 2 and back to 0.
    if (mode == 6 || mode == 7)
        return state == kInfrared ? kUltraviolet : kInfrared;
    return (state + 1) % 3;
}

}  // namespace

void ImageProcessingThread_SimplexWithIRUV(void* deviceRecord)
{
    auto* item = static_cast<CScannerManagerScannerItem*>(deviceRecord);
    StageContext ctx(item);
    ChainStage stage(ctx);
    CExtPipe* in = ctx.Pipe(KS_PIPE_IMAGE_IN_FRONT);
    CExtPipe* out = ctx.Pipe(KS_PIPE_IMAGE_OUT_FRONT);
    if (in == nullptr || out == nullptr)
        return;
    // Both entries share the same two pipes, so only the chain differs: entry 0 serves normal
    // pages, entry 1 both infrared and ultraviolet ones.
    ChainSide sides[2] = {{item->Resources.pChain[KS_CHAIN_FRONT], in, out},
                          {item->Resources.pChain[KS_CHAIN_IRUV], in, out}};
    int state = FirstState(ctx.d.ScanMode);
    DbgPrintf(1, "ImageProcessThread : Init image state=%d", state);
    bool inPage = false, afterEnd = false;
    PipePacketHeader h;
    while (ReadHeader(in, &h)) {
        ChainSide& side = sides[state == kNormal ? 0 : 1];
        const char* prefix = side.chain != nullptr ? "IPRaw" : "IPRawNome";
        // Has to be worked out before afterEnd takes the current packet's type: only a release
        // unit directly after an end-of-page packet closes a page. After any other packet it is
        // forwarded without changing the state.
        const bool boundary = IsReleaseUnit(h) && afterEnd;
        afterEnd = h.dwPacketType == KS_PACKET_END_OF_PAGE;
        if (IsImageData(h)) {
            if (!inPage)
                stage.StartPage(side, prefix);
            inPage = true;
            if (!stage.Data(side, h, prefix))
                return;
            continue;
        }
        inPage = false;
        DbgPrintf(2, "ImageProcessThread: Forward Packet (Type=%d)", int(h.dwPacketType));
        if (IsReleaseUnit(h))
            ctx.CopyCancel();
        bool ok = true;
        // On a normal page the code argument comes out as kUltravioletCode, with false beside it
        // as the last argument.
        if (h.dwPacketType == KS_PACKET_PAGE_INFO)
            ok = stage.PageInfo(side, h, state == kInfrared ? kInfraredCode : kUltravioletCode, state != kNormal);
        else
            ok = ForwardPacket(in, out, h, ctx.scratch);
        if (!ok)
            return;
        if (IsEndPacket(h))
            MovePageCount(in, out);
        if (boundary) {
            side.total = 0;
            ++stage.page;
            state = NextState(state, ctx.d.ScanMode);
            DbgPrintf(1, "ImageProcessThread : Set image state=%d", state);
        }
        // Tested last, so that the final release unit has already gone to the output and the page
        // count has moved before the thread ends.
        if (IsReleaseUnit(h) && h.blJobFinished)
            return;
    }
}
