// EndPage: reads the rest of a page cycle from the read pipes, collects its
// statuses and messages, applies the duplex multi-feed rules and decides
// whether the job goes on.
#include "job/job_end.h"

#include "job/continuous_job_end.h"
#include "job/job_engine_state.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "pipe/ext_pipe.h"
#include "reader/micr_log.h"
#include "reader/read_scan.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

constexpr int32_t kMultiFeed = -3101;

struct PageEnd {
    CScannerManagerScannerItem* item;
    SCANPARAMETER_UNION a, d;
    int result = 1;
    bool statusSeen = false, messageSeen = false;
    bool statusInData = false;  // a status came with the page's data, not only with the release
    PipePacketHeader last{};
    bool cancel() const
    {
        EnterKsCriticalSection(&item->csCancel);
        const bool c = item->dwCancel != 0;
        LeaveKsCriticalSection(&item->csCancel);
        return c;
    }
};

void LogPacket(const PipePacketHeader& h, const char* side)
{
    DbgPrintf(1, " %sGet Packet type=%d ", side, static_cast<int>(h.dwPacketType));
    DbgPrintf(1, " %sGet Packet dwSize=%d ", side, static_cast<int>(h.dwSize));
    DbgPrintf(1, " %sGet Packet bADFStatus=%d ", side, h.bADFStatus);
    DbgPrintf(1, " %sGet Packet lStatusLong=%d ", side, h.lStatusLong);
    DbgPrintf(1, " %sGet Packet lMessageStatusLong=%d ", side, h.lMessageStatusLong);
    DbgPrintf(1, " %sGet Packet blJobFinished=%d ", side, h.blJobFinished);
}

// A pipe the job end aborted reads as a cancelled cycle that ends the job.
bool ReadHeader(CExtPipe* pipe, PipePacketHeader* h)
{
    if (pipe != nullptr && pipe->Read(KS_PACKET_HEADER_SIZE, reinterpret_cast<unsigned char*>(h)))
        return true;
    *h = MakePacketHeader(KS_PACKET_RELEASE_UNIT);
    h->lStatusLong = KS_NEG(VAZU_READ_ABORT);
    h->blJobFinished = 1;
    return false;
}

void Discard(CExtPipe* pipe, uint32_t n)
{
    if (pipe != nullptr && n != 0)
        pipe->Read(n, nullptr);
}

// The rear read pipe of a one-stream or lockstep duplex sheet holds the
// rear side's bare bytes beside each front image packet, and nothing beside
// page-information or other packets: discarding more would wait for bytes
// that never come once the device reader has ended.
void DiscardRearBytes(CExtPipe* rear, const PipePacketHeader& h)
{
    if (h.dwPacketType == KS_PACKET_IMAGE_DATA)
        Discard(rear, h.dwSize);
}

void ReadMicr(PageEnd& e, CExtPipe* pipe)
{
    unsigned char payload[KS_MICR_PAYLOAD_SIZE];
    if (pipe == nullptr || !pipe->Read(sizeof(payload), payload))
        return;
    __builtin_memcpy(e.item->PageEnd.byMicrRecord, payload, KS_MICR_RECORD_SIZE);
    __builtin_memcpy(e.item->PageEnd.byMicrData, payload + KS_MICR_RECORD_SIZE, KS_MICR_DATA_SIZE);
    LogMicrRecord(payload);
    DumpMicrData(e.item->PageEnd.byMicrData);
}

bool DuplexJob(const PageEnd& e)
{
    return e.item->Job.dwDuplex != 0;
}

bool OwnStreams(const PageEnd& e)
{
    return e.item->Job.dwEndOfFileMode || e.item->Job.dwKH30Mode;
}

