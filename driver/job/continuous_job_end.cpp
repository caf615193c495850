#include "job/continuous_job_end.h"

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

void Discard(CExtPipe* pipe, uint32_t n)
{
    if (pipe != nullptr && n != 0)
        pipe->Read(n, nullptr);
}

// The next header of the front read pipe; an aborted pipe reads as the
// end of a cancelled cycle.
PipePacketHeader NextHeader(CExtPipe* front)
{
    PipePacketHeader h;
    if (front != nullptr && front->Read(KS_PACKET_HEADER_SIZE, reinterpret_cast<unsigned char*>(&h)))
        return h;
    h = MakePacketHeader(KS_PACKET_RELEASE_UNIT);
    h.lStatusLong = KS_NEG(VAZU_READ_ABORT);
    h.blJobFinished = 1;
    return h;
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
        h = NextHeader(front);
        if (h.dwPacketType == KS_PACKET_RELEASE_UNIT)
            return h;
        if (h.dwPacketType == KS_PACKET_MICR) {
            Discard(front, KS_MICR_PAYLOAD_SIZE);
            continue;
        }
        if (h.dwPacketType >= KS_PACKET_END_OF_FILE && h.dwPacketType <= KS_PACKET_END_OF_PAGE)
            front->DecreasePageCount();
        Discard(front, h.dwSize);
        if (h.dwPacketType == KS_PACKET_IMAGE_DATA)
            Discard(rear, h.dwSize);
    }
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
    const PipePacketHeader h = ReadToReleaseUnit(item);
    item->LastStatus.LastError = h.lStatusLong;
    item->dwJobStarted = 0;
    return h.lStatusLong == 0 ? 1 : 0;
}
