// The device reader's entry, its state, the page-mode handshake and its
// error handler.
#include "reader/io_thread.h"

#include <cstring>

#include "job/job_features.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "pipe/ext_pipe.h"
#include "reader/io_thread_state.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

// Runs a scan job from start to end as a thread's body. IOThread fills one IoThreadState, prepares
// the job once, then loops over handshake, set-up, reading and closing until one of them ends the
// job. A thrown stage leads to HandleIoException, which releases the unit and sends closing
// packets, while closed pipes lead only to a release. The page-mode bytes indexed by these
// constants are shared with other threads and are changed here under mtxPageMode.
constexpr int kStarted = 0, kWaiting = 1, kWoken = 2, kEnded = 3;
constexpr int kHandshakeSliceMs = 100;

bool Feeder(uint16_t m)
{
    return m == 1 || m == 4 || m == 5;
}

// Modes 1 to 3 fall to the default: their sides come mixed in one stream, which is read like a
// simplex page of double size.
KsReadForm FormOf(uint32_t mode)
{
    switch (mode) {
    case 0: return KS_FORM_LOCKSTEP;
    case 4:
    case 5: return KS_FORM_SIMPLEX_TRANSFER;
    case 6: return KS_FORM_END_OF_FILE;
    case 7: return KS_FORM_KH30;
    default: return KS_FORM_SIMPLEX;
    }
}

void SetEnded(CScannerManagerScannerItem* item)
{
    LockKsMutex(&item->mtxPageMode);
    item->byPageModeFlag[kEnded] = 1;
    UnlockKsMutex(&item->mtxPageMode);
}

// Waits until KSStartScan or DoCancel takes the waiting byte back. The
// wait is sliced so that it also ends when the job is cancelled.
void WaitForStartScan(CScannerManagerScannerItem* item)
{
    DbgPrintf(1, "IOTHREAD: waiting for StartScan");
    LockKsMutex(&item->mtxPageMode);
    item->byPageModeFlag[kWaiting] = 1;
    // The byte decides, not the wake-up, so a timeout or a spurious wake just waits again.
    while (item->byPageModeFlag[kWaiting] != 0) {
        TimedWaitKsCondition(&item->condPageMode, &item->mtxPageMode, kHandshakeSliceMs);
        // JobCancelled takes csCancel while mtxPageMode is held, so code that needs both locks
        // must take them in this order.
        if (item->byPageModeFlag[kWaiting] != 0 && JobCancelled(item))
            break;
    }
    item->byPageModeFlag[kWaiting] = 0;
    // Set after a cancel as well, so the caller has to ask for the cancel itself.
    item->byPageModeFlag[kWoken] = 1;
    UnlockKsMutex(&item->mtxPageMode);
}

void WriteMarkerPackets(IoThreadState& s, int32_t status)
{
    PipePacketHeader marker = MakePacketHeader(KS_PACKET_IMAGE_DATA);
    marker.lStatusLong = status;
    PipePacketHeader end = MakePacketHeader(KS_PACKET_END_OF_PAGE);
    PipePacketHeader release = MakePacketHeader(KS_PACKET_RELEASE_UNIT);
    release.blJobFinished = 1;
    // This runs inside IOThread's exception handler, where the neighbouring handlers no longer
    // catch. An IoPipeGone let out here would skip SetEnded.
    try {
        WriteClosing(s, marker, false);
        WriteClosing(s, end, true);
        WriteClosing(s, release, false);
    } catch (const IoPipeGone&) {
        DbgPrintf(1, "IOTHREAD: pipes closed, packets dropped");
    }
}

void MarkBackgroundDone(CScannerManagerScannerItem* item)
{
    LockKsMutex(&item->Background.mtxBackground);
    // Set under the mutex before the signal, so a thread that starts waiting later still finds it.
    item->Background.byReady = 1;
    if (item->Background.byWaiting)
        SignalKsCondition(&item->Background.condBackground);
    UnlockKsMutex(&item->Background.mtxBackground);
}

}  // namespace

