// Stage 2: reading a page's image data in chunks and turning every end
// condition the device reports into packets.
#include <algorithm>

#include "job/job_features.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "pipe/ext_pipe.h"
#include "reader/direct_chunk.h"
#include "reader/io_continuous.h"
#include "reader/io_page_numbering.h"
#include "reader/io_thread_state.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

bool FrontPhase(const IoThreadState& s)
{
    return SideOfRead(s) == KS_SIDE_FRONT;
}

const uint8_t* RearBytes(const IoThreadState& s)
{
    return s.form == KS_FORM_LOCKSTEP ? s.rearBuffer : nullptr;
}

bool CodedOrChanging(const IoThreadState& s)
{
    return (s.format >= 3 && s.format <= 7) || s.mayChangeSize;
}

// Reads of a raw front side of known length are cut to what the page
// still lacks, and counted off it before they are made.
bool ChunkCountsOffThePage(const IoThreadState& s)
{
    return !s.item->Job.dwContinuous && !s.item->Job.dwLengthUnknown && !CodedOrChanging(s) && FrontPhase(s);
}

void NextChunkSize(IoThreadState& s)
{
    IoCycle& c = s.c;
    c.chunk = s.item->Resources.dwChunkSize;
    if (ChunkCountsOffThePage(s)) {
        c.chunk = uint32_t(std::min<int64_t>(c.chunk, std::max<int64_t>(c.remaining, 0)));
        c.remaining -= c.chunk;
    }
    DbgPrintf(2, "IOThread: Read image %d Bytes remain %lld bytes", static_cast<int>(c.chunk),
              static_cast<long long>(c.remaining));
}

bool ReadChunk(IoThreadState& s, const DirectChunk& into, uint32_t* actual)
{
    const uint32_t chunk = s.c.chunk;
    *actual = chunk;
    if (s.rearOnly)
        return s.io->ReadImage(s.item, nullptr, into.Front(), chunk, 0, actual);
    if (s.form == KS_FORM_LOCKSTEP)
        return s.io->ReadImage(s.item, into.Front(), into.Rear(), chunk, 0, actual);
    return s.io->ReadImage(s.item, into.Front(), nullptr, chunk, 0, actual);
}

bool LastChunk(const IoThreadState& s)
{
    return s.c.remaining <= 0 && !CodedOrChanging(s) && !s.item->Job.dwLengthUnknown;
}

void WriteChunk(IoThreadState& s, uint32_t size)
{
    WriteDataPacket(s, SidePipe(s), s.frontBuffer, RearBytes(s), size, size, LastChunk(s));
}

// A whole chunk: published where it was read, or written from the transfer buffers.
void DeliverChunk(IoThreadState& s, DirectChunk& chunk)
{
    if (!chunk.HasFront()) {
        WriteChunk(s, s.c.chunk);
        return;
    }
    const uint8_t* rear = s.form == KS_FORM_LOCKSTEP ? chunk.Rear() : nullptr;
    PublishDataPacket(s, SidePipe(s), chunk, rear, s.c.chunk, LastChunk(s));
}

uint32_t WholeLines(const IoThreadState& s, uint32_t actual, uint32_t modeLimit)
{
    if (s.d.ScanMode <= modeLimit && !s.mayChangeSize && s.bytesPerLine != 0)
        return actual - actual % s.bytesPerLine;
    return actual;
}

void EndOfPage(IoThreadState& s, uint32_t actual)
{
    IoCycle& c = s.c;
    if (FrontPhase(s))
        c.pageBytes += actual;
    DbgPrintf(1, "IOThread: Get EOP/EOS size=%d", static_cast<int>(actual));
    const uint32_t cut = WholeLines(s, actual, 5);
    CExtPipe* pipe = SidePipe(s);
    // A KH30 side can end before the front side's byte count is read.
    const bool last = s.form != KS_FORM_KH30 || c.remaining <= 0;
    const uint32_t size = LastPacketCarriesWholeChunk(s) ? std::max(c.chunk, cut) : cut;
    WriteDataPacket(s, pipe, s.frontBuffer, RearBytes(s), size, cut, last);
    if (ContinuousScan(s)) {
        EndContinuousPage(s, actual);
        return;
    }
    WritePageInformation(s, pipe);
    const uint32_t type = c.endOfScan && !SidesHaveOwnStreams(s) ? KS_PACKET_END_OF_SCAN : KS_PACKET_END_OF_PAGE;
    WriteEndPacket(s, pipe, type, c.blank ? KSAPI_BLANK_PAPER : 0);
    // Only the chunk that ends the whole cycle leaves bytes for the next
    // page: after the first side of a two-stream sheet the transfer buffer
    // is read into again.
    const uint32_t chunk = c.chunk;
    if (!EndSide(s))
        return;
    if (s.item->Job.dwQ9EOPStyle && chunk > actual) {
        s.q9Offset = actual;
        s.q9Length = chunk - actual;
        DbgPrintf(1, "IOThread: Q9 EOP Mark=> Shift from %d size %d", static_cast<int>(s.q9Offset),
                  static_cast<int>(s.q9Length));
    }
    c.endPacketWritten = true;
    c.pageDone = true;
    c.remaining = 0;
}