// Reads front packets up to a release-unit packet (step 6).
void ReadFrontCycle(PageEnd& e)
{
    CScannerManagerScannerItem* item = e.item;
    CExtPipe* front = item->Resources.pPipe[KS_PIPE_READ_FRONT];
    CExtPipe* rear = item->Resources.pPipe[KS_PIPE_READ_REAR];
    KsReadPipeState& st = JobStateOf(item).Read;
    for (;;) {
        PipePacketHeader h;
        if (!TakeHeldReleaseUnit(item, &h))
            ReadHeader(front, &h);
        LogPacket(h, "(Front) ");
        e.last = h;
        if (h.dwPacketType == KS_PACKET_RELEASE_UNIT)
            return;
        if (h.dwPacketType == KS_PACKET_IMAGE_DATA) {
            if (h.lStatusLong != 0) {
                item->LastStatus.LastError = h.lStatusLong;
                e.statusSeen = true;
                e.statusInData = true;
                e.result = 0;
                DbgPrintf(1, "  EndPage ImagePacket before ReleaseUnit packet get status %d.", h.lStatusLong);
            } else if (h.lMessageStatusLong != 0) {
                item->LastStatus.LastMessage = h.lMessageStatusLong;
                e.messageSeen = true;
                DbgPrintf(1, "  EndPage: ImagePacket before ReleaseUnit packet get message %d.", h.lMessageStatusLong);
            }
            if (DuplexJob(e) && !item->Job.dwContinuousDuplex && !e.cancel())
                st.qwFrontAccumulated += h.dwSize;
        }
        if (h.dwPacketType == KS_PACKET_MICR) {
            ReadMicr(e, front);
            continue;
        }
        if (CountsInPageCount(h.dwPacketType) && front != nullptr)
            front->DecreasePageCount();
        Discard(front, h.dwSize);
        if (DuplexJob(e) && !OwnStreams(e) && (e.cancel() || item->Job.dwContinuousDuplex))
            DiscardRearBytes(rear, h);
    }
}

// One side's stream of a sheet, discarded up to its release-unit packet so
// that the device reader never blocks on it.
PipePacketHeader DrainCycle(CExtPipe* pipe, const char* side)
{
    for (;;) {
        PipePacketHeader h;
        ReadHeader(pipe, &h);
        LogPacket(h, side);
        if (h.dwPacketType == KS_PACKET_RELEASE_UNIT)
            return h;
        if (CountsInPageCount(h.dwPacketType) && pipe != nullptr)
            pipe->DecreasePageCount();
        Discard(pipe, h.dwSize);
    }
}

// The rear stream of an end-of-file or KH30 mode sheet.
PipePacketHeader DrainRear(PageEnd& e)
{
    return DrainCycle(e.item->Resources.pPipe[KS_PIPE_READ_REAR], "(Rear) ");
}

// The sheet's cycle failed only at its release (the device vanished after
// the front side had come whole): the front page is good, and the failure
// is reported with the rear page, which the page reader still hands out
// from the rear stream, whole or with the error of its own read.
bool FailedAfterTheFrontSide(const PageEnd& e, int32_t code)
{
    const bool afterSides = __atomic_load_n(&e.item->PageEnd.dwFailedAfterSides, __ATOMIC_ACQUIRE) != 0;
    return afterSides && code != 0 && code == e.last.lStatusLong && !e.statusInData && code != kMultiFeed &&
           code != -VAZU_SKEW_ERROR && !e.cancel();
}

// After the front release-unit packet of an end-of-file or KH30 sheet:
// true when the rear stream is to be drained because nobody will read it
// (a cancel, an error, or the job's last page).
bool ClearRearOfFrontPage(PageEnd& e)
{
    CScannerManagerScannerItem* item = e.item;
    const bool cancel = e.cancel();
    const bool error = e.last.lStatusLong != 0 || item->LastStatus.LastError != 0;
    if (cancel)
        DbgPrintf(1, "  Cancel in (front) Page.");
    if (error)
        DbgPrintf(1, "  Error in (front) Page.");
    const uint32_t count = item->Job.dwKH30Mode ? item->dwPageCounter : item->PageEnd.dwEndOfFilePageCount;
    const bool atCount = e.a.JobPages != 0 && count == e.a.JobPages;
    if (!cancel && !error && !atCount)
        return false;
    if (!cancel && !error)
        DbgPrintf(1, "  Till max scan count (%i) in (front) Page.", static_cast<int>(e.a.JobPages));
    const int style = static_cast<int>(item->pScanner->GetDuplexMultiFeedStyle());
    if (e.last.lStatusLong == kMultiFeed && (style == 1 || style == 2)) {
        DbgPrintf(1, "  EOF duplex mode + forward multi-feed to rear, don't clear rear pipe.");
        return false;
    }
    if (FailedAfterTheFrontSide(e, e.last.lStatusLong)) {
        DbgPrintf(1, "  EOF/KH30 duplex mode failure after the front side, rear pipe kept for the rear page.");
        return false;
    }
    DbgPrintf(1, "  EOF/KH30 duplex mode clear rear pipe data to prevent dead lock.");
    return true;
}