bool JobCancelled(CScannerManagerScannerItem* item)
{
    EnterKsCriticalSection(&item->csCancel);
    const bool cancel = item->dwCancel != 0;
    LeaveKsCriticalSection(&item->csCancel);
    return cancel;
}

// The device's description of the image read back, asked for after the
// release with control link 3.
void ReadBackInformation(IoThreadState& s, bool store)
{
    uint8_t reply[36] = {};
    if (!s.io->Read(reply, sizeof(reply), 0x43))
        return;  // the packets that follow still end the job
    if (!store)
        return;
    // Assembled byte by byte because the reply is big-endian and some fields are not aligned: 00
    // 00 09 B0 gives 2480.
    auto be32 = [&](int at) {
        return (uint32_t(reply[at]) << 24) | (uint32_t(reply[at + 1]) << 16) | (uint32_t(reply[at + 2]) << 8) |
               reply[at + 3];
    };
    KsLastPageInformation& page = s.item->Reader.LastPage;
    page.dwWidth = be32(4);
    page.dwHeight = be32(8);
    page.dwImageSize = be32(12);
    page.wJPEGDRI = uint16_t((reply[16] << 8) | reply[17]);
    page.dwBytesPerLine = be32(18);
    page.dwDeviceModeBit = be32(22);
}

void InitializeIoState(IoThreadState& s, CScannerManagerScannerItem* item)
{
    // Page count, carry-over length and failure flags all start at zero through this, so every
    // member must accept zero bytes as a valid value.
    std::memset(static_cast<void*>(&s), 0, sizeof(s));
    s.item = item;
    s.io = item->pIoObject;
    s.model = item->pScanner;
    s.adfStatus = item->byPaperStatus;
    s.model->GetNewScanParameter(&s.d);
    s.model->GetAPScanParameter(&s.a);
    // Widened before multiplying to avoid overflow, and rounded down: 24 bits by 2480 pixels gives
    // 7440 bytes.
    s.bytesPerLine = uint32_t(uint64_t(s.d.BitsPerPixel) * s.d.PixelNum / 8);
    s.format = s.d.ScanMode >> 24;
    s.feeder = Feeder(s.d.ScanMethod);
    s.rearOnly = s.d.ScanMethod == 5 || s.d.ScanMethod == 12;
    // Outside ScanMethod 4 this is 0, which is also the lockstep mode's number, so a test of
    // duplexMode needs a test of ScanMethod beside it.
    s.duplexMode = s.d.ScanMethod == 4 ? static_cast<uint32_t>(s.model->GetDuplexMode()) : 0;
    s.form = s.d.ScanMethod == 4 ? FormOf(s.duplexMode) : KS_FORM_SIMPLEX;
    s.mayChangeSize = s.model->HWProcessFlag(1) != 0;
    s.pageMode = (s.d.CtrlMode & 1) != 0 && s.model->GetFeature(ksjob::kFeaturePageMode);
    s.readBack = item->byHostImageMode != 0;
    // Needs duplexMode set above. Where one reader page covers two sides the limit is halved,
    // rounding up: 5 pages make 3. Zero stays zero.
    s.sheetLimit = DuplexPageForm(s) && s.d.JobPages != 0 ? (s.d.JobPages + 1) / 2 : s.d.JobPages;
    s.front = item->Resources.pPipe[KS_PIPE_DEVICE_FRONT];
    s.rear = item->Resources.pPipe[KS_PIPE_DEVICE_REAR];
    s.frontBuffer = item->Resources.pTransferBlock;
    // Both sides share one block, the rear starting four transfer sizes after the front.
    s.rearBuffer = item->Resources.pTransferBlock + 4ULL * item->Resources.dwTransferSize;
}

