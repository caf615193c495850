// ReadScanInternal and the page-scan and continuous-scan stage machines.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "job/job_engine_state.h"
#include "job/job_features.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "pipe/ext_pipe.h"
#include "reader/micr_log.h"
#include "reader/read_scan.h"
#include "registry/scanner_item.h"

namespace {

constexpr int32_t kMultiFeed = -3101;

bool IsFeeder(uint16_t method)
{
    return method == 1 || method == 4 || method == 5;
}

// Duplex page scanning without reading both read pipes in step: the rear
// page is read after the front page from the rear read pipe.
bool SeparateRearPage(CScannerManagerScannerItem* item)
{
    SCANPARAMETER_UNION a;
    item->pScanner->GetAPScanParameter(&a);
    (void)a;
    return item->Job.dwDuplex != 0 && !item->Job.dwContinuousDuplex;
}

void LogHeader(const PipePacketHeader& h, const char* side)
{
    DbgPrintf(2, " %sGet Packet type=%d ", side, static_cast<int>(h.dwPacketType));
    DbgPrintf(2, " %sGet Packet dwSize=%d ", side, static_cast<int>(h.dwSize));
    DbgPrintf(2, " %sGet Packet bADFStatus=%d ", side, h.bADFStatus);
    DbgPrintf(2, " %sGet Packet lStatusLong=%d ", side, h.lStatusLong);
    DbgPrintf(2, " %sGet Packet lMessageStatusLong=%d ", side, h.lMessageStatusLong);
    DbgPrintf(2, " %sGet Packet blJobFinished=%d ", side, h.blJobFinished);
}

// A pipe that was aborted ends the page as a cancelled read.
void PipeGone(CScannerManagerScannerItem* item)
{
    if (item->LastStatus.LastError == 0)
        item->LastStatus.LastError = KS_NEG(VAZU_READ_ABORT);
}

// Blocking when a block size is set or on the first take of a call;
// otherwise only what is already there (the not-enough-data flag then).
bool TakeHeader(CScannerManagerScannerItem* item, KsReadPipeState& st, CExtPipe* pipe, PipePacketHeader* h,
                bool mayWait)
{
    if (pipe == nullptr) {
        PipeGone(item);
        return false;
    }
    const bool blocking = mayWait || item->Resources.dwApplicationBlockSize != 0 || st.dwFirstRead != 0;
    st.dwFirstRead = 0;
    if (!blocking) {
        pipe->SetNoWait(true);
        const bool ok = pipe->Read(KS_PACKET_HEADER_SIZE, reinterpret_cast<unsigned char*>(h));
        pipe->SetNoWait(false);
        if (!ok && !pipe->IsAborted()) {
            st.byNotEnoughData = 1;
            return false;
        }
        if (ok)
            return true;
    } else if (pipe->Read(KS_PACKET_HEADER_SIZE, reinterpret_cast<unsigned char*>(h))) {
        return true;
    }
    PipeGone(item);
    return false;
}

void ReadPageInformation(CScannerManagerScannerItem* item, CExtPipe* pipe)
{
    PipeImageInformation info;
    if (!pipe->Read(KS_PAGE_INFO_SIZE, reinterpret_cast<unsigned char*>(&info))) {
        PipeGone(item);
        return;
    }
    KsLastPageInformation& page = item->Reader.LastPage;
    page.dwWidth = info.dwImageWidth;
    page.dwHeight = info.dwImageHeight;
    page.dwImageSize = info.dwImageSize;
    page.dwBytesPerLine = info.dwBytesPerLine;
    page.dwDeviceModeBit = info.dwImageScanMode;
    page.wJPEGDRI = info.wImageJPEGDRI;
    std::memcpy(item->byLuminanceQuant, info.byLuminanceQuant, sizeof(item->byLuminanceQuant));
    std::memcpy(item->byChrominanceQuant, info.byChrominanceQuant, sizeof(item->byChrominanceQuant));
}

void ReadMicr(CScannerManagerScannerItem* item, CExtPipe* pipe)
{
    unsigned char payload[KS_MICR_PAYLOAD_SIZE];
    if (!pipe->Read(KS_MICR_PAYLOAD_SIZE, payload)) {
        PipeGone(item);
        return;
    }
    std::memcpy(item->PageEnd.byMicrRecord, payload, KS_MICR_RECORD_SIZE);
    std::memcpy(item->PageEnd.byMicrData, payload + KS_MICR_RECORD_SIZE, KS_MICR_DATA_SIZE);
    LogMicrRecord(payload);
}

void Forward(KsReadPipeState& st, bool asMessage, uint32_t packetSize, int32_t code = kMultiFeed)
{
    st.dwForwardState = 1;
    st.dwForwardAsMessage = asMessage ? 1 : 0;
    st.lForwardedCode = code;
    st.qwForwardedCount = st.qwFrontAccumulated + packetSize;
}

// An image data packet that carries a status still has its payload in the
// pipe (a lockstep front page that ended whole before the rear read
// failed): it stays pending, so that the page end and the job end take it
// out before they read the next header.
void KeepStatusPacketPayload(KsReadPipeState& st, const PipePacketHeader& h)
{
    if (h.dwPacketType == KS_PACKET_IMAGE_DATA)
        st.llPending = h.dwSize;
}

// The message and status of a header; false when a status ends the read.
bool TakeCodes(CScannerManagerScannerItem* item, KsReadPipeState& st, const PipePacketHeader& h, bool front)
{
    const bool separate = SeparateRearPage(item);
    const int style = static_cast<int>(item->pScanner->GetDuplexMultiFeedStyle());
    if (h.lMessageStatusLong != 0) {
        st.byMessageFlag = 1;
        st.lMessage = h.lMessageStatusLong;
        if (front && separate && h.lMessageStatusLong == kMultiFeed && (style == 1 || style == 2)) {
            DbgPrintf(1, " Get Multi Feed Message: Forward multi feed message to rear");
            Forward(st, true, h.dwSize);
            if (style == 1) {
                DbgPrintf(1, " Get Multi Feed Message: Reset front message");
                st.byMessageFlag = 0;
                st.lMessage = 0;
            }
        }
    }
    if (h.lStatusLong != 0) {
        if (front && separate && h.byRearSideStatus != 0) {
            // The front page is whole; the rear page gets the bytes read
            // before this packet, then the failure.
            DbgPrintf(1, " Get rear side error : Forward status %d to rear", static_cast<int>(h.lStatusLong));
            Forward(st, false, 0, h.lStatusLong);
        } else if (front && separate && h.lStatusLong == kMultiFeed && style == 1) {
            DbgPrintf(1, " Get Multi Feed error : Forward multi feed error to rear");
            Forward(st, false, h.dwSize);
        } else {
            item->LastStatus.LastError = h.lStatusLong;
            KeepStatusPacketPayload(st, h);
            return false;
        }
    }
    return true;
}

// The front side's information for its rear page; the empty end of a page
// whose image came before an end of data reports no image and keeps the
// information of the side's image.
void KeepFrontSideInformation(CScannerManagerScannerItem* item, KsReadPipeState& st)
{
    const KsLastPageInformation& page = item->Reader.LastPage;
    if (page.dwHeight == 0 && page.dwImageSize == 0 && st.byFrontSideInformation)
        return;
    st.FrontSideInformation = page;
    st.byFrontSideInformation = 1;
}

// One header of a side's own packet stream; stage moves to `endStage` at
// an end packet.
unsigned TakeSidePacket(CScannerManagerScannerItem* item, KsReadPipeState& st, CExtPipe* pipe, bool front,
                        uint32_t endStage, bool mayWait)
{
    PipePacketHeader h;
    if (st.byHeldReleaseUnit)
        return 1;
    if (!TakeHeader(item, st, pipe, &h, mayWait))
        return 0;
    LogHeader(h, front ? "(Front) " : "(Rear) ");
    if (!TakeCodes(item, st, h, front))
        return 0;
    if (h.dwPacketType == KS_PACKET_PAGE_INFO) {
        st.llPending = 0;
        st.byLastADFStatus = h.bADFStatus;
        ReadPageInformation(item, pipe);
        if (front)
            KeepFrontSideInformation(item, st);
        return item->LastStatus.LastError != 0 ? 0 : 1;
    }
    if (h.dwPacketType == KS_PACKET_MICR) {
        st.llPending = 0;
        ReadMicr(item, pipe);
        return item->LastStatus.LastError != 0 ? 0 : 1;
    }
    if (h.dwPacketType == KS_PACKET_RELEASE_UNIT) {
        // The cycle closed without an end packet for this page: keep the
        // packet for the page end and end the page here.
        st.byHeldReleaseUnit = 1;
        st.HeldHeader = h;
        st.byLastADFStatus = h.bADFStatus;
        st.llPending = 0;
        st.dwPreviousType = KS_PACKET_IMAGE_DATA;
        st.dwCurrentType = KS_PACKET_END_OF_PAGE;
        st.dwStage = endStage;
        return 1;
    }
    if (front && SeparateRearPage(item))
        st.qwFrontAccumulated += h.dwSize;
    st.dwCurrentType = h.dwPacketType;
    st.llPending = h.dwSize;
    st.byLastADFStatus = h.bADFStatus;
    if (CountsInPageCount(h.dwPacketType)) {
        st.dwStage = endStage;
        pipe->DecreasePageCount();
    }
    return 1;
}

unsigned EndOfSide(CScannerManagerScannerItem* item, KsReadPipeState& st, uint32_t next)
{
    (void)item;
    st.llPending = 0;
    st.dwPreviousType = KS_PACKET_IMAGE_DATA;
    st.dwCurrentType = KS_PACKET_END_OF_PAGE;
    st.byPaddingMode = 1;
    st.dwStage = next;
    return 1;
}

// Raises the multi-feed forwarded from the front page on the rear page.
unsigned RaiseForwarded(CScannerManagerScannerItem* item, KsReadPipeState& st)
{
    const int32_t code = st.lForwardedCode;
    const bool asMessage = st.dwForwardAsMessage != 0;
    st.dwForwardState = 0;
    st.qwFrontAccumulated = 0;
    if (asMessage) {
        DbgPrintf(1, " Raise forwarded message (2nd time) : set message");
        st.byMessageFlag = 1;
        st.lMessage = code;
        return 1;
    }
    DbgPrintf(1, " Raise forwarded status (2nd time) : set status");
    item->LastStatus.LastError = code;
    return 0;
}

unsigned RearPage(CScannerManagerScannerItem* item, KsReadPipeState& st, bool mayWait)
{
    st.pMain = item->Resources.pPipe[KS_PIPE_READ_REAR];
    st.pLockstep = nullptr;
    const bool ownPackets = item->Job.dwEndOfFileMode || item->Job.dwKH30Mode;
    // A rear side with packets of its own has no bare bytes to count off
    // before the forwarded code: it is raised as the rear page starts, and
    // the rear packets follow in step.
    if (st.dwForwardState != 0 && ownPackets)
        return RaiseForwarded(item, st);
    if (st.dwForwardState != 0) {
        if (st.dwRaiseCounter == 0) {
            const uint64_t first = std::min(st.qwForwardedCount, st.qwFrontAccumulated);
            st.llPending = static_cast<long long>(first);
            st.qwFrontAccumulated -= first;
            st.dwRaiseCounter = 1;
            DbgPrintf(1, " Raise Forwarded message/status (1st time) : Not send error");
            return 1;
        }
        st.llPending = static_cast<long long>(st.qwFrontAccumulated);
        return RaiseForwarded(item, st);
    }
    if (!ownPackets) {
        // Bare bytes sized by the front: the front side's information
        // describes them (in these forms both sides have one size).
        if (st.byFrontSideInformation)
            item->Reader.LastPage = st.FrontSideInformation;
        st.llPending = static_cast<long long>(st.qwFrontAccumulated);
        st.qwFrontAccumulated = 0;
        st.dwStage = 5;
        return 1;
    }
    return TakeSidePacket(item, st, st.pMain, false, 5, mayWait);
}

void FillZero(unsigned char* at, uint32_t n)
{
    if (at != nullptr && n != 0)
        std::memset(at, 0, n);
}

}  // namespace

