// Stage 1: the set-up of every page.
#include <cstring>

#include "job/job_features.h"
#include "job/job_model_calls.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "pipe/ext_pipe.h"
#include "reader/io_thread_state.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

// Prepares the device and the cycle state for one page before any of its image data is read.
// SetUpPage, called from IOThread, clears s.c, counts the page, settles a pending media check,
// waits for room in the front pipe, repeats the device settings, reserves the unit and works out
// how many bytes the page should bring. A failing step throws its stage to IOThread, while a false
// return ends the job without a reservation.
void SendTuneLengths(IoThreadState& s, int stage);

namespace {

// Used where the page's size is not known beforehand. Reads of such pages are not counted off it,
// so the page ends by a condition the device reports.
constexpr int64_t kCodedPageRemaining = 1234567;

// An offset beyond the inquiry data reads as 0, which RepeatSetUp takes as "send everything
// again".
uint8_t InquiryByte(const IoThreadState& s, uint32_t offset)
{
    return s.model->GetInquiryLength() > offset ? s.model->InquiryBytes()[offset] : 0;
}

bool RearOfSimplexTransfer(const IoThreadState& s)
{
    return s.form == KS_FORM_SIMPLEX_TRANSFER && (s.page % 2) == 0;
}

// A media check that failed at the end of the previous cycle.
void HandleMediaCheckFailure(IoThreadState& s)
{
    if (!s.mediaCheckFailed)
        return;
    // Cleared first, so that one failure is handled for one page only.
    s.mediaCheckFailed = false;
    const int32_t code = s.mediaCheckCode;
    DbgPrintf(1, "IOThread: Get error in Media Check");
    const KsJobSetup& j = s.item->Job;
    if (code == -VAZU_MULTI_FEED && j.dwMultiFeedAsMessage) {
        s.item->lPendingMessage = code;
        DbgPrintf(1, "IOThread: set multi feed message");
        return;
    }
    if (code == -VAZU_SKEW_ERROR && j.dwSkewAsMessage) {
        s.item->lPendingMessage = code;
        DbgPrintf(1, "IOThread: set skew message");
        return;
    }
    if (code == -VAZU_MULTI_FEED)
        DbgPrintf(1, "IOThread: treat multi feed as error");
    else if (code == -VAZU_SKEW_ERROR)
        DbgPrintf(1, "IOThread: treat skew as error");
    else if (code == -VAZU_READ_ABORT) {
        DbgPrintf(1, "IOThread: *user press HW cancel");
        // Survives into HandleIoException, which then reports a read abort, because SetUpPage
        // cleared s.c before this call.
        s.c.cancel = true;
    } else
        DbgPrintf(1, "IOThread: error = %ld", static_cast<long>(code));
    // HandleIoException takes the job's status from this word, so it must be set before the throw.
    s.io->SetStatusWord(code);
    ThrowStage(IO_STAGE_PAGE_SETUP);
}

void PutBe32(uint8_t* at, uint32_t v)
{
    at[0] = uint8_t(v >> 24);
    at[1] = uint8_t(v >> 16);
    at[2] = uint8_t(v >> 8);
    at[3] = uint8_t(v);
}

void ResendWindow(IoThreadState& s)
{
    uint8_t window[KS_JOB_WINDOW_SIZE] = {};
    BuildJobWindow(s.item, window);
    // Bytes 39 to 42 hold one big-endian word. Even pages get 0x02000400; odd pages keep their own
    // value with two bits added, so 0x00000400 becomes 0x03000400.
    if (s.model->GetFeature(ksjob::kFeatureImageTypeWord) && s.format >= 8 && s.format <= 10) {
        const uint32_t own = (uint32_t(window[39]) << 24) | (uint32_t(window[40]) << 16) |
                             (uint32_t(window[41]) << 8) | window[42];
        PutBe32(window + 39, (s.page % 2) == 0 ? 0x02000400u : own | 0x03000000u);
    }
    DbgPrintf(1, "Dump Window Descriptor");
    DbgDump(1, window, sizeof(window));
    DbgPrintf(1, "IOThread:Set Window");
    if (!s.io->SetWindow(window, sizeof(window)))
        ThrowStage(IO_STAGE_PAGE_SETUP);
    SendTuneLengths(s, IO_STAGE_PAGE_SETUP);
}

// Set bits in inquiry byte 88 skip steps: 0x08 the window and the calibration, 0x10 the gamma
// tables. With 0x08 alone only the gamma tables are sent; with 0x18 nothing is.
void RepeatSetUp(IoThreadState& s)
{
    const uint8_t b88 = InquiryByte(s, 88);
    if ((b88 & 0x08) == 0)
        ResendWindow(s);
    if ((b88 & 0x10) == 0) {
        DbgPrintf(1, "IOThread:Send Gamma");
        if (!JobSendGammaTables(s.item))
            ThrowStage(IO_STAGE_PAGE_SETUP);
    }
    if (s.model->GetFeature(static_cast<Device_Features>(10)) && !s.model->GetFeature(ksjob::kFeatureNoCalibration) &&
        (b88 & 0x08) == 0 && !JobCalibrate(s.item))
        ThrowStage(IO_STAGE_PAGE_SETUP);
}

void Reserve(IoThreadState& s)
{
    if (s.readBack) {
        DbgPrintf(1, "IOThread: Reserve Unit(3)");
        if (!s.io->ReserveUnit(3))
            ThrowStage(IO_STAGE_PAGE_SETUP);
        // Without a callback nobody takes the image: the error handler's
        // way out releases the unit and reads the image information, and
        // nothing failed.
        if (s.item->byNoCallback) {
            // Must precede the throw: it keeps HandleIoException from turning a zero status into a
            // system error.
            s.readBackWithoutCallback = true;
            ThrowStage(IO_STAGE_PAGE_SETUP);
        }
        return;
    }
    DbgPrintf(1, "IOThread: Reserve Unit(0)");
    if (!s.io->ReserveUnit(0))
        ThrowStage(IO_STAGE_PAGE_SETUP);
}

int64_t RemainingOfPage(const IoThreadState& s)
{
    if ((s.format >= 3 && s.format <= 7) || s.mayChangeSize)
        return kCodedPageRemaining;
    // A rear side is expected to be as long as its front, whose byte count ReadPageData stored
    // when that page ended.
    if (RearOfSimplexTransfer(s))
        return int64_t(s.lastFrontPageBytes);
    int64_t bytes = int64_t(s.item->Resources.qwPageBytes);
    // In these modes both sides arrive in one stream, so 1,000,000 bytes a side make 2,000,000 to
    // read.
    if (s.d.ScanMethod == 4 && s.duplexMode >= 1 && s.duplexMode <= 3)
        bytes *= 2;
    return bytes;
}

// Bytes the previous page's last chunk held after that page's end open
// this page.
void WriteCarryOver(IoThreadState& s)
{
    if (s.q9Length == 0 || !s.item->Job.dwQ9EOPStyle)
        return;
    // These bytes belong to this page, so fewer are left to read. A 65536-byte chunk whose page
    // ended at 40000 leaves offset 40000 and length 25536.
    s.c.remaining -= s.q9Length;
    DbgPrintf(1, "IOThread: Q9 EOP Mark=> put last result in first block , from shift %d size %d",
              static_cast<int>(s.q9Offset), static_cast<int>(s.q9Length));
    DbgPrintf(1, "IOThread: Remain %lld bytes", static_cast<long long>(s.c.remaining));
    const uint8_t* rear = s.form == KS_FORM_LOCKSTEP ? s.rearBuffer + s.q9Offset : nullptr;
    WriteDataPacket(s, s.front, s.frontBuffer + s.q9Offset, rear, s.q9Length, s.q9Length, false);
    s.c.pageBytes = s.q9Length;
    s.q9Length = 0;
}

}  // namespace

bool SetUpPage(IoThreadState& s)
{
    s.c = IoCycle{};
    // Pages count from 1, and the steps below choose by this number, so it goes up before them.
    ++s.page;
    HandleMediaCheckFailure(s);
    StartRawDumps(s);
    DbgPrintf(1, "IOThread: Wait Pipe");
    if (s.front->IsHighUsage())
        s.front->WaitToLowUsage();
    // Checked after the wait, since the pipe may be aborted while the reader sleeps in it.
    if (s.front->IsAborted())
        throw IoPipeGone{};
    const bool rearSide = RearOfSimplexTransfer(s);
    if (!rearSide && s.page >= 2)
        RepeatSetUp(s);
    // The throttle lets a batch run ahead of the application; a job ended
    // meanwhile (its page end drains the pipe and so wakes the wait) wants
    // no further sheet, so the reservation that feeds one is not made. A
    // rear side is already in the device.
    if (!rearSide && JobCancelled(s.item))
        return false;
    if (!rearSide)
        Reserve(s);
    // The size comes first because WriteCarryOver subtracts from it, and the carried bytes go out
    // before the next read can overwrite the transfer buffers.
    s.c.remaining = RemainingOfPage(s);
    WriteCarryOver(s);
    return true;
}