bool PageModeHandshake(IoThreadState& s)
{
    CScannerManagerScannerItem* item = s.item;
    if (!s.pageMode)
        return true;
    LockKsMutex(&item->mtxPageMode);
    const bool started = item->byPageModeFlag[kStarted] != 0;
    item->byPageModeFlag[kStarted] = 1;
    UnlockKsMutex(&item->mtxPageMode);
    // The first call finds the byte clear, sets it and goes on without waiting; later pages take
    // the path below.
    if (!started)
        return true;
    // SetUpPage has not yet counted the coming page.
    const uint32_t coming = s.page + 1;
    const uint16_t m = s.d.ScanMethod;
    // In simplex transfer only a front side waits: page 3 does, page 4 is the rear of the same
    // sheet and does not.
    const bool wait = m == 1 || m == 5 || (m == 4 && (s.form != KS_FORM_SIMPLEX_TRANSFER || (coming % 2) == 1));
    if (wait)
        WaitForStartScan(item);
    if (!JobCancelled(item))
        return true;
    EndJobBeforePage(s);
    return false;
}

void EndJobBeforePage(IoThreadState& s)
{
    DbgPrintf(1, "IOTHREAD: Do End Job , Reason=(User/IoError) Cancel");
    PipePacketHeader release = MakePacketHeader(KS_PACKET_RELEASE_UNIT);
    release.blJobFinished = 1;
    // Swallowed here, a closed pipe does not reach IOThread's own handler, and the job simply
    // ends.
    try {
        WriteClosing(s, release, false);
    } catch (const IoPipeGone&) {
    }
}

void HandleIoException(IoThreadState& s, int stage)
{
    DbgPrintf(1, "IOTHREAD: Get Exception stage %d", stage);
    DbgPrintf(1, "IOTHREAD: Get Exception stage Scanning Withdraw paper");
    // Taken before the release, so that a further device command cannot change what is reported.
    int32_t status = s.io->GetStatusWord();
    // A failed step that left no code is still a failure; the read-back
    // without a callback ends here without one.
    if (status == 0 && !s.readBackWithoutCallback)
        status = KS_NEG(VAZU_SYSTEM_ERROR);
    // A cancel outranks whatever code the failed step left.
    if (s.c.cancel)
        status = KS_NEG(VAZU_READ_ABORT);
    if (s.readBack) {
        // The release matches the unit Reserve took, and the image information is read only after
        // it.
        s.io->ReleaseUnit(3);
        ReadBackInformation(s, true);
    } else {
        s.io->ReleaseUnit(0);
    }
    WriteMarkerPackets(s, status);
    MarkBackgroundDone(s.item);
}

void* IOThread(void* deviceRecord)
{
    auto* item = static_cast<CScannerManagerScannerItem*>(deviceRecord);
    DbgNewThread(GetCurrentKsThreadId());
    item->lPendingMessage = 0;
    IoThreadState s;
    InitializeIoState(s, item);
    int stage = IO_STAGE_PREPARE;
    try {
        PrepareJob(s);
        for (;;) {
            // Kept for the log line of the closed-pipe handler; a thrown stage carries its own
            // number.
            stage = IO_STAGE_PAGE_SETUP;
            if (!PageModeHandshake(s))
                break;
            if (!SetUpPage(s)) {
                EndJobBeforePage(s);
                break;
            }
            stage = IO_STAGE_READING;
            ReadPageData(s);
            stage = IO_STAGE_AFTER_READ;
            if (ClosePageCycle(s))
                break;
        }
    } catch (IOThreadStage failed) {
        HandleIoException(s, failed);
    } catch (const IoPipeGone&) {
        // The job end closed the pipes: free the unit and go.
        DbgPrintf(1, "IOTHREAD: pipes closed in stage %d", stage);
        s.io->ReleaseUnit(0);
    }
    // Normal ends and both handled exceptions meet here, and the record is not touched afterwards.
    SetEnded(item);
    DbgDelThread(GetCurrentKsThreadId());
    return nullptr;
}