static unsigned PageScan(CScannerManagerScannerItem* item, bool mayWait)
{
    KsReadPipeState& st = JobStateOf(item).Read;
    DbgPrintf(2, "=>GetImageToBufferPageScan");
    st.dwPreviousType = st.dwCurrentType;
    unsigned ret = 1;
    switch (st.dwStage) {
    case 0:
        ret = TakeSidePacket(item, st, st.pMain, true, 1, mayWait);
        break;
    case 1:
        ret = EndOfSide(item, st, SeparateRearPage(item) ? 4 : 0);
        break;
    case 4:
        ret = RearPage(item, st, mayWait);
        break;
    default:
        ret = EndOfSide(item, st, 0);
        break;
    }
    DbgPrintf(2, "<=GetImageToBufferPageScan Ret=%d", ret);
    return ret;
}

unsigned GetImageToBufferPageScan(CScannerManagerScannerItem* item)
{
    return PageScan(item, false);
}

namespace {

// Continuous duplex, unless only the rear side was asked for: the rear side
// of every sheet is delivered as the page after its front. Read in step,
// both sides of a sheet would land in the one buffer the page reader has.
bool SidedContinuousDuplex(CScannerManagerScannerItem* item)
{
    return item->Job.dwContinuousDuplex != 0 && item->Job.dwRearOnlyByDuplex == 0;
}

// The rear read pipe carries packets of its own (the sides come one after
// the other or interleaved), not bare bytes counted by the front's packets.
bool OwnSideStreams(CScannerManagerScannerItem* item)
{
    return item->Job.dwEndOfFileMode != 0 || item->Job.dwKH30Mode != 0;
}

unsigned EndAtReleaseUnit(KsReadPipeState& st)
{
    st.llPending = 0;
    st.dwPreviousType = KS_PACKET_IMAGE_DATA;
    st.dwCurrentType = KS_PACKET_END_OF_PAGE;
    return 1;
}

// The rear page of a continuous duplex sheet: the rear read pipe holds as
// many bare bytes as the front's image packets carried.
unsigned ContinuousRearPage(CScannerManagerScannerItem* item, KsReadPipeState& st)
{
    if (st.byContinuousRearPage == 1) {
        st.pMain = item->Resources.pPipe[KS_PIPE_READ_REAR];
        st.llPending = static_cast<long long>(st.qwFrontAccumulated);
        st.qwFrontAccumulated = 0;
        st.dwCurrentType = KS_PACKET_IMAGE_DATA;
        st.byContinuousRearPage = 2;
        return 1;
    }
    st.pMain = item->Resources.pPipe[KS_PIPE_READ_FRONT];
    st.byContinuousRearPage = 0;
    st.byLastADFStatus = st.byContinuousPaperStatus;
    item->byPaperStatus = st.byContinuousPaperStatus;
    return EndAtReleaseUnit(st);
}

uint32_t NextContinuousStage(CScannerManagerScannerItem* item, uint32_t stage, uint32_t type)
{
    switch (stage) {
    case 1: return item->pScanner->GetFeature(ksjob::kFeatureContinuousShortStep) ? 3 : 2;
    case 2: return type == KS_PACKET_IMAGE_DATA ? 3 : 0;
    default: return 0;
    }
}

// A page-information, MICR or unknown packet: read or skipped whole, the
// packet types seen stay as they were so that an end packet after it still
// ends the page.
unsigned SideInformation(CScannerManagerScannerItem* item, KsReadPipeState& st, const PipePacketHeader& h)
{
    st.dwCurrentType = st.dwPreviousType;
    st.llPending = 0;
    if (h.dwPacketType == KS_PACKET_PAGE_INFO) {
        ReadPageInformation(item, st.pMain);
    } else if (h.dwPacketType == KS_PACKET_MICR) {
        ReadMicr(item, st.pMain);
        DumpMicrData(item->PageEnd.byMicrData);
    } else {
        DbgPrintf(1, "  [Error] Continous image to %d Packet Type", static_cast<int>(h.dwPacketType));
        if (h.dwSize != 0 && !st.pMain->Read(h.dwSize, nullptr))
            PipeGone(item);
    }
    return item->LastStatus.LastError != 0 ? 0 : 1;
}

// The end of a page: its feeder status decides whether the job goes on,
// in continuous duplex only after the rear page that follows. A rear page
// of its own stream ends with the feeder status after the whole sheet.
void ContinuousPageEnd(CScannerManagerScannerItem* item, KsReadPipeState& st, const PipePacketHeader& h)
{
    st.pMain->DecreasePageCount();
    if (SidedContinuousDuplex(item) && OwnSideStreams(item) && st.byContinuousRearPage == 2) {
        st.pMain = item->Resources.pPipe[KS_PIPE_READ_FRONT];
        st.byContinuousRearPage = 0;
        st.byLastADFStatus = h.bADFStatus;
        item->byPaperStatus = h.bADFStatus;
        return;
    }
    if (SidedContinuousDuplex(item)) {
        st.byContinuousPaperStatus = h.bADFStatus;
        st.byContinuousRearPage = 1;
        return;
    }
    st.byLastADFStatus = h.bADFStatus;
    item->byPaperStatus = h.bADFStatus;
}

// One header of the continuous stream. Every stage reads what a packet is;
// the stages between pages only count the packets that open a page.
unsigned ContinuousPacket(CScannerManagerScannerItem* item, KsReadPipeState& st)
{
    if (SidedContinuousDuplex(item)) {
        st.pLockstep = nullptr;
        if (OwnSideStreams(item) && st.byContinuousRearPage == 1) {
            // The rear page's packets come from the rear stream.
            st.pMain = item->Resources.pPipe[KS_PIPE_READ_REAR];
            st.byContinuousRearPage = 2;
        } else if (!OwnSideStreams(item) && st.byContinuousRearPage != 0) {
            return ContinuousRearPage(item, st);
        }
    }
    if (st.byHeldReleaseUnit)
        return EndAtReleaseUnit(st);
    PipePacketHeader h;
    if (!TakeHeader(item, st, st.pMain, &h, true))
        return 0;
    LogHeader(h, "");
    if (h.dwPacketType == KS_PACKET_RELEASE_UNIT) {
        // The device's cycle ended before this page's end: the packet stays
        // for the job end, which reads up to it.
        st.byHeldReleaseUnit = 1;
        st.byHeldFromRear = st.pMain == item->Resources.pPipe[KS_PIPE_READ_REAR] ? 1 : 0;
        st.HeldHeader = h;
        st.byLastADFStatus = h.bADFStatus;
    }
    if (h.lMessageStatusLong != 0) {
        st.byMessageFlag = 1;
        st.lMessage = h.lMessageStatusLong;
    }
    if (h.lStatusLong != 0) {
        item->LastStatus.LastError = h.lStatusLong;
        KeepStatusPacketPayload(st, h);
        return 0;
    }
    st.byPaddingMode = 0;
    if (st.byHeldReleaseUnit)
        return EndAtReleaseUnit(st);
    const uint32_t type = h.dwPacketType;
    if (type != KS_PACKET_IMAGE_DATA && (type < KS_PACKET_END_OF_FILE || type > KS_PACKET_END_OF_PAGE))
        return SideInformation(item, st, h);
    st.dwCurrentType = type;
    st.llPending = h.dwSize;
    const bool end = type == KS_PACKET_END_OF_SCAN || type == KS_PACKET_END_OF_PAGE;
    if (end) {
        ContinuousPageEnd(item, st, h);
        st.dwStage = 1;
        return 1;
    }
    if (type == KS_PACKET_END_OF_FILE) {
        DbgPrintf(1, "  [Error] Continous image to %d Packet Type", static_cast<int>(type));
        // The writer counted it as a page in the pipe: left there, the page
        // count never drops and the device reader waits for room for ever.
        st.pMain->DecreasePageCount();
    }
    st.byLastADFStatus = h.bADFStatus;
    if (type == KS_PACKET_IMAGE_DATA && SidedContinuousDuplex(item) && !OwnSideStreams(item))
        st.qwFrontAccumulated += h.dwSize;
    if (st.dwStage != 0)
        st.dwStage = NextContinuousStage(item, st.dwStage, type);
    return 1;
}

}  // namespace