void TakeReleaseCodes(PageEnd& e, const PipePacketHeader& h)
{
    CScannerManagerScannerItem* item = e.item;
    if (h.lStatusLong != 0) {
        item->LastStatus.LastError = h.lStatusLong;
        e.statusSeen = true;
        e.result = 0;
        DbgPrintf(1, "  EndPage release unit packet get status %d.", h.lStatusLong);
    } else if (h.lMessageStatusLong != 0) {
        item->LastStatus.LastMessage = h.lMessageStatusLong;
        e.messageSeen = true;
        DbgPrintf(1, "  EndPage release unit packet get message %d.", h.lMessageStatusLong);
    }
}

void CountRule(PageEnd& e)
{
    CScannerManagerScannerItem* item = e.item;
    const uint32_t count = __atomic_load_n(&item->PageEnd.dwEndOfFileFlow, __ATOMIC_ACQUIRE) || item->Job.dwEndOfFileMode
                               ? item->PageEnd.dwEndOfFilePageCount
                               : item->dwPageCounter;
    if ((e.a.JobPages != 0 && count == e.a.JobPages) || (e.d.JobPages != 0 && count == e.d.JobPages))
        item->dwJobActive = 0;
}

void ClosingRules(PageEnd& e, uint8_t paper)
{
    CScannerManagerScannerItem* item = e.item;
    if ((paper & 1) == 0 || e.cancel() || item->LastStatus.LastError != 0)
        item->dwJobActive = 0;
    CountRule(e);
}

void DuplexDecisions(PageEnd& e)
{
    CScannerManagerScannerItem* item = e.item;
    KsPageEndState& pe = item->PageEnd;
    const int style = static_cast<int>(item->pScanner->GetDuplexMultiFeedStyle());
    const bool ownStreams = OwnStreams(e);
    if (e.statusSeen && item->LastStatus.LastError == kMultiFeed) {
        if (style == 1 || style == 2) {
            DbgPrintf(1, style == 1 ? "  duplex multi-feed: forward to rear page. (status)"
                                    : "  duplex multi-feed: set both page. (status)");
            pe.dwRearPage = 1;
            pe.dwForwarded = 1;
            pe.dwForwardAsMessage = 0;
            pe.lForwardedCode = kMultiFeed;
            if (style == 2) {
                pe.byRearPaperStatus = e.last.bADFStatus;
                DbgPrintf(1, "  set front page error as message. (status)");
                item->LastStatus.LastError = 0;
                item->LastStatus.LastMessage = kMultiFeed;
                pe.dwReport = 1;
                item->dwJobStarted = 1;
                if ((e.d.ExtParam0 & 0x30) == 0x10) {
                    item->pIoObject->ReleaseUnit(2);
                    item->pIoObject->IoLockEnd();
                }
            } else if (ownStreams) {
                DbgPrintf(1, "  EOF/KH30 duplex mode, reset status.");
                item->LastStatus.LastError = 0;
                item->LastStatus.LastMessage = kMultiFeed;
                item->dwJobStarted = 1;
            }
            e.result = 1;
        } else {
            item->dwJobActive = 0;
            e.result = 0;
        }
    } else if (e.messageSeen && item->LastStatus.LastMessage == kMultiFeed) {
        pe.dwRearPage = 1;
        pe.byRearPaperStatus = e.last.bADFStatus;
        pe.dwForwarded = style == 0 ? 0 : 1;
        pe.dwForwardAsMessage = 1;
        pe.lForwardedCode = kMultiFeed;
        pe.dwReport = style == 0 || style == 2 ? 1 : 0;
        if (style == 2)
            DbgPrintf(1, "  duplex multi-feed: forward to rear page. (message)");
        else if (style != 0)
            DbgPrintf(1, "  duplex multi-feed: forward to rear page. (message) Reset front page message.");
    } else if (e.statusSeen && FailedAfterTheFrontSide(e, item->LastStatus.LastError)) {
        DbgPrintf(1, "  front page whole before the failure: rear page reports status(%d).",
                  item->LastStatus.LastError);
        pe.dwRearPage = 1;
        pe.byRearPaperStatus = 0;
        if (ownStreams) {
            // The rear stream ends with a release-unit packet of its own,
            // which carries the failure to the rear page end.
            item->dwJobStarted = 1;
        } else {
            pe.dwForwarded = 1;
            pe.dwForwardAsMessage = 0;
            pe.lForwardedCode = item->LastStatus.LastError;
        }
        item->LastStatus.LastError = 0;
        e.result = 1;
    } else if (item->LastStatus.LastError != 0) {
        item->dwJobActive = 0;
        e.result = 0;
    } else {
        pe.dwRearPage = 1;
        pe.byRearPaperStatus = e.last.bADFStatus;
    }
    CountRule(e);
}

