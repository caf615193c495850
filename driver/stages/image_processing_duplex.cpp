// ImageProcessingThread_Duplex: lockstep duplex. Headers come only on the
// front input; every image data header of n bytes is matched by n bare
// rear bytes on the rear input. The rear output carries bare bytes too.
#include <cstring>

#include "image/chain/image_process.h"
#include "log/driver_log.h"
#include "registry/scanner_item.h"
#include "stages/chain_stage.h"
#include "stages/image_processing_thread.h"
#include "stages/stage_dump.h"
#include "stages/stage_packets.h"

namespace {

// Keeps both sides in step under the headers of the front stream. Data reads the same number of
// bytes from both inputs and writes output only after both sides have succeeded. Of `dumps` only
// the dump methods and the page number are used; the error flag that counts is the one in this
// struct.
struct Lockstep {
    explicit Lockstep(CScannerManagerScannerItem* item)
        : ctx(item),
          front{item->Resources.pChain[KS_CHAIN_FRONT], ctx.Pipe(KS_PIPE_IMAGE_IN_FRONT),
                ctx.Pipe(KS_PIPE_IMAGE_OUT_FRONT)},
          rear{item->Resources.pChain[KS_CHAIN_REAR], ctx.Pipe(KS_PIPE_IMAGE_IN_REAR),
               ctx.Pipe(KS_PIPE_IMAGE_OUT_REAR)}
    {
    }

    StageContext ctx;
    ChainSide front;
    ChainSide rear;
    ChainStage dumps{ctx};
    bool error = false;
    bool inPage = false;
    // The rear side needs a buffer of its own: without a chain its result points into this buffer
    // and must survive while the front side is read into ctx.buffer.
    std::vector<uint8_t> rearBuffer;

