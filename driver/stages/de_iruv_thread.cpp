/*
 * Splits pages that carry an infrared and an ultraviolet channel into two pages in sequence, and
 * passes normal pages straight to the output. The flag `both` selects the path for the current
 * page. On the split path, SplitData and Control put the two versions of each packet into two
 * holding pipes, and the release-unit packet makes ReleaseBoth move the infrared page and then the
 * ultraviolet page to the output. Run changes `both` at page boundaries, so it has to finish with
 * a page's release packet before it updates the flag.
 */
#include "stages/de_iruv_thread.h"

#include <cstring>

#include "log/driver_log.h"
#include "registry/scanner_item.h"
#include "stages/stage_context.h"
#include "stages/stage_dump.h"
#include "stages/stage_packets.h"

namespace {

// These two codes go into dwImageScanMode of the page information, where they tell the two pages
// made from one input page apart.
constexpr uint32_t kInfraredCode = 1024;
constexpr uint32_t kUltravioletCode = 2048;
constexpr uint32_t kBytesPerPixel = 3;

struct Splitter {
    // Members are initialised in the order of their declaration, so ctx has to stay declared
    // before the pipes that are obtained through it.
    explicit Splitter(CScannerManagerScannerItem* item)
        : ctx(item),
          in(ctx.Pipe(KS_PIPE_DEVICE_FRONT)),
          out(ctx.Pipe(KS_PIPE_SPLITTER_OUT)),
          ir(ctx.Pipe(KS_PIPE_INFRARED_HOLD)),
          uv(ctx.Pipe(KS_PIPE_ULTRAVIOLET_HOLD))
    {
        // The top byte of ScanMode is masked off before the comparison. In modes other than 6 and
        // 7 the first page is a normal one, and later pages alternate.
        const uint32_t mode = ctx.d.ScanMode & 0x00FFFFFFu;
        everyPage = mode == 6 || mode == 7;
        both = everyPage;
    }

    StageContext ctx;
    CExtPipe* in;
    CExtPipe* out;
    CExtPipe* ir;
    CExtPipe* uv;
    bool everyPage;       // modes 6 and 7: every page carries both channels
    bool both;            // the current page carries both channels
    bool afterEnd = false;
    bool pageError = false;
    std::vector<uint8_t> irLine, uvLine;
    int page = 1;
    char dumpName[3][128] = {};