int FrontPage(PageEnd& e)
{
    CScannerManagerScannerItem* item = e.item;
    KsPageEndState& pe = item->PageEnd;
    DbgPrintf(1, "  EndPage withdraw image data in pipe.");
    ReadScanWithdrawBuffer(item);
    DbgPrintf(1, "  EndPage wait release unit packet.");
    EnterKsCriticalSection(&item->csCancel);
    const bool eofFlow = __atomic_load_n(&pe.dwEndOfFileFlow, __ATOMIC_ACQUIRE) || item->Job.dwEndOfFileMode;
    if (eofFlow)
        DbgPrintf(1, "  In EOF flow ending page (%d)", static_cast<int>(pe.dwEndOfFilePageCount));
    pe.dwApplicationEndPage = eofFlow ? pe.dwEndOfFilePageCount : item->dwPageCounter;
    LeaveKsCriticalSection(&item->csCancel);
    for (;;) {
        ReadFrontCycle(e);
        if (OwnStreams(e) && ClearRearOfFrontPage(e) && DrainRear(e).blJobFinished)
            break;
        if (!e.cancel() || e.last.blJobFinished)
            break;
    }
    TakeReleaseCodes(e, e.last);
    // A KH30 sheet's rear stream is still read by the rear page end unless
    // the front page failed.
    if (!item->Job.dwKH30Mode || e.cancel() || item->LastStatus.LastError != 0)
        item->dwJobStarted = e.last.blJobFinished ? 0 : 1;
    if (e.messageSeen && item->LastStatus.LastMessage == kMultiFeed && !DuplexJob(e)) {
        pe.dwReport = 1;
        DbgPrintf(1, "  simplex multi-feed (message)");
    }
    if (DuplexJob(e) && !item->Job.dwContinuousDuplex && !e.cancel())
        DuplexDecisions(e);
    else
        ClosingRules(e, e.last.bADFStatus);
    return e.result;
}

// A cancel while the next sheet is already in the device: its front cycle
// is read off so that the device reader never blocks on the front pipe.
void DrainFrontCycle(PageEnd& e)
{
    DbgPrintf(1, "  Cancel in (rear) Page.");
    DbgPrintf(1, "  Has next Page.");
    DbgPrintf(1, "  KH30 duplex mode clear front pipe data to prevent dead lock.");
    DrainCycle(e.item->Resources.pPipe[KS_PIPE_READ_FRONT], "(Front) ");
}

// The rear side of an end-of-file or KH30 mode sheet: its own packet stream.
void RearStream(PageEnd& e)
{
    CScannerManagerScannerItem* item = e.item;
    KsPageEndState& pe = item->PageEnd;
    CExtPipe* rear = item->Resources.pPipe[KS_PIPE_READ_REAR];
    DbgPrintf(1, "  (EOF/KH30 duplex mode) EndPage wait release unit packet.");
    EnterKsCriticalSection(&item->csCancel);
    DbgPrintf(1, "  (EOF/KH30 duplex mode) Ending page (%d)", static_cast<int>(pe.dwEndOfFilePageCount));
    const bool eofFlow = __atomic_load_n(&pe.dwEndOfFileFlow, __ATOMIC_ACQUIRE) || item->Job.dwEndOfFileMode;
    pe.dwApplicationEndPage = eofFlow ? pe.dwEndOfFilePageCount : item->dwPageCounter;
    LeaveKsCriticalSection(&item->csCancel);
    e.messageSeen = false;
    for (;;) {
        PipePacketHeader h;
        ReadHeader(rear, &h);
        LogPacket(h, "(Rear) ");
        if (h.dwPacketType == KS_PACKET_RELEASE_UNIT) {
            // Only a cycle that left the job going has a next sheet whose
            // front side may fill the front pipe; after the job's last
            // cycle nothing more comes there, however much paper is left.
            if (e.cancel() && h.bADFStatus != 0 && !h.blJobFinished)
                DrainFrontCycle(e);
            if (e.cancel() && !h.blJobFinished)
                continue;
            TakeReleaseCodes(e, h);
            item->dwJobStarted = h.blJobFinished ? 0 : 1;
            return;
        }
        if (h.dwPacketType == KS_PACKET_IMAGE_DATA && h.lStatusLong != 0) {
            item->LastStatus.LastError = h.lStatusLong;
            e.result = 0;
            DbgPrintf(1, "  EndPage ImagePacket before ReleaseUnit packet get status %d.", h.lStatusLong);
        } else if (h.dwPacketType == KS_PACKET_IMAGE_DATA && h.lMessageStatusLong != 0) {
            item->LastStatus.LastMessage = h.lMessageStatusLong;
            e.messageSeen = true;
            DbgPrintf(1, "  EndPage: ImagePacket before ReleaseUnit packet get message %d.", h.lMessageStatusLong);
        }
        if (h.dwPacketType == KS_PACKET_MICR) {
            ReadMicr(e, rear);
            continue;
        }
        if (CountsInPageCount(h.dwPacketType) && rear != nullptr)
            rear->DecreasePageCount();
        Discard(rear, h.dwSize);
    }
}

