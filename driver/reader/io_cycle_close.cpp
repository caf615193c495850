// Stage 3: the end decision of a page cycle, the release of the unit, the
// feeder check and the closing packets.
#include "job/job_features.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "pipe/ext_pipe.h"
#include "reader/io_continuous.h"
#include "reader/io_thread_state.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

struct EndDecision {
    bool endJob;
    bool mediaCheck;
    bool failed;
    const char* reason;
};

bool FrontOfSimplexTransfer(const IoThreadState& s)
{
    return s.form == KS_FORM_SIMPLEX_TRANSFER && (s.page % 2) == 1;
}

EndDecision Decide(const IoThreadState& s)
{
    const IoCycle& c = s.c;
    if (c.endOfScan)
        return {false, false, false, "EOS scan next without media check"};
    if (!s.feeder)
        return {true, false, false, "Not ADF mode"};
    // The device holds one host image: its read-back is the whole job, and
    // the feeder is neither checked nor fed for a second cycle.
    if (s.readBack && !c.error && !(c.multiFeed && !s.item->Job.dwMultiFeedAsMessage))
        return {true, false, false, "Read back end job"};
    if (c.multiFeed && !s.item->Job.dwMultiFeedAsMessage)
        return {true, false, true, "Stop for Multi feed"};
    if (c.error)
        return {true, false, true, "Have Error"};
    if (c.cancel)
        return {true, false, false, "(User/IoError) Cancel"};
    if (s.sheetLimit != 0 && s.page == s.sheetLimit)
        return {true, false, false, "till max scan count"};
    if (ContinuousScan(s))
        return {true, false, false, "Continuous scan end job"};
    return {false, true, false, "?"};
}

// The cycle's cancel flag also stops the loop after an I/O error; the
// control link asks the device to give the sheet back only when the
// application or the operator cancelled.
bool CancelledByOperator(const IoCycle& c)
{
    return (c.cancel && !c.ioError) || c.hwCancel;
}

void Release(IoThreadState& s, EndDecision& e)
{
    if ((s.duplexMode == 5 && FrontOfSimplexTransfer(s)) || ContinuousCloseKeepsUnit(s, e.endJob))
        return;
    uint8_t link = 0;
    if (s.readBack)
        link = 3;
    else if (s.model->GetFeature(ksjob::kFeatureCancelAtOnce) && CancelledByOperator(s.c))
        link = 1;
    DbgPrintf(1, "IOThread: Release unit Control link = %d", link);
    const bool released = s.io->ReleaseUnit(link);
    const int32_t code = released ? 0 : s.io->GetStatusWord();
    // With a callback the page reader already took the page's information
    // from the page-information packet and may still be storing it.
    if (s.readBack)
        ReadBackInformation(s, false);
    if (released)
        return;
    const KsJobSetup& j = s.item->Job;
    if (code == -VAZU_MULTI_FEED) {
        DbgPrintf(1, "IOThread: Get multi feed in Release unit");
        if (j.dwMultiFeedAsMessage) {
            s.item->lPendingMessage = code;
            DbgPrintf(1, "IOThread: set multi feed message");
        } else {
            DbgPrintf(1, "IOThread: treat multi feed as error");
            s.c.multiFeed = true;
            e.failed = true;
        }
    } else if (code == -VAZU_SKEW_ERROR) {
        DbgPrintf(1, "IOThread: Get skew in Release unit");
        if (j.dwSkewAsMessage) {
            s.item->lPendingMessage = code;
            DbgPrintf(1, "IOThread: set skew message");
        } else {
            DbgPrintf(1, "IOThread: treat skew as error");
            s.c.skew = true;
            e.failed = true;
        }
    } else {
        s.c.error = true;
        s.c.errorCode = code != 0 ? code : KS_NEG(VAZU_SYSTEM_ERROR);
        e.failed = true;
    }
}

void CheckFeeder(IoThreadState& s, const EndDecision& e)
{
    if (FrontOfSimplexTransfer(s))
        return;  // the rear side of the sheet follows without a check
    if (s.c.endOfScan) {
        s.adfStatus = 1;
        return;
    }
    s.adfStatus = 0;
    if (!e.mediaCheck && !s.model->GetFeature(ksjob::kFeatureMediaCheckEveryCycle))
        return;
    uint8_t reply[5] = {};
    if (s.io->MediaCheck(reply, sizeof(reply), 0)) {
        s.adfStatus = reply[4];
        return;
    }
    DbgPrintf(1, "IOThread: Get error in Media Check and push error to next page.");
    s.mediaCheckFailed = true;
    s.mediaCheckCode = s.io->GetStatusWord();
    s.adfStatus = 1;  // the next page start reports the failure
}

PipePacketHeader ReleasePacket(IoThreadState& s, const EndDecision& e)
{
    PipePacketHeader h = MakePacketHeader(KS_PACKET_RELEASE_UNIT);
    h.bADFStatus = s.adfStatus;
    h.blJobFinished = e.endJob ? 1 : 0;
    h.lMessageStatusLong = s.item->lPendingMessage;
    s.item->lPendingMessage = 0;
    const KsJobSetup& j = s.item->Job;
    if (!e.failed) {
        if (s.c.multiFeed && j.dwMultiFeedAsMessage)
            h.lMessageStatusLong = -VAZU_MULTI_FEED;
        else if (s.c.skew && j.dwSkewAsMessage)
            h.lMessageStatusLong = -VAZU_SKEW_ERROR;
        return h;
    }
    if (s.c.multiFeed && !j.dwMultiFeedAsMessage)
        h.lStatusLong = -VAZU_MULTI_FEED;
    else if (s.c.skew && !j.dwSkewAsMessage)
        h.lStatusLong = -VAZU_SKEW_ERROR;
    else
        h.lStatusLong = s.c.errorCode != 0 ? s.c.errorCode : KS_NEG(VAZU_SYSTEM_ERROR);
    return h;
}

}  // namespace

bool ClosePageCycle(IoThreadState& s)
{
    EndDecision e = Decide(s);
    const bool readsWhole = !s.c.error && !s.c.cancel;
    Release(s, e);
    // Only a failed release sets the error after reads that all came whole.
    __atomic_store_n(&s.item->PageEnd.dwFailedAfterSides, readsWhole && s.c.error ? 1u : 0u, __ATOMIC_RELEASE);
    CheckFeeder(s, e);
    if (e.failed) {
        e.reason = "Have Error (After Release)";
        e.endJob = true;
    } else if (!e.endJob && (s.adfStatus & 1) == 0 && !s.mediaCheckFailed) {
        e.reason = "No paper in ADF";
        LockKsMutex(&s.item->mtxPageMode);
        s.item->byPageModeFlag[3] = 1;
        UnlockKsMutex(&s.item->mtxPageMode);
        e.endJob = true;
    }
    if (e.endJob)
        DbgPrintf(1, "IOTHREAD: Do End Job , Reason=%s", e.reason);
    if (s.c.cancel && !s.c.ioError) {
        PipePacketHeader marker = MakePacketHeader(KS_PACKET_IMAGE_DATA);
        marker.lStatusLong = KS_NEG(VAZU_READ_ABORT);
        marker.blJobFinished = e.endJob ? 1 : 0;
        WriteClosing(s, marker, false);
    }
    if (!s.c.endPacketWritten)
        WriteMissingPageEnds(s);
    WriteClosing(s, ReleasePacket(s, e), false);
    return e.endJob;
}