unsigned GetImageToBufferContinuousScan(CScannerManagerScannerItem* item)
{
    KsReadPipeState& st = JobStateOf(item).Read;
    DbgPrintf(2, "=>GetImageToBufferContinuousScan");
    DbgPrintf(2, "  Continous mode, entry stage=%d", static_cast<int>(st.dwStage));
    st.dwPreviousType = st.dwCurrentType;
    const unsigned ret = ContinuousPacket(item, st);
    DbgPrintf(2, "  Continous mode, exit stage=%d", static_cast<int>(st.dwStage));
    DbgPrintf(2, "<=GetImageToBufferContinuousScan Ret=%d", ret);
    return ret;
}

void ReadScanWithdrawBuffer(CScannerManagerScannerItem* item)
{
    KsReadPipeState& st = JobStateOf(item).Read;
    DbgPrintf(2, "=>ReadScanWithdrawBuffer");
    if (st.llPending > 0 && st.pMain != nullptr) {
        DbgPrintf(1, "Skip pipe : Front=%d Rear=%d Size=%d", st.pMain != nullptr, st.pLockstep != nullptr,
                  static_cast<int>(st.llPending));
        st.pMain->Read(static_cast<unsigned>(st.llPending), nullptr);
        if (st.pLockstep != nullptr)
            st.pLockstep->Read(static_cast<unsigned>(st.llPending), nullptr);
    }
    st.llPending = 0;
    DbgPrintf(2, "<=ReadScanWithdrawBuffer");
}