    bool Run();
    bool SplitData(PipePacketHeader h);
    bool Control(const PipePacketHeader& h);
    bool ReleaseBoth(const PipePacketHeader& h);
    bool Hold(CExtPipe* pipe, const PipePacketHeader& h, const uint8_t* payload, uint32_t n);
    bool MovePage(CExtPipe* from);
    void StartDumps();
};

void Splitter::StartDumps()
{
    // The three names are made anew for every input page, although a page fills either the first
    // file or the other two. They are kept in dumpName because SplitData appends to them packet by
    // packet.
    const char* names[3] = {"%s-DeIRUVRaw%03d_Normal.raw", "%s-DeIRUVRaw%03d_IR.raw", "%s-DeIRUVRaw%03d_UV.raw"};
    for (int i = 0; i < 3; ++i) {
        StageDumpName(dumpName[i], sizeof(dumpName[i]), names[i], ctx.Serial(), page);
        StageDumpStart(dumpName[i]);
    }
}

// The holding pipes are drained only at the page's end by this thread
// itself, so they are grown rather than waited on; when memory runs out
// the rest of the page's data are dropped and an error marker is held.
bool Splitter::Hold(CExtPipe* pipe, const PipePacketHeader& h, const uint8_t* payload, uint32_t n)
{
    // Grown one block ahead of need: the writer must never catch up with the
    // held page's start inside one block, where no block can be put between.
    const uint64_t need = uint64_t(KS_PACKET_HEADER_SIZE) + n + CExtPipe::kBlockSize;
    // The sum is formed in 64 bits and capped, because a payload size near the 32-bit limit would
    // otherwise wrap round to a small request.
    const unsigned int ask = need > UINT32_MAX ? UINT32_MAX : static_cast<unsigned int>(need);
    while (pipe->IsBufferFull(ask))
        if (!pipe->EnlargeBuffer(ask)) {
            if (!pageError) {
                DbgPrintf(1, "DeIRUVThread: holding pipe cannot grow, page data dropped");
                pageError = true;
            }
            // True means that the stream can go on, not that the packet was stored. pageError
            // makes SplitData hold markers in place of the page's later image data.
            return true;
        }
    return WritePacket(pipe, h, payload, n);
}

bool Splitter::SplitData(PipePacketHeader h)
{
    DbgPrintf(2, "DeIRUVThread: Get Image Packet size=%d", int(h.dwSize));
    DbgPrintf(2, "DeIRUVThread: Effective size=%d", int(h.dwEffectiveSize));
    DbgPrintf(2, "DeIRUVThread: Is Last Image Packet=%d", int(h.blLastImagePacket));
    DbgPrintf(2, both ? "DeIRUVThread: Image = IR + UV" : "DeIRUVThread: Image = Normal");
    if (ctx.discard)
        return DiscardPayload(in, h.dwSize);
    // ReadPayload reports two things: a false result ends the thread, while a true result with
    // `fits` false costs only this packet's data and is answered with an error marker.
    bool fits = true;
    if (!ReadPayload(in, h.dwSize, ctx.buffer, &fits))
        return false;
    if (!both) {
        if (!fits)
            return WritePacket(out, ErrorMarker(h, KS_STAGE_FAILURE), nullptr, 0);
        StageDumpAppend(dumpName[0], ctx.buffer.data(), h.dwSize);
        return WritePacket(out, h, ctx.buffer.data(), h.dwSize);
    }
    if (!fits || pageError) {
        const PipePacketHeader marker = ErrorMarker(h, pageError ? KS_STAGE_OUT_OF_MEMORY : KS_STAGE_FAILURE);
        pageError = true;
        return Hold(ir, marker, nullptr, 0) && Hold(uv, marker, nullptr, 0);
    }
    // Of every three input bytes the second goes to infrared and the third to ultraviolet; the
    // first is not used. Six bytes b0 to b5 give b1, b4 and b2, b5. One or two bytes left over at
    // the end of a packet are dropped by the division.
    const uint32_t pixels = h.dwSize / kBytesPerPixel;
    irLine.resize(pixels);
    uvLine.resize(pixels);
    for (uint32_t p = 0; p < pixels; ++p) {
        irLine[p] = ctx.buffer[kBytesPerPixel * p + 1];
        uvLine[p] = ctx.buffer[kBytesPerPixel * p + 2];
    }
    h.dwSize = pixels;
    h.dwEffectiveSize /= kBytesPerPixel;
    StageDumpAppend(dumpName[1], irLine.data(), pixels);
    StageDumpAppend(dumpName[2], uvLine.data(), pixels);
    return Hold(ir, h, irLine.data(), pixels) && Hold(uv, h, uvLine.data(), pixels);
}

// Moves one held page (up to and including its release-unit packet) to the
// splitter output.
bool Splitter::MovePage(CExtPipe* from)
{
    PipePacketHeader h;
    // The size is tested first because this thread itself fills the holding pipe: waiting for a
    // header in an empty one would wait for data that nobody else writes.
    while (from->DataSize() >= KS_PACKET_HEADER_SIZE && ReadHeader(from, &h)) {
        if (!ForwardPacket(from, out, h, ctx.scratch))
            return false;
        if (IsReleaseUnit(h)) {
            MovePageCount(from, out);
            return true;
        }
    }
    return !from->IsAborted();
}

bool Splitter::ReleaseBoth(const PipePacketHeader& h)
{
    // One input page leaves as two, so the infrared copy must not end the job: its blJobFinished
    // is cleared and its bADFStatus set to 1. The ultraviolet page goes last and keeps the
    // original values.
    PipePacketHeader first = h;
    first.bADFStatus = 1;
    first.blJobFinished = 0;
    if (!Hold(ir, first, nullptr, 0) || !Hold(uv, h, nullptr, 0))
        return false;
    // The counts are raised before the move, since MovePage takes the page over from the holding
    // pipe to the output with MovePageCount.
    ir->IncreasePageCount();
    uv->IncreasePageCount();
    return MovePage(ir) && MovePage(uv);
}

bool Splitter::Control(const PipePacketHeader& h)
{
    if (!both)
        return ForwardPacket(in, out, h, ctx.scratch);
    if (IsReleaseUnit(h))
        return ReleaseBoth(h);
    bool fits = true;
    if (!ReadPayload(in, h.dwSize, ctx.scratch, &fits))
        return false;
    if (!fits)
        return Hold(ir, ErrorMarker(h, KS_STAGE_FAILURE), nullptr, 0) &&
               Hold(uv, ErrorMarker(h, KS_STAGE_FAILURE), nullptr, 0);
    if (h.dwPacketType == KS_PACKET_PAGE_INFO && h.dwSize == KS_PAGE_INFO_SIZE) {
        PipeImageInformation info[2];
        std::memcpy(&info[0], ctx.scratch.data(), sizeof(info[0]));
        // One channel has a third of the bytes: a line of 3000 bytes becomes 1000. Width and
        // height stay, as the number of pixels does not change.
        info[0].dwImageSize /= kBytesPerPixel;
        info[0].dwBytesPerLine /= kBytesPerPixel;
        info[1] = info[0];
        info[0].dwImageScanMode = kInfraredCode;
        info[1].dwImageScanMode = kUltravioletCode;
        return Hold(ir, h, reinterpret_cast<const uint8_t*>(&info[0]), KS_PAGE_INFO_SIZE) &&
               Hold(uv, h, reinterpret_cast<const uint8_t*>(&info[1]), KS_PAGE_INFO_SIZE);
    }
    return Hold(ir, h, ctx.scratch.data(), h.dwSize) && Hold(uv, h, ctx.scratch.data(), h.dwSize);
}

bool Splitter::Run()
{
    StartDumps();
    PipePacketHeader h;
    while (ReadHeader(in, &h)) {
        // A page is over only when the release unit comes directly after the end-of-page packet.
        // The test must come before the next line, which overwrites afterEnd with the state of the
        // current packet.
        const bool boundary = IsReleaseUnit(h) && afterEnd;
        afterEnd = h.dwPacketType == KS_PACKET_END_OF_PAGE;
        if (IsImageData(h)) {
            if (!SplitData(h))
                return false;
            continue;
        }
        DbgPrintf(2, "DeIRUVThread: Forward Packet (Type=%d)", int(h.dwPacketType));
        if (IsReleaseUnit(h))
            ctx.CopyCancel();
        if (!Control(h))
            return false;
        if (boundary) {
            // The holding pipes' counts moved when their pages went out.
            MovePageCount(in, both ? nullptr : out);
            // In modes 6 and 7 this stays true; otherwise the pages go normal, split, normal,
            // split.
            both = everyPage || !both;
            pageError = false;
            ++page;
            StartDumps();
        }
        // Tested last, so that the final release packet has been passed on and its page counted
        // before the loop ends.
        if (IsReleaseUnit(h) && h.blJobFinished)
            return true;
    }
    return false;
}

}  // namespace

void* DeIRUVThread(void* deviceRecord)
{
    Splitter s(static_cast<CScannerManagerScannerItem*>(deviceRecord));
    // The constructor only stores the pipe pointers, so a missing pipe can still be caught here
    // before the first read.
    if (s.in == nullptr || s.out == nullptr || s.ir == nullptr || s.uv == nullptr)
        return nullptr;
    s.Run();
    return nullptr;
}
