// The packets the device reader writes into the device pipes.
#include <cstring>

#include "log/driver_log.h"
#include "pipe/ext_pipe.h"
#include "reader/direct_chunk.h"
#include "reader/io_thread_state.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

void ThrowStage(int stage)
{
    throw static_cast<IOThreadStage>(stage);
}

bool SidesHaveOwnStreams(const IoThreadState& s)
{
    return s.form == KS_FORM_END_OF_FILE || s.form == KS_FORM_KH30;
}

void WritePacket(IoThreadState& s, CExtPipe* pipe, const PipePacketHeader& h, const uint8_t* payload)
{
    (void)s;
    if (pipe == nullptr || !pipe->Write(KS_PACKET_HEADER_SIZE, reinterpret_cast<const unsigned char*>(&h)))
        throw IoPipeGone{};
    if (h.dwSize != 0 && payload != nullptr && !pipe->Write(h.dwSize, payload))
        throw IoPipeGone{};
}

PipePacketHeader DataHeader(IoThreadState& s, uint32_t size, uint32_t effective, bool last)
{
    PipePacketHeader h = MakePacketHeader(KS_PACKET_IMAGE_DATA);
    h.bADFStatus = s.adfStatus;
    h.dwSize = size;
    h.dwEffectiveSize = effective;
    h.lMessageStatusLong = s.item->lPendingMessage;
    s.item->lPendingMessage = 0;
    h.blLastImagePacket = last ? 1 : 0;
    if (s.c.rearFailure != 0) {
        h.lStatusLong = s.c.rearFailure;
        h.byRearSideStatus = 1;
    }
    return h;
}

namespace {

// The side whose stream `pipe` carries, as the two-stream forms log it.
int SideOfPipe(const IoThreadState& s, const CExtPipe* pipe)
{
    const int side = pipe == s.rear && pipe != s.front ? KS_SIDE_REAR : KS_SIDE_FRONT;
    if (s.form == KS_FORM_END_OF_FILE)
        DbgPrintf(2, side == KS_SIDE_FRONT ? "IOThread: EOF duplex write data to (Front) pipe."
                                           : "IOThread: EOF duplex write data to (Rear) pipe.");
    else if (s.form == KS_FORM_KH30)
        DbgPrintf(2, side == KS_SIDE_FRONT ? "IOThread: KH30 duplex write data to (Front) pipe."
                                           : "IOThread: KH30 duplex write data to (Rear) pipe.");
    return side;
}

void WriteRearBytes(IoThreadState& s, const uint8_t* rear, uint32_t size)
{
    if (rear != nullptr && size != 0 && (s.rear == nullptr || !s.rear->Write(size, rear)))
        throw IoPipeGone{};
}

}  // namespace

// The lockstep pair: the header and the front bytes into the front pipe,
// the same count of bare rear bytes into the rear pipe.
void WriteDataPacket(IoThreadState& s, CExtPipe* pipe, const uint8_t* front, const uint8_t* rear, uint32_t size,
                     uint32_t effective, bool last)
{
    const int side = SideOfPipe(s, pipe);
    WritePacket(s, pipe, DataHeader(s, size, effective, last), front);
    AppendRawDump(s, side, front, size);
    WriteRearBytes(s, rear, size);
    if (rear != nullptr)
        AppendRawDump(s, KS_SIDE_REAR, rear, size);
}

// The same packets as `WriteDataPacket` writes for a whole chunk.
void PublishDataPacket(IoThreadState& s, CExtPipe* pipe, DirectChunk& chunk, const uint8_t* rear, uint32_t size,
                       bool last)
{
    const int side = SideOfPipe(s, pipe);
    const uint8_t* front = chunk.Front();
    if (!chunk.PublishFront(DataHeader(s, size, size, last)))
        throw IoPipeGone{};
    AppendRawDump(s, side, front, size);
    if (rear != nullptr && chunk.HasRear()) {
        if (!chunk.PublishRear())
            throw IoPipeGone{};
    } else {
        WriteRearBytes(s, rear, size);
    }
    if (rear != nullptr)
        AppendRawDump(s, KS_SIDE_REAR, rear, size);
}

void WritePageInformation(IoThreadState& s, CExtPipe* pipe)
{
    const KsSenseInformation& sense = s.c.pageEndSense != nullptr ? *s.c.pageEndSense : s.io->GetSenseInformation();
    PipeImageInformation info;
    std::memset(&info, 0, sizeof(info));
    info.dwImageWidth = sense.dwImageWidth;
    info.dwImageHeight = sense.dwImageHeight;
    info.dwImageSize = sense.dwImageSize;
    info.wImageJPEGDRI = sense.wImageJPEGDRI;
    info.dwBytesPerLine = sense.dwImageExtra;
    info.dwImageScanMode = sense.dwImageScanMode;
    std::memcpy(info.byLuminanceQuant, s.luminance, 64);
    std::memcpy(info.byChrominanceQuant, s.chrominance, 64);
    PipePacketHeader h = MakePacketHeader(KS_PACKET_PAGE_INFO);
    h.bADFStatus = s.adfStatus;
    h.dwSize = KS_PAGE_INFO_SIZE;
    WritePacket(s, pipe, h, reinterpret_cast<const uint8_t*>(&info));
}

// A page is counted before its end packet goes into the pipe: a reader may
// take the packet, and count the page off, the moment it is written, and a
// count taken off before it was put on would stay on the pipe for good
// (the count does not go below 0), so that a page limit would hold the
// device reader at every later sheet.
void WriteEndPacket(IoThreadState& s, CExtPipe* pipe, uint32_t type, int32_t message)
{
    PipePacketHeader h = MakePacketHeader(type);
    h.bADFStatus = s.adfStatus;
    h.lMessageStatusLong = message;
    pipe->IncreasePageCount();
    WritePacket(s, pipe, h, nullptr);
}

void WriteClosing(IoThreadState& s, const PipePacketHeader& h, bool countPage)
{
    if (countPage)
        s.front->IncreasePageCount();
    WritePacket(s, s.front, h, nullptr);
    if (SidesHaveOwnStreams(s)) {
        if (countPage)
            s.rear->IncreasePageCount();
        WritePacket(s, s.rear, h, nullptr);
    }
}

// A side whose stream already holds its end-of-page packet gets no second
// one: its readers would take it for the end of a page that never began.
void WriteMissingPageEnds(IoThreadState& s)
{
    const PipePacketHeader end = MakePacketHeader(KS_PACKET_END_OF_PAGE);
    if (!s.c.sideEndWritten[KS_SIDE_FRONT]) {
        s.front->IncreasePageCount();
        WritePacket(s, s.front, end, nullptr);
    }
    if (SidesHaveOwnStreams(s) && !s.c.sideEndWritten[KS_SIDE_REAR]) {
        s.rear->IncreasePageCount();
        WritePacket(s, s.rear, end, nullptr);
    }
}