bool TakeHeldReleaseUnit(CScannerManagerScannerItem* item, PipePacketHeader* header, bool* fromRear)
{
    KsReadPipeState& st = JobStateOf(item).Read;
    if (!st.byHeldReleaseUnit)
        return false;
    *header = st.HeldHeader;
    if (fromRear != nullptr)
        *fromRear = st.byHeldFromRear != 0;
    st.byHeldReleaseUnit = 0;
    st.byHeldFromRear = 0;
    return true;
}

namespace {

struct Destinations {
    unsigned char* front;
    unsigned char* rear;
    bool discardFront;
};

void PadRest(CScannerManagerScannerItem* item, const Destinations& d, uint32_t from, uint32_t size)
{
    const bool rearPage = item->PageEnd.dwRearPage != 0;
    const unsigned char* front = item->byPaddingColor + (rearPage ? 3 : 0);
    DbgPrintf(2, "ReadScanInternal : EOP padding to AP buffer size = %d", static_cast<int>(size - from));
    if (d.front != nullptr && !d.discardFront)
        EOPPadding(item, d.front + from, size - from, front);
    if (d.rear != nullptr && d.rear != d.front)
        EOPPadding(item, d.rear + from, size - from, item->byPaddingColor + 3);
}

void ZeroRest(const Destinations& d, uint32_t from, uint32_t size)
{
    DbgPrintf(2, "ReadScanInternal : Do useless data padding to AP buffer size = %d", static_cast<int>(size - from));
    FillZero(d.front != nullptr ? d.front + from : nullptr, size - from);
    FillZero(d.rear != nullptr ? d.rear + from : nullptr, size - from);
}

bool CopyPending(CScannerManagerScannerItem* item, KsReadPipeState& st, const Destinations& d, uint32_t at,
                 uint32_t n)
{
    DbgPrintf(2, "ReadScanInternal : Copy from pipe to AP buffer size = %d", static_cast<int>(n));
    if (st.pLockstep != nullptr && !st.pLockstep->Read(n, d.rear != nullptr ? d.rear + at : nullptr)) {
        PipeGone(item);
        return false;
    }
    unsigned char* front = d.discardFront || d.front == nullptr ? nullptr : d.front + at;
    if (st.pMain == nullptr || !st.pMain->Read(n, front)) {
        PipeGone(item);
        return false;
    }
    st.llPending -= n;
    return true;
}

void LogRequest(const READSCAN_PARAM* p)
{
    DbgPrintf(2, "ReadScanInternal : <-pBuffer = %p", static_cast<void*>(p->pBuffer));
    DbgPrintf(2, "ReadScanInternal : <-pBufferRear = %p", static_cast<void*>(p->pBufferRear));
    DbgPrintf(2, "ReadScanInternal : <-dwBufferSize = %d", static_cast<int>(p->dwBufferSize));
}

void LogResult(const READSCAN_PARAM* p)
{
    DbgPrintf(2, "ReadScanInternal : ->dwEffectiveSize = %d", static_cast<int>(p->dwEffectiveSize));
    DbgPrintf(2, "ReadScanInternal : ->blEOP = %d", p->blEOP);
    DbgPrintf(2, "ReadScanInternal : ->blEOF = %d", p->blEOF);
    DbgPrintf(2, "ReadScanInternal : ->blEOS = %d", p->blEOS);
    DbgPrintf(2, "ReadScanInternal : ->lStatusLong = %ld", static_cast<long>(p->lStatusLong));
    DbgPrintf(2, "ReadScanInternal : ->lMessageLong = %ld", static_cast<long>(p->lMessageLong));
}

}  // namespace