int RearPage(PageEnd& e)
{
    CScannerManagerScannerItem* item = e.item;
    KsPageEndState& pe = item->PageEnd;
    DbgPrintf(1, "  EndPage rear page.");
    DbgPrintf(1, "  EndPage withdraw rear image data in pipe.");
    ReadScanWithdrawBuffer(item);
    item->byPaperStatus = pe.byRearPaperStatus;
    pe.dwRearPage = 0;
    if (OwnStreams(e)) {
        if (item->dwJobStarted)
            RearStream(e);
    } else if (e.cancel()) {
        if ((item->byPaperStatus & 1) && (!pe.dwForwarded || pe.dwForwardAsMessage)) {
            DbgPrintf(1, "  Cancel in (rear) Page wait release unit.");
            CExtPipe* front = item->Resources.pPipe[KS_PIPE_READ_FRONT];
            CExtPipe* rear = item->Resources.pPipe[KS_PIPE_READ_REAR];
            PipePacketHeader h;
            do {
                ReadHeader(front, &h);
                Discard(front, h.dwSize);
                DiscardRearBytes(rear, h);
            } while (!(h.dwPacketType == KS_PACKET_RELEASE_UNIT && h.blJobFinished));
        }
        item->LastStatus.Clear();
        item->dwJobStarted = 0;
        e.result = 1;
    } else if (pe.dwForwarded) {
        if (pe.dwForwardAsMessage) {
            DbgPrintf(1, "  forward message(%d) in rear Page.", pe.lForwardedCode);
            item->LastStatus.LastMessage = pe.lForwardedCode;
            pe.dwReport = 1;
        } else {
            DbgPrintf(1, "  forward status(%d) in rear Page.", pe.lForwardedCode);
            item->LastStatus.LastError = pe.lForwardedCode;
            e.result = 0;
        }
    }
    ClosingRules(e, item->byPaperStatus);
    return e.result;
}

// The device's job ended with an earlier page: no packet is left to read.
// A duplex front page still hands on to its rear page, which then ends the
// job by the paper status the last cycle left.
int PageWithoutCycle(PageEnd& e)
{
    CScannerManagerScannerItem* item = e.item;
    e.last.bADFStatus = item->byPaperStatus;
    if (DuplexJob(e) && !item->Job.dwContinuousDuplex && !e.cancel())
        DuplexDecisions(e);
    else
        ClosingRules(e, item->byPaperStatus);
    return e.result;
}

}  // namespace

int EndPage(CScannerManagerScannerItem* item)
{
    PageEnd e;
    e.item = item;
    item->pScanner->GetAPScanParameter(&e.a);
    item->pScanner->GetNewScanParameter(&e.d);
    DbgPrintf(1, "=>EndPage");
    if (EndPageWithoutReading(item)) {
        DbgPrintf(1, "<=EndPage Ret=%d", 1);
        return 1;
    }
    KsPageEndState& pe = item->PageEnd;
    // Pages are counted from the job's first on, so that the count is right
    // when the first end of file comes on a later page.
    ++pe.dwEndOfFilePageCount;
    int result = 1;
    if (pe.dwRearPage) {
        result = RearPage(e);
    } else if (!item->dwJobStarted) {
        result = PageWithoutCycle(e);
    } else {
        result = FrontPage(e);
    }
    DbgPrintf(1, "<=EndPage Ret=%d", result);
    return result;
}