    bool Run();
    bool Data(PipePacketHeader h);
    bool Control(const PipePacketHeader& h);
    void ResetSides();
    // Runs one side's n input bytes through its chain; *out and *length
    // receive the result. False with *failed set on a chain failure.
    bool ReadAndProcess(ChainSide& side, uint32_t n, std::vector<uint8_t>& buffer, const BYTE** out,
                        DWORD* length, bool* failed, bool* aborted);
    bool Fail(PipePacketHeader h, int32_t code);
};

// The totals are compared at the last packet of a page, so they have to start from zero together
// with the chains.
void Lockstep::ResetSides()
{
    if (front.chain != nullptr)
        front.chain->Reset();
    if (rear.chain != nullptr)
        rear.chain->Reset();
    front.total = rear.total = 0;
}

// On success *out points into `buffer` for a side without a chain, otherwise to the chain's own
// result; nothing is copied. On false exactly one flag is set: `aborted` when the input could not
// be read, and `failed` when the payload did not fit or the chain gave up, in which case the
// stream can go on.
bool Lockstep::ReadAndProcess(ChainSide& side, uint32_t n, std::vector<uint8_t>& buffer, const BYTE** out,
                              DWORD* length, bool* failed, bool* aborted)
{
    bool fits = true;
    if (!ReadPayload(side.in, n, buffer, &fits)) {
        *aborted = true;
        return false;
    }
    if (!fits) {
        *failed = true;
        return false;
    }
    if (side.chain == nullptr) {
        *out = buffer.data();
        *length = n;
        return true;
    }
    BYTE* result = nullptr;
    if (!side.chain->Process(buffer.data(), n, &result, length)) {
        *failed = true;
        return false;
    }
    *out = result;
    return true;
}

// Writes a header without data to the front output and leaves the rear output alone, so the pair
// stays matched. Code 0 is replaced because a payload that did not fit can leave the chain without
// an error of its own.
bool Lockstep::Fail(PipePacketHeader h, int32_t code)
{
    error = true;
    h.dwSize = 0;
    h.lStatusLong = code != 0 ? code : KS_STAGE_FAILURE;
    return WritePacket(front.out, h, nullptr, 0);
}

int32_t ChainError(const ChainSide& side)
{
    return side.chain != nullptr ? side.chain->GetLastError() : KS_STAGE_FAILURE;
}

bool Lockstep::Data(PipePacketHeader h)
{
    const uint32_t n = h.dwSize;
    DbgPrintf(2, "ImageProcessThread : Get Image Packet size=%d", int(n));
    // Both inputs give up n bytes even when the data are unwanted. Draining just one would shift
    // the rear bytes against the front headers for the rest of the job.
    if (ctx.discard || error)
        return DiscardPayload(rear.in, n) && DiscardPayload(front.in, n);
    if (!inPage) {
        ResetSides();
        dumps.DumpStages(front, "IPRawFront", true);
        dumps.DumpStages(rear, "IPRawRear", true);
    }
    inPage = true;
    const BYTE* rearOut = nullptr;
    DWORD rearLength = 0;
    bool failed = false, aborted = false;
    if (!ReadAndProcess(rear, n, rearBuffer, &rearOut, &rearLength, &failed, &aborted)) {
        if (aborted)
            return false;
        // The front bytes of the packet are not read yet: drop them too.
        return DiscardPayload(front.in, n) && Fail(h, ChainError(rear));
    }
    const BYTE* out = nullptr;
    DWORD length = 0;
    // When the front side fails, the rear bytes have already been read and processed but not yet
    // written, so dropping them needs no further step.
    if (!ReadAndProcess(front, n, ctx.buffer, &out, &length, &failed, &aborted))
        return aborted ? false : Fail(h, ChainError(front));
    dumps.DumpStages(rear, "IPRawRear", false);
    dumps.DumpStages(front, "IPRawFront", false);
    // Both sides succeeded: only now does the rear output get its bytes, so
    // that an error marker is never paired with rear bytes.
    rear.total += rearLength;
    // The rear bytes go out before the front header. A chain may return nothing for a packet; then
    // the rear write is skipped, while the front still gets its header.
    if (rearLength != 0 && !rear.out->Write(rearLength, rearOut))
        return false;
    front.total += length;
    const uint32_t piece = ctx.TransferSize();
    // Within a page the two sides may differ in length from packet to packet; they have to agree
    // only at the last one.
    if (!h.blLastImagePacket || front.total == rear.total) {
        h.dwSize = length;
        return WritePacket(front.out, h, out, length);
    }
    // The last packet evens out the sides with zero bytes.
    if (rear.total > front.total) {
        // With 9000 front and 9600 rear bytes, diff is 600. A last front packet of 1000 bytes is
        // announced as 1600, and 600 zeros follow its data, because the header has to cover the
        // padding too.
        const uint64_t diff = rear.total - front.total;
        h.dwSize = static_cast<uint32_t>(length + diff);
        front.total += diff;
        return WritePacket(front.out, h, out, length) && WriteZeros(front.out, diff, piece);
    }
    // In the opposite case the zeros go to the rear pipe, which has no headers, so the front
    // header keeps its plain length.
    const uint64_t diff = front.total - rear.total;
    rear.total += diff;
    h.dwSize = length;
    return WritePacket(front.out, h, out, length) && WriteZeros(rear.out, diff, piece);
}

// Replaces the line figures in the page information with those in ctx.a. Height and size go out as
// 0 here, and the running totals are not used. Page information of an unexpected size is forwarded
// unread like any other packet.
bool Lockstep::Control(const PipePacketHeader& h)
{
    if (h.dwPacketType != KS_PACKET_PAGE_INFO || h.dwSize != KS_PAGE_INFO_SIZE)
        return ForwardPacket(front.in, front.out, h, ctx.scratch);
    PipeImageInformation info;
    if (!front.in->Read(KS_PAGE_INFO_SIZE, reinterpret_cast<unsigned char*>(&info)))
        return false;
    info.dwImageWidth = ctx.a.PixelNum;
    info.dwImageHeight = 0;
    info.dwImageSize = 0;
    info.dwBytesPerLine = ctx.a.BytesPerLine;
    info.dwImageScanMode = ImageModeCode(ctx.a.ScanMode, ctx.a.BitsPerPixel, info.dwImageScanMode);
    return WritePacket(front.out, h, reinterpret_cast<const uint8_t*>(&info), KS_PAGE_INFO_SIZE);
}

bool Lockstep::Run()
{
    PipePacketHeader h;
    while (ReadHeader(front.in, &h)) {
        if (IsImageData(h)) {
            if (!Data(h))
                return false;
            continue;
        }
        // Any packet that is not image data ends the run of data, so the next image packet resets
        // the chains and starts new dumps.
        inPage = false;
        DbgPrintf(2, "ImageProcessThread: Forward Packet (Type=%d)", int(h.dwPacketType));
        if (IsReleaseUnit(h))
            ctx.CopyCancel();
        if (!Control(h))
            return false;
        // The rear pipes carry no end packet of their own, so their page count is moved on the
        // strength of the front one. This comes after Control, when the end packet is already in
        // the front output.
        if (IsEndPacket(h)) {
            ResetSides();
            ++dumps.page;
            MovePageCount(front.in, front.out);
            MovePageCount(rear.in, rear.out);
        }
        if (IsReleaseUnit(h) && h.blJobFinished)
            return true;
    }
    return false;
}

}  // namespace

void ImageProcessingThread_Duplex(void* deviceRecord)
{
    Lockstep s(static_cast<CScannerManagerScannerItem*>(deviceRecord));
    // The four pipes are required, whereas either chain may be null: that side's bytes are then
    // passed on unchanged.
    if (s.front.in == nullptr || s.front.out == nullptr || s.rear.in == nullptr || s.rear.out == nullptr)
        return;
    s.Run();
}