unsigned ReadScanInternal(CScannerManagerScannerItem* item, READSCAN_PARAM* p, bool fillRest)
{
    KsReadPipeState& st = JobStateOf(item).Read;
    DbgPrintf(2, "=> ReadScanInternal");
    LogRequest(p);
    SCANPARAMETER_UNION a;
    item->pScanner->GetAPScanParameter(&a);
    p->lStatusLong = 0;
    p->lMessageLong = 0;
    p->blEOP = p->blEOF = p->blEOS = 0;
    p->dwEffectiveSize = 0;
    st.dwFirstRead = 1;
    const bool lockstep = item->Job.dwContinuousDuplex != 0 && !SidedContinuousDuplex(item);
    Destinations d{p->pBuffer, nullptr, false};
    if (lockstep) {
        d.rear = p->pBufferRear != nullptr ? p->pBufferRear : p->pBuffer;
        d.discardFront = item->Job.dwRearOnlyByDuplex != 0;
    }
    const uint32_t size = p->dwBufferSize;
    uint32_t filled = 0, effective = 0;
    bool zeroMode = IsFeeder(a.ScanMethod) && (st.byLastADFStatus & 1) == 0 && !st.byPaddingMode;
    unsigned ret = 1;
    if (item->LastStatus.LastError == 0) {
        while (filled < size) {
            if (st.byPaddingMode) {
                if (fillRest)
                    PadRest(item, d, filled, size);
                filled = size;
                break;
            }
            if (zeroMode) {
                if (fillRest)
                    ZeroRest(d, filled, size);
                filled = size;
                break;
            }
            if (st.llPending > 0) {
                const uint32_t n = uint32_t(std::min<long long>(st.llPending, size - filled));
                if (!CopyPending(item, st, d, filled, n)) {
                    ret = 0;
                    break;
                }
                filled += n;
                effective += n;
                continue;
            }
            DbgPrintf(2, "=>GetImageToBuffer");
            // Wait for a header only while nothing was handed back yet, so
            // that a reader with no block size never spins on an empty pipe.
            ret = item->Job.dwContinuous ? GetImageToBufferContinuousScan(item) : PageScan(item, effective == 0);
            DbgPrintf(2, "<=GetImageToBuffer Ret=%d", ret);
            if (st.dwPreviousType == KS_PACKET_IMAGE_DATA) {
                const uint32_t t = st.dwCurrentType;
                p->blEOP |= t == KS_PACKET_END_OF_PAGE;
                p->blEOF |= t == KS_PACKET_END_OF_FILE;
                p->blEOS |= t == KS_PACKET_END_OF_SCAN;
                if (t >= KS_PACKET_END_OF_FILE && t <= KS_PACKET_END_OF_PAGE) {
                    if (!item->Job.dwContinuous && item->Reader.byFillWithZeros == 0)
                        st.byPaddingMode = 1;
                    else
                        zeroMode = true;
                }
            }
            if (ret != 1)
                break;
        }
    } else {
        ret = 0;
    }
    if (st.byNotEnoughData) {
        DbgPrintf(2, "Not enought data!!");
        st.byNotEnoughData = 0;
        ret = 1;
    }
    if (filled < size && fillRest)
        ZeroRest(d, filled, size);
    p->dwEffectiveSize = effective;
    if (item->LastStatus.LastError != 0)
        ret = 0;
    if (st.byMessageFlag) {
        DbgPrintf(1, "ReadScanInternal : Have Message = %d", static_cast<int>(st.lMessage));
        p->lMessageLong = st.lMessage;
        item->LastStatus.LastMessage = st.lMessage;
        st.byMessageFlag = 0;
        ret = 0;
    }
    LogResult(p);
    DbgPrintf(2, "<= ReadScanInternal ret=%d", ret);
    return ret;
}