void EndOfFile(IoThreadState& s, uint32_t actual)
{
    DbgPrintf(1, FrontPhase(s) ? "IOThread: Get EOF(F) size=%d" : "IOThread: Get EOF(R) size=%d",
              static_cast<int>(actual));
    if (FrontPhase(s))
        s.c.pageBytes += actual;
    // The page goes on after a file's end: what the read did not bring is
    // still to come, so it is given back to the remaining size.
    if (ChunkCountsOffThePage(s) && s.c.chunk > actual)
        s.c.remaining += s.c.chunk - actual;
    const uint32_t cut = WholeLines(s, actual, 4);
    CExtPipe* pipe = SidePipe(s);
    // As at an end of page: the splitter finds a short last block pair's
    // rear block at its place in the whole chunk.
    const uint32_t size = LastPacketCarriesWholeChunk(s) ? std::max(s.c.chunk, cut) : cut;
    WriteDataPacket(s, pipe, s.frontBuffer, RearBytes(s), size, cut, true);
    WritePageInformation(s, pipe);
    WriteEndPacket(s, pipe, KS_PACKET_END_OF_FILE, 0);
    RenameRawDumpAtEndOfFile(s, SideOfRead(s));
    if (s.form == KS_FORM_END_OF_FILE)
        ++s.phase;
}

void Error(IoThreadState& s, int32_t code)
{
    s.c.error = true;
    s.c.errorCode = code;
    PipePacketHeader h = MakePacketHeader(KS_PACKET_IMAGE_DATA);
    h.bADFStatus = s.adfStatus;
    h.lStatusLong = s.c.multiFeed ? -VAZU_MULTI_FEED : code;
    WritePacket(s, SidePipe(s), h, nullptr);
}

// Lockstep: the front read ended its page, and the device had that end
// acknowledged, before the rear read failed. The front page is whole and
// goes out; the failure rides with its last packet to the rear page, and
// the job ends with it.
bool FrontPageEndsBeforeRearFailure(IoThreadState& s, int32_t code)
{
    const KsSenseInformation* front = s.io->FrontPageEndOfLastRead();
    if (s.form != KS_FORM_LOCKSTEP || front == nullptr || s.c.multiFeed)
        return false;
    DbgPrintf(1, "IOThread: front page ended, rear read failed, status=%d", static_cast<int>(code));
    s.c.rearFailure = code;
    s.c.pageEndSense = front;
    EndOfPage(s, front->dwSenseInfo);
    s.c.rearFailure = 0;
    s.c.pageEndSense = nullptr;
    s.c.error = true;
    s.c.errorCode = code;
    return true;
}

// Continuous scanning reads one front page and then one rear page of each
// sheet, and the device reader feeds the next sheet only once the front
// pipe has room for its page. A second front page of one sheet would be
// read only after a rear page that never comes, while the device reader
// waits for that front page to be taken: the device's stream is broken,
// and the job ends with it instead of both waiting on each other.
bool SheetHasSecondFrontPage(IoThreadState& s)
{
    if (!ContinuousScan(s) || !FrontSideEndsAgain(s))
        return false;
    DbgPrintf(1, "IOThread: Continuous scan front side ended twice in one sheet (page %d)", static_cast<int>(s.page));
    s.c.endOfPage = s.c.endOfScan = s.c.blank = false;
    Error(s, KS_NEG(VAZU_UNKNOW_ERROR));
    return true;
}

// A multi-feed: a message that rides with the data, or the page's error.
// Returns true when the chunk still counts as image data.
bool MultiFeed(IoThreadState& s, bool endOfPage, uint32_t* actual)
{
    const bool feature34 = s.model->GetFeature(ksjob::kFeatureReleaseReadsMultiFeed) && !s.item->Job.dwContinuous;
    if (s.item->Job.dwMultiFeedAsMessage) {
        if (feature34) {
            DbgPrintf(1, "IOThread: Foward multifeed to release uit");
            s.c.multiFeed = true;
        } else {
            s.item->lPendingMessage = -VAZU_MULTI_FEED;
            DbgPrintf(1, "IOThread: set multi feed message");
        }
        s.c.endOfPage = endOfPage;
        return true;
    }
    s.c.multiFeed = true;
    if (feature34) {
        DbgPrintf(1, "IOThread: Foward multifeed status and virtual set EOP");
        if (!endOfPage)
            *actual = 0;
        s.c.endOfPage = true;
        return false;
    }
    return false;
}

