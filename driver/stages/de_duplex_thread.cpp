// DeDuplexThread (logs as "DeMuxThread").
#include "stages/de_duplex_thread.h"

#include <algorithm>

#include "log/driver_log.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"
#include "stages/stage_context.h"
#include "stages/stage_packets.h"

namespace {

constexpr uint32_t kOpenLength = 0xFFFFFFFFu;

struct DeMux {
    explicit DeMux(CScannerManagerScannerItem* item)
        : ctx(item),
          in(ctx.Pipe(KS_PIPE_DEVICE_FRONT)),
          front(ctx.Pipe(KS_PIPE_DEMULTIPLEX_FRONT)),
          rear(ctx.Pipe(KS_PIPE_DEMULTIPLEX_REAR)),
          block(item->Job.dwDemultiplexBlock),
          style(item->pScanner != nullptr ? item->pScanner->GetDuplexMode() : 0)
    {
    }

    StageContext ctx;
    CExtPipe* in;
    CExtPipe* front;
    CExtPipe* rear;
    uint32_t block;
    uint32_t style;
    bool failed = false;  // a split failure: later image data are discarded

    bool Run();
    bool ImagePacket(PipePacketHeader h);
    bool RearHasRoom(uint32_t rearBytes);
    uint64_t Layout(const PipePacketHeader& h, const uint8_t* data, bool write, bool* ok);
};

// With an open page length the rear reader may lag a whole page behind,
// so the rear pipe is grown beyond its maximum rather than waited on. It
// is grown ahead of need (one block more than the packet's rear bytes), so
// that the writer never catches up with the unread bytes inside one block,
// where no block can be put between them.
bool DeMux::RearHasRoom(uint32_t rearBytes)
{
    if (ctx.d.LineNum != kOpenLength)
        return true;
    const uint64_t need = uint64_t(rearBytes) + block;
    const unsigned int ask = need > UINT32_MAX ? UINT32_MAX : static_cast<unsigned int>(need);
    while (rear->IsBufferFull(ask))
        if (!rear->EnlargeBuffer(block))
            return false;
    return true;
}

// Walks the block pairs of a packet: front blocks to the front output, rear
// blocks to the rear output, until the side size is used up. Without
// `write` it only measures how many payload bytes the layout needs, so
// that a header is never written for data the packet does not hold.
uint64_t DeMux::Layout(const PipePacketHeader& h, const uint8_t* data, bool write, bool* ok)
{
    const uint32_t side = h.dwSize;
    const bool shortLast = (style == 2 || style == 3) && h.blLastImagePacket;
    uint64_t pos = 0;
    for (uint32_t done = 0; done < side;) {
        const uint32_t n = std::min(block, side - done);
        // Style 3 keeps the rear block at its full-size place; style 2 (and
        // any unexpected short block) puts it right after the front block.
        const uint64_t rearAt = pos + ((shortLast && style == 3) ? block : n);
        if (write && (!front->Write(n, data + pos) || !rear->Write(n, data + rearAt))) {
            *ok = false;
            return 0;
        }
        done += n;
        pos = rearAt + n;
    }
    return pos;
}

bool DeMux::ImagePacket(PipePacketHeader h)
{
    DbgPrintf(2, "DeMuxThread: Get Image Packet size=%d", int(h.dwSize));
    DbgPrintf(2, "DeMuxThread: Is Last Image Packet=%d", int(h.blLastImagePacket));
    DbgPrintf(2, "DeMuxThread: Effective size=%d", int(h.dwEffectiveSize));
    if (ctx.discard || failed)
        return DiscardPayload(in, h.dwSize);
    bool fits = true;
    if (!ReadPayload(in, h.dwSize, ctx.buffer, &fits))
        return false;
    const uint32_t available = h.dwSize;
    int32_t error = 0;
    if (!fits || block == 0 || h.dwEffectiveSize > h.dwSize)
        error = KS_STAGE_FAILURE;
    else if (!RearHasRoom(h.dwEffectiveSize / 2))
        error = KS_STAGE_OUT_OF_MEMORY;
    if (error != 0) {
        // A marker without data keeps both outputs in step: the reader of a
        // pair never waits for rear bytes that will not come.
        DbgPrintf(1, "DeMuxThread: split failed, status=%d", int(error));
        failed = true;
        return WritePacket(front, ErrorMarker(h, error), nullptr, 0);
    }
    h.dwSize = h.dwEffectiveSize / 2;
    h.dwEffectiveSize = h.dwSize;
    bool ok = true;
    if (Layout(h, nullptr, false, &ok) > available) {
        DbgPrintf(1, "DeMuxThread: packet shorter than its blocks, status=%d", int(KS_STAGE_FAILURE));
        failed = true;
        return WritePacket(front, ErrorMarker(h, KS_STAGE_FAILURE), nullptr, 0);
    }
    if (!front->Write(KS_PACKET_HEADER_SIZE, reinterpret_cast<const unsigned char*>(&h)))
        return false;
    Layout(h, ctx.buffer.data(), true, &ok);
    return ok;
}

bool DeMux::Run()
{
    PipePacketHeader h;
    while (ReadHeader(in, &h)) {
        if (IsImageData(h)) {
            if (!ImagePacket(h))
                return false;
            continue;
        }
        DbgPrintf(2, "DeMuxThread: Forward Packet (Type=%d)", int(h.dwPacketType));
        if (IsReleaseUnit(h))
            ctx.CopyCancel();
        if (!ForwardPacket(in, front, h, ctx.scratch))
            return false;
        if (IsEndPacket(h)) {
            in->DecreasePageCount();
            front->IncreasePageCount();
            rear->IncreasePageCount();
        }
        if (IsReleaseUnit(h) && h.blJobFinished)
            return true;
    }
    return false;
}

}  // namespace

void* DeDuplexThread(void* deviceRecord)
{
    DeMux demux(static_cast<CScannerManagerScannerItem*>(deviceRecord));
    if (demux.in == nullptr || demux.front == nullptr || demux.rear == nullptr)
        return nullptr;
    demux.Run();
    return nullptr;
}
