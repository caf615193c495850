#include "job/continuous_job_end.h"

#include <unistd.h>

#include "job/drain_read.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "pipe/ext_pipe.h"
#include "reader/read_scan.h"
#include "registry/scanner_item.h"

namespace {

bool Cancelled(CScannerManagerScannerItem* item)
{
    EnterKsCriticalSection(&item->csCancel);
    const bool cancel = item->dwCancel != 0;
    LeaveKsCriticalSection(&item->csCancel);
    return cancel;
}

bool Discard(CScannerManagerScannerItem* item, CExtPipe* pipe, uint32_t n)
{
    return pipe == nullptr || n == 0 || DrainRead(item, pipe, n, nullptr);
}

// The release-unit packet that ends a drain whose stream broke off: an
// aborted pipe reads as the end of a cancelled cycle, a packet whose bytes
// can no longer come as a failed one.
PipePacketHeader BrokenOff(CExtPipe* pipe)
{
    PipePacketHeader h = MakePacketHeader(KS_PACKET_RELEASE_UNIT);
    const bool aborted = pipe == nullptr || pipe->IsAborted();
    h.lStatusLong = aborted ? KS_NEG(VAZU_READ_ABORT) : KS_NEG(VAZU_UNKNOW_ERROR);
    h.blJobFinished = 1;
    if (!aborted)
        DbgPrintf(1, "  EndJob continuous scan: the read pipe ended within a packet, status %d",
                  static_cast<int>(h.lStatusLong));
    return h;
}

// The next header of a read pipe, or the end of a broken-off stream.
PipePacketHeader NextHeader(CScannerManagerScannerItem* item, CExtPipe* pipe)
{
    PipePacketHeader h;
    if (pipe != nullptr && DrainRead(item, pipe, KS_PACKET_HEADER_SIZE, reinterpret_cast<unsigned char*>(&h)))
        return h;
    return BrokenOff(pipe);
}

// Whatever a packet other than a release unit carries is discarded; an end
// packet leaves the pipe's page count. False when its bytes never came.
bool DiscardPacket(CScannerManagerScannerItem* item, CExtPipe* pipe, const PipePacketHeader& h)
{
    if (h.dwPacketType == KS_PACKET_MICR)
        return Discard(item, pipe, KS_MICR_PAYLOAD_SIZE);
    if (CountsInPageCount(h.dwPacketType))
        pipe->DecreasePageCount();
    return Discard(item, pipe, h.dwSize);
}

// Only image data carry rear bytes in the rear read pipe; the payloads of
// page-information packets are the front's alone.
PipePacketHeader ReadToReleaseUnit(CScannerManagerScannerItem* item)
{
    CExtPipe* front = item->Resources.pPipe[KS_PIPE_READ_FRONT];
    CExtPipe* rear = item->Job.dwContinuousDuplex ? item->Resources.pPipe[KS_PIPE_READ_REAR] : nullptr;
    PipePacketHeader h;
    if (TakeHeldReleaseUnit(item, &h))
        return h;
    for (;;) {
        h = NextHeader(item, front);
        if (h.dwPacketType == KS_PACKET_RELEASE_UNIT)
            return h;
        if (!DiscardPacket(item, front, h))
            return BrokenOff(front);
        if (h.dwPacketType == KS_PACKET_IMAGE_DATA && !Discard(item, rear, h.dwSize))
            return BrokenOff(rear);
    }
}

// One read pipe of a job whose sides come in streams of their own, read
// up to its release-unit packet.
struct StreamDrain {
    CExtPipe* pipe;
    bool done;
    PipePacketHeader release;
    DrainWatch watch;
};

void EndStream(StreamDrain& d, const PipePacketHeader& release)
{
    d.done = true;
    d.release = release;
}

// Takes the packets the stream already holds; true when it took any. A
// header once there is followed by its payload, which the writer is
// putting into this same pipe. A stream whose next header can no longer
// come, or that is gone, ends as broken off.
bool TakeAvailable(CScannerManagerScannerItem* item, StreamDrain& d)
{
    bool took = false;
    while (!d.done && d.pipe != nullptr && !d.pipe->IsAborted() && d.pipe->DataSize() >= KS_PACKET_HEADER_SIZE) {
        const PipePacketHeader h = NextHeader(item, d.pipe);
        took = true;
        d.watch = DrainWatch{};
        if (h.dwPacketType == KS_PACKET_RELEASE_UNIT)
            EndStream(d, h);
        else if (!DiscardPacket(item, d.pipe, h))
            EndStream(d, BrokenOff(d.pipe));
    }
    const bool gone = d.pipe == nullptr || d.pipe->IsAborted();
    if (!d.done && (gone || d.watch.Stalled(item, d.pipe, KS_PACKET_HEADER_SIZE))) {
        EndStream(d, BrokenOff(d.pipe));
        took = true;
    }
    return took;
}

constexpr useconds_t kStreamPollMicroseconds = 1000;

// The device reader writes each side into its own stream and may be
// waiting on either when it is full, so both are read in turn; each ends
// with the release-unit packet that closes the device's cycle. The front's
// is the job's outcome unless only the rear's carries a status.
PipePacketHeader ReadBothStreamsToReleaseUnit(CScannerManagerScannerItem* item)
{
    StreamDrain front{item->Resources.pPipe[KS_PIPE_READ_FRONT], false, {}, {}};
    StreamDrain rear{item->Resources.pPipe[KS_PIPE_READ_REAR], false, {}, {}};
    PipePacketHeader held;
    bool heldFromRear = false;
    if (TakeHeldReleaseUnit(item, &held, &heldFromRear)) {
        StreamDrain& d = heldFromRear ? rear : front;
        d.done = true;
        d.release = held;
    }
    while (!front.done || !rear.done) {
        const bool took = TakeAvailable(item, front);
        if (!(TakeAvailable(item, rear) || took))
            usleep(kStreamPollMicroseconds);
    }
    return front.release.lStatusLong != 0 || rear.release.lStatusLong == 0 ? front.release : rear.release;
}

}  // namespace

bool EndPageWithoutReading(CScannerManagerScannerItem* item)
{
    // A page whose piece ended with an end of file is read on by the next
    // page's reader thread; its cycle is not over yet, so there is nothing
    // to read here either.
    const bool cancelled = Cancelled(item);
    const bool carryOver = item->Reader.CarryOver.dwActive != 0 && !cancelled && item->LastStatus.LastError == 0;
    if (!item->Job.dwContinuous && !carryOver)
        return false;
    if ((item->byPaperStatus & 1) == 0 || cancelled || item->LastStatus.LastError != 0)
        item->dwJobActive = 0;
    return true;
}

int DrainContinuousScan(CScannerManagerScannerItem* item)
{
    // Only a job whose threads all started has a device reader that ends
    // its cycle with a release-unit packet.
    if (!item->Job.dwContinuous || !item->dwJobStarted ||
        !IsValidKsThread(&item->Resources.Thread[KS_THREAD_DEVICE_IO].hThread))
        return 1;
    DbgPrintf(1, "  EndJob continuous scan withdraw image data in pipe.");
    ReadScanWithdrawBuffer(item);
    const bool ownStreams = item->Job.dwContinuousDuplex && (item->Job.dwEndOfFileMode || item->Job.dwKH30Mode);
    const PipePacketHeader h = ownStreams ? ReadBothStreamsToReleaseUnit(item) : ReadToReleaseUnit(item);
    item->LastStatus.LastError = h.lStatusLong;
    item->dwJobStarted = 0;
    return h.lStatusLong == 0 ? 1 : 0;
}