// The outcome of a failed read by the transport's code.
void Condition(IoThreadState& s, uint32_t actual)
{
    IoCycle& c = s.c;
    const int32_t code = s.io->GetStatusWord();
    bool handled = true;
    switch (code) {
    case KSAPI_BLANK_PAPER:
        DbgPrintf(1, "IOThread: Set BlankPaper as EOP");
        c.blank = c.endOfPage = true;
        break;
    case -VAZU_END_OF_PAGE:
        DbgPrintf(1, "IOThread: Set EOP for get EOP");
        c.endOfPage = true;
        break;
    case KSAPI_END_OF_SCAN:
        DbgPrintf(1, "IOThread: Set EOS for get EOS");
        c.endOfScan = true;
        break;
    case KSAPI_END_OF_DATA:
        DbgPrintf(1, "IOThread: Set EOF for get EOF");
        // Read by the page end on the caller's thread: from now on the
        // pages are numbered without the pieces an end of file splits off,
        // in duplex jobs as well, where a side can come in pieces too.
        __atomic_store_n(&s.item->PageEnd.dwEndOfFileFlow, 1u, __ATOMIC_RELEASE);
        s.io->SetStatusWord(0);
        EndOfFile(s, actual);
        return;
    case -VAZU_MULTI_FEED:
    case KSAPI_EOP_WITH_MULTI_FEED: {
        const bool eop = code == KSAPI_EOP_WITH_MULTI_FEED;
        DbgPrintf(1, eop ? "IOThread: Get EOP with multi feed in read image" : "IOThread: Get multi feed in read image");
        uint32_t size = eop ? actual : c.chunk;
        if (MultiFeed(s, eop, &size)) {
            s.io->SetStatusWord(0);
            if (!c.endOfPage) {
                WriteChunk(s, c.chunk);
                c.pageBytes += c.chunk;
            }
            actual = size;
        } else if (c.endOfPage) {
            actual = size;
        } else {
            handled = false;
        }
        break;
    }
    case -VAZU_SKEW_ERROR:
        DbgPrintf(1, "IOThread: Get skew error in read image");
        if (s.item->Job.dwSkewAsMessage) {
            s.item->lPendingMessage = code;
            DbgPrintf(1, "IOThread: set skew error message");
            s.io->SetStatusWord(0);
            WriteChunk(s, c.chunk);
            c.pageBytes += c.chunk;
            return;
        }
        c.skew = true;
        handled = false;
        break;
    default:
        handled = false;
        break;
    }
    if (!handled) {
        const int32_t failure = code != 0 ? code : KS_NEG(VAZU_SYSTEM_ERROR);
        if (!FrontPageEndsBeforeRearFailure(s, failure))
            Error(s, failure);
        return;
    }
    s.io->SetStatusWord(0);
    if (!c.endOfPage && !c.endOfScan)
        return;
    if (SheetHasSecondFrontPage(s))
        return;
    EndOfPage(s, actual);
}

bool Stop(IoThreadState& s)
{
    IoCycle& c = s.c;
    EnterKsCriticalSection(&s.item->csCancel);
    const bool cancel = s.item->dwCancel != 0;
    const uint32_t appEnd = s.item->PageEnd.dwApplicationEndPage;
    s.item->PageEnd.dwApplicationEndPage = 0;
    LeaveKsCriticalSection(&s.item->csCancel);
    if (cancel) {
        DbgPrintf(1, "IOThread: Remaining size=%lld *User Cancel", static_cast<long long>(c.remaining));
        c.cancel = true;
        if (c.remaining <= 0 || s.model->GetFeature(ksjob::kFeatureCancelAtOnce) || c.pageDone || c.error)
            return true;
    }
    if (ContinuousScan(s) && ContinuousScanStops(s))
        return true;
    FrontSideComplete(s);
    if (c.pageDone || (c.remaining <= 0 && StopMayEndPage(s))) {
        DbgPrintf(1, "IOThread: Remaining size=0");
        return true;
    }
    if (c.error) {
        if (c.errorCode == -VAZU_READ_ABORT) {
            DbgPrintf(1, "IOThread: *user press HW cancel");
            c.hwCancel = true;
        } else {
            DbgPrintf(1, "IOThread: *IoErrorCancel");
            c.ioError = true;
        }
        DbgPrintf(1, "IOThread: Remaining size=%lld *IoErrorCancel", static_cast<long long>(c.remaining));
        c.cancel = true;
        return true;
    }
    if (appEnd != 0 && ReaderPageOfApplicationPage(appEnd, DuplexPageForm(s), s.format) == s.page &&
        StopMayEndPage(s)) {
        DbgPrintf(1, "IOThread: AP end current scanning page (page %d)", static_cast<int>(s.page));
        return true;
    }
    return false;
}

}  // namespace

void ReadPageData(IoThreadState& s)
{
    do {
        uint32_t actual = 0;
        NextChunkSize(s);
        DirectChunk chunk(s, SidePipe(s), s.c.chunk);
        if (ReadChunk(s, chunk, &actual)) {
            DeliverChunk(s, chunk);
            s.c.pageBytes += s.c.chunk;
            DbgPrintf(2, "IOThread: get image OK");
        } else {
            chunk.Withdraw();
            Condition(s, actual);
        }
        AfterRead(s);
    } while (!Stop(s));
    if (FrontPhase(s) || s.form != KS_FORM_END_OF_FILE)
        s.lastFrontPageBytes = s.c.pageBytes;
}
