// Continuous scanning in the device reader.
#include "reader/io_continuous.h"

#include "job/job_features.h"
#include "job/job_model_calls.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "pipe/ext_pipe.h"
#include "reader/io_thread_state.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

// Models that end the unit's cycle after every page and reserve it again
// for the next one.
bool CyclePerPage(const IoThreadState& s)
{
    return s.model->GetFeature(ksjob::kFeatureContinuousCycleA) || s.model->GetFeature(ksjob::kFeatureContinuousCycleB);
}

// The feeder between two pages. A multi-feed or skew that the job takes as
// a message rides with the next packet; anything else fails the page.
void CheckFeeder(IoThreadState& s)
{
    DbgPrintf(1, "IOThread: Continuous scan media check ");
    uint8_t reply[5] = {};
    if (s.io->MediaCheck(reply, sizeof(reply), 0)) {
        s.adfStatus = reply[4];
        return;
    }
    const int32_t code = s.io->GetStatusWord();
    const KsJobSetup& j = s.item->Job;
    if (code == -VAZU_MULTI_FEED && j.dwMultiFeedAsMessage) {
        DbgPrintf(1, "IOThread: Continuous scan get multi feed and continue");
    } else if (code == -VAZU_SKEW_ERROR && j.dwSkewAsMessage) {
        DbgPrintf(1, "IOThread: Continuous scan get skew error and continue");
    } else {
        ThrowStage(IO_STAGE_READING);
    }
    s.item->lPendingMessage = code;
    s.io->SetStatusWord(0);
}

// The bytes of the last chunk after the page's end point belong to the next
// page, unless the device leaves that part of the chunk empty (feature 37)
// or the de-multiplexed modes 2 and 3 apply, whose last data packet already
// carries the whole chunk.
void CarryRestOfChunk(IoThreadState& s, uint32_t actual)
{
    if (s.c.chunk <= actual)
        return;
    if (s.model->GetFeature(ksjob::kFeatureNoContinuousCarry) || LastPacketCarriesWholeChunk(s))
        return;
    const uint32_t rest = s.c.chunk - actual;
    const uint8_t* rear = s.form == KS_FORM_LOCKSTEP ? s.rearBuffer + actual : nullptr;
    WriteDataPacket(s, s.front, s.frontBuffer + actual, rear, rest, rest, false);
    s.c.pageBytes = rest;
}

void SendWindowAgain(IoThreadState& s)
{
    DbgPrintf(1, "IOThread: continuous scan simulate Set Window");
    uint8_t window[KS_JOB_WINDOW_SIZE] = {};
    BuildJobWindow(s.item, window);
    if (!s.io->SetWindow(window, sizeof(window)))
        ThrowStage(IO_STAGE_READING);
}

// What a model with a cycle per page needs before the next page.
void PrepareNextCycle(IoThreadState& s)
{
    CScanner* m = s.model;
    if (m->GetFeature(ksjob::kFeatureContinuousWindowAgain)) {
        SendWindowAgain(s);
        if (m->GetFeature(ksjob::kFeatureCalibrateEveryPage) && !JobCalibrate(s.item))
            ThrowStage(IO_STAGE_READING);
        if ((s.d.ScanMode == 6 || m->GetFeature(ksjob::kFeatureColourMatrixAlways)) && !JobSendColourMatrix(s.item))
            ThrowStage(IO_STAGE_READING);
    }
    DbgPrintf(1, "IOThread: Reserve Unit");
    if (!s.io->ReserveUnit(0))
        ThrowStage(IO_STAGE_READING);
}

// The next page of the same cycle: throttled by the front pipe, counted,
// and with the flags of the page before cleared.
void BeginNextPage(IoThreadState& s)
{
    DbgPrintf(1, "IOThread: Continuous scan in EOP/EOS Wait Pipe");
    if (s.front->IsHighUsage())
        s.front->WaitToLowUsage();
    if (s.front->IsAborted())
        throw IoPipeGone{};
    ++s.page;
    if (CyclePerPage(s))
        PrepareNextCycle(s);
    const int64_t remaining = s.c.remaining;
    const uint64_t carried = s.c.pageBytes;
    s.c = IoCycle{};
    s.c.remaining = remaining;
    s.c.pageBytes = carried;
}

}  // namespace

bool ContinuousScan(const IoThreadState& s)
{
    return s.item->Job.dwContinuous != 0;
}

void EndContinuousPage(IoThreadState& s, uint32_t actual)
{
    IoCycle& c = s.c;
    // Sides in streams of their own: each side's page ends in its own
    // stream. The sheet is over only once both sides have ended; until then
    // the feeder holds the sheet being read and is not checked.
    CExtPipe* pipe = SidePipe(s);
    const bool ownStreams = SidesHaveOwnStreams(s);
    if (ownStreams && !EndSide(s)) {
        WritePageInformation(s, pipe);
        WriteEndPacket(s, pipe, KS_PACKET_END_OF_PAGE, c.blank ? KSAPI_BLANK_PAPER : 0);
        c.blank = false;
        return;
    }
    if (CyclePerPage(s) && !s.io->ReleaseUnit(0))
        ThrowStage(IO_STAGE_AFTER_READ);
    if (!c.endOfScan)
        CheckFeeder(s);
    WritePageInformation(s, pipe);
    WriteEndPacket(s, pipe, c.endOfScan && !ownStreams ? KS_PACKET_END_OF_SCAN : KS_PACKET_END_OF_PAGE,
                   c.blank ? KSAPI_BLANK_PAPER : 0);
    c.pageBytes = 0;
    CarryRestOfChunk(s, actual);
    c.endOfPage = c.endOfScan = c.blank = false;
    c.endPacketWritten = true;
    c.pageDone = true;
}

bool ContinuousCloseKeepsUnit(const IoThreadState& s, bool jobEnds)
{
    return ContinuousScan(s) && !jobEnds && s.model->GetFeature(ksjob::kFeatureContinuousCycleA) &&
           s.model->GetFeature(ksjob::kFeatureContinuousCycleB);
}

bool ContinuousScanStops(IoThreadState& s)
{
    if ((s.adfStatus & 1) == 0) {
        DbgPrintf(1, "IOThread: Continuous scan no paper");
        return true;
    }
    if (s.c.pageDone && !s.c.error)
        BeginNextPage(s);
    return false;
}
