// CKG10: the scan job from its start to its end: job set-up with the
// window and gamma, each page's start and stop with the decision whether
// the job goes on, cancel, and the job's end.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "convert/gray_to_err_diffusion.h"
#include "convert/gray_to_halftone.h"
#include "base/ksmfp_codes.h"
#include "device/ckg10.h"
#include "device/job_lock_guard.h"
#include "interface/exported_data.h"
#include "os/debug.h"

namespace {

constexpr std::uint64_t kRoughBufferSize = 0x100000;  // ROUGH_BUFFER_SIZE
constexpr std::uint32_t kCapRawFormat = 8;
constexpr std::uint32_t kCapFeederPadding = 3;
constexpr std::uint32_t kCapFlatbedPadding = 4;
constexpr std::uint32_t kCapNoWithdrawInSingleMode = 0;
constexpr WORD kExtSingleSheet = 0x8000 | 0x4000;
constexpr std::uint16_t kModeColour = 5;
constexpr std::uint16_t kHighestMode = 5;
constexpr std::uint16_t kHighestSource = 3;
constexpr int kPaddingEntryDefault = 220;

}  // namespace

template <typename Step>
void CKG10::keepFirstFailure(std::uint32_t& code, Step&& step) {
    try {
        step();
    } catch (const KSMFP_Error& e) {
        if (code == ksmfp::kSuccess) code = codeOf(e);
    }
}

void CKG10::storeJobError(std::uint32_t code) {
    // A read ended by a cancel is no failure of the device: the cancel
    // decides how the job ends, as after any cancel.
    if (code != ksmfp::kSuccess && code != ksmfp::kReadAbort) m_dwErrorCodeDuringScanJob = code;
}

BOOL CKG10::SetGammaTable(BYTE* GammaTable, BYTE Color, WORD Size) {
    clearWarning();
    if (!GammaTable || Size != 256 || Color > 3) {
        setLastErrors(ksmfp::kParameterRejected);
        return FALSE;
    }
    for (int i = 0; i < 256; ++i) m_GammaTable[Color][i] = GammaTable[i];
    if (Color == 0)
        for (int t = 1; t < 4; ++t) std::memcpy(m_GammaTable[t], m_GammaTable[0], sizeof m_GammaTable[0]);
    return TRUE;
}

void CKG10::setUpJob() {
    const KSMFP_ScanWindow& w = m_KSMFP_ScanWindow;
    if (w.ImageMode > kHighestMode) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::StartScanJob()\nImageMode");
    m_dwDriverBitsPerPixel = w.ImageMode == 0 ? 1 : w.ImageMode == kModeColour ? 24 : 8;
    m_dwDriverBytesPerLine = std::uint64_t(m_dwDriverBitsPerPixel) * w.Width / 8;
    m_dwAppBytesPerLine = std::uint64_t(m_ScanParameter.PixelNum) * m_ScanParameter.BitsPerPixel / 8;
    KSMFP_LOG("  m_dwAppBytesPerLine=%d,m_dwDriverBytesPerLine=%d", static_cast<int>(m_dwAppBytesPerLine),
              static_cast<int>(m_dwDriverBytesPerLine));
    KSMFP_LOG("  m_ScanParameter.PixelNum=%d,m_ScanParameter.BitsPerPixel=%d", m_ScanParameter.PixelNum,
              m_ScanParameter.BitsPerPixel);
    KSMFP_LOG("  m_KSMFP_ScanWindow.Width=%d,m_dwDriverBitsPerPixel=%d", static_cast<int>(w.Width),
              static_cast<int>(m_dwDriverBitsPerPixel));
    // Requests that leave no whole line pair in the buffer never get here
    // from SetScanParameter; a window set some other way is refused.
    const std::uint64_t pair = m_dwDriverBytesPerLine * 2;
    if (pair == 0 || m_dwAppBytesPerLine == 0 || pair > kRoughBufferSize)
        KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::StartScanJob()\nline size");
    m_qwDriverBufferSize = kRoughBufferSize / pair * pair;
    KSMFP_LOG("  dw2line(%d)=m_dwDriverBytesPerLine(%d)*2", static_cast<int>(pair), static_cast<int>(m_dwDriverBytesPerLine));
    KSMFP_LOG("  DRIVER_BUFFER_SIZE(%d)=ROUGH_BUFFER_SIZE(%d)/dw2line(%d)*dw2line(%d)",
              static_cast<int>(m_qwDriverBufferSize), static_cast<int>(kRoughBufferSize), static_cast<int>(pair),
              static_cast<int>(pair));
    m_buffers.freeAll();
    m_buffers.driver.assign(m_qwDriverBufferSize, 0);
    if (m_bConvert) m_buffers.conversion.assign(2 * m_qwDriverBufferSize, 0);

    if (w.ImageSource > kHighestSource) KSMFP_THROW(ksmfp::kUnknownError, "at CKG10::StartScanJob()\nImageSource");
    const std::uint32_t bit = w.ImageSource != 0 ? kCapFeederPadding : kCapFlatbedPadding;
    const int entry = (m_pKSMFP_BitStream && m_pKSMFP_BitStream->CheckBit(bit)) ? 0 : kPaddingEntryDefault;
    for (int c = 0; c < 3; ++c) m_byPadding[c] = static_cast<std::uint8_t>(m_GammaTable[c + 1][entry]);
}

void CKG10::sendGamma() {
    if (m_KSMFP_ScanWindow.ImageMode == kModeColour) {
        for (std::uint16_t c = 1; c <= 3; ++c) m_pKSMFP_Driver->SendGammaTable(c, m_GammaTable[c]);
        return;
    }
    const BYTE c = m_ScanParameter.ColorFilter;
    if (c > 3) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::StartScanJob()\nColorFilter");
    if (c == 0)
        for (int i = 0; i < 256; ++i)
            m_GammaTable[0][i] = static_cast<std::uint16_t>(
                (std::uint32_t(m_GammaTable[1][i]) + m_GammaTable[2][i] + m_GammaTable[3][i]) / 3);
    m_pKSMFP_Driver->SendGammaTable(c, m_GammaTable[c]);
}

void CKG10::sendJobSettings() {
    m_pKSMFP_Driver->SwitchAutoLockUnLock(false, nullptr);
    if (!m_pUSBIOFile->SeizeControl()) KSMFP_THROW(ksmfp::kDriverBusy, "at CKG10::StartScanJob()\nconnection busy");
    m_bJobHoldsConnection = 1;
    // A cancel ends the pauses before the job's reads: the exchange in
    // progress is then over soon and the cancelled job ends without them.
    m_pUSBIOFile->setPauseEndsOn(&m_bAppDoCancel);
    m_pKSMFP_Driver->SwitchToPCScanningMode();
    m_bPCMode = 1;
    if (m_pKSMFP_BitStream && m_pKSMFP_BitStream->CheckBit(kCapRawFormat)) {
        KSMFP_RawFormat discarded {};
        m_pKSMFP_Driver->ReadRawFormat(&discarded);
    }
    m_pKSMFP_Driver->SendScanWindow(&m_KSMFP_ScanWindow);
    const KS_TuneScanSet& t = m_TuneScanSet;
    if (t.HeadLength || t.TailLength || t.LeftLength || t.RightLength) {
        KSMFP_LOG("  m_TuneScanSet.HeadLength = %d,m_TuneScanSet.LeftLength = %d,m_TuneScanSet.RightLength = "
                  "%d,m_TuneScanSet.TailLength = %d",
                  t.HeadLength, t.LeftLength, t.RightLength, t.TailLength);
        m_pKSMFP_Driver->SendTuneScanLength(&t);
    }
    sendGamma();
}

BOOL CKG10::StartScanJob(bool bFromExport) {
    // The export's call only announces the job; the device job starts with
    // the first StartScan. A job cancelled before has ended by now.
    if (bFromExport) {
        m_bCancelledJobEnding = 0;
        return TRUE;
    }
    blEndJob = 0;
    if (!hasCommandLayer()) {
        setLastErrors(ksmfp::kNotFoundScanner);
        return FALSE;
    }
    // Cleared before the wait for the job lock (another process may hold
    // it for a whole job), so that a cancel during the wait ends it.
    m_bAppDoCancel = 0;
    m_bCancelledJobEnding = 0;
    JobLockGuard lock(m_pJobLock.get(), &m_bAppDoCancel);
    if (!lock.held()) {
        setLastErrors(m_bAppDoCancel ? ksmfp::kReadAbort : ksmfp::kDriverBusy);
        return FALSE;
    }
    m_bNeedWithdrawAllPaperInADF = 0;
    m_dwScanningPageNo = 0;
    ksmfp::Debug::StartDumpJob();
    m_dwErrorCodeDuringScanJob = 0;
    m_dwFailureAfterPage = 0;
    m_bJobStarted = 1;
    std::uint32_t code = ksmfp::kSuccess;
    try {
        setUpJob();
        sendJobSettings();
    } catch (const KSMFP_Error& e) {
        code = codeOf(e);
    } catch (const std::bad_alloc&) {
        code = ksmfp::kAllocateMemoryFailed;
    }
    if (code != ksmfp::kSuccess) EndScanJob();
    clearWarning();
    setLastErrors(code);
    storeJobError(code);
    return code == ksmfp::kSuccess ? TRUE : FALSE;
}

BOOL CKG10::StartScan() {
    if (!m_bJobStarted && !StartScanJob(false)) return FALSE;
    m_bDriverMeetEOP = m_bAppMeetEOP = m_bReadScanMeetEOP = 0;
    m_dwApp_TotalReadSize = m_dwDriver_TotalReadSize = 0;
    m_qwDriverBufferBytes = m_qwDriverBufferOffset = 0;
    m_qwAppConvertedLines = 0;
    m_buffers.dropCarry();
    ++m_dwScanningPageNo;
    m_buffers.rearRead = 0;
    std::snprintf(m_szRawDumpName, sizeof m_szRawDumpName, "AP%dx%d", m_ScanParameter.PixelNum,
                  m_ScanParameter.LineNum);
    if (m_bInterlaceDuplex && (m_dwScanningPageNo % 2) == 0) {
        KSMFP_LOG("  duplex just return");
        return TRUE;
    }
    std::uint32_t code = ksmfp::kSuccess;
    try {
        const std::uint64_t appLine = m_bDiscardPixel ? m_dwDriverBytesPerLine : m_dwAppBytesPerLine;
        m_dwAppScanRegionSize = appLine * m_ScanParameter.LineNum;
        m_dwDriverScanRegionSize = m_dwDriverBytesPerLine * m_KSMFP_ScanWindow.Length;
        KSMFP_LOG("m_dwAppScanRegionSize = %lu, m_dwDriverScanRegionSize = %lu",
                  static_cast<unsigned long>(m_dwAppScanRegionSize), static_cast<unsigned long>(m_dwDriverScanRegionSize));
        if (m_bInterlaceDuplex && m_dwScanningPageNo == 1) m_buffers.rear.assign(m_dwDriverScanRegionSize, 0);
        m_buffers.rearFill = 0;
        m_pKSMFP_Driver->ReserveUint();
        m_bReserveUint_Started = 1;
        m_pKSMFP_Driver->Scan((m_ScanParameter.ExtScanParam & kExtSingleSheet) == kExtSingleSheet ? 1 : 0);
    } catch (const KSMFP_Error& e) {
        code = codeOf(e);
    } catch (const std::bad_alloc&) {
        code = ksmfp::kAllocateMemoryFailed;
    }
    if (code == ksmfp::kSuccess) return TRUE;
    StopScan();
    clearWarning();
    setLastErrors(code);
    storeJobError(code);
    return FALSE;
}

void CKG10::DoCancel() {
    KSMFP_LOG("  void CKG10::DoCancel( void )");
    m_bAppDoCancel = 1;
    m_bCancelledJobEnding = 1;
}

bool CKG10::stopDecidesEnd(std::uint8_t adfStatus) {
    const std::uint16_t source = m_KSMFP_ScanWindow.ImageSource;
    if (m_dwErrorCodeDuringScanJob != ksmfp::kSuccess) {
        KSMFP_LOG("  m_dwErrorCodeDuringScanJob!=VAZU_SUCCESS");
        KSMFP_LOG("  bExecStopScanJob==true");
        return true;
    }
    if (source == 0) {
        KSMFP_LOG("  bExecStopScanJob==true");
        return true;
    }
    if (source > kHighestSource) return false;
    if (adfStatus & 1) {
        if (m_bAppDoCancel) {
            KSMFP_LOG("  m_bAppDoCancel==true");
            m_bNeedWithdrawAllPaperInADF = 1;
            return true;
        }
        if (m_dwScanningPageNo == m_KSMFP_ScanWindow.PagesPerJob) {
            KSMFP_LOG("  m_dwScanningPageNo=%d,m_KSMFP_ScanWindow.PagesPerJob=%d", static_cast<int>(m_dwScanningPageNo),
                      m_KSMFP_ScanWindow.PagesPerJob);
            return true;
        }
        const std::uint32_t singleAfter = source == 3 ? 2 : 1;
        if ((m_ScanParameter.ExtScanParam & kExtSingleSheet) == kExtSingleSheet && m_dwScanningPageNo >= singleAfter) {
            if (!(m_pKSMFP_BitStream && m_pKSMFP_BitStream->CheckBit(kCapNoWithdrawInSingleMode))) {
                m_bNeedWithdrawAllPaperInADF = 1;
                KSMFP_LOG("   m_bNeedWithdrawAllPaperInADF=true");
            }
            KSMFP_LOG("  else if");
            return true;
        }
        return false;
    }
    KSMFP_LOG("  (byADFStatus&0x1)==0");
    if (m_bInterlaceDuplex && (m_dwScanningPageNo & 1)) {
        KSMFP_LOG("  m_bInterlaceDuplex && (m_dwScanningPageNo & 1)");
        return false;
    }
    return true;
}

// Releases the unit and, for the feeder, reads its state. A failure that
// came after the page's data is the result (the unit is still released);
// the feeder is not read then, since the job ends with it.
std::uint32_t CKG10::releaseAndReadFeeder(KSMFP_MediaStatus& media) {
    std::uint32_t code = ksmfp::kSuccess;
    try {
        KSMFP_LOG("  m_bReserveUint_Started1=%d", m_bReserveUint_Started);
        if (m_bReserveUint_Started) {
            m_bReserveUint_Started = 0;
            m_pKSMFP_Driver->ReleaseUnit();
            KSMFP_LOG("  m_bReserveUint_Started2=%d", m_bReserveUint_Started);
        }
        const std::uint16_t source = m_KSMFP_ScanWindow.ImageSource;
        if (m_dwFailureAfterPage == ksmfp::kSuccess && source >= 1 && source <= kHighestSource)
            m_pKSMFP_Driver->ReadMediaStatus(&media);
    } catch (const KSMFP_Error& e) {
        code = codeOf(e);
    }
    if (m_dwFailureAfterPage != ksmfp::kSuccess) code = m_dwFailureAfterPage;
    m_dwFailureAfterPage = ksmfp::kSuccess;
    return code;
}

// The front side of an interlaced sheet came whole, with the rear side
// read together with it, and the failure came only after it (at the end of
// the page's reads, its release or the feeder check).
bool CKG10::rearSideCameWhole(std::uint32_t code) const {
    return m_bInterlaceDuplex && (m_dwScanningPageNo & 1) && m_bDriverMeetEOP && !m_bAppDoCancel &&
           m_dwErrorCodeDuringScanJob == ksmfp::kSuccess && code != ksmfp::kDeviceMultiFeed &&
           code != ksmfp::kReadAbort;
}

BOOL CKG10::StopScan() {
    if (!hasCommandLayer()) {
        setLastErrors(ksmfp::kNotFoundScanner);
        return FALSE;
    }
    if (!m_bAppDoCancel && !m_bDriverMeetEOP && m_dwDriverBytesPerLine != 0 && m_KSMFP_ScanWindow.Length != 0) {
        // The caller stopped before the lines received so far: a cancel.
        const std::uint64_t received = m_dwDriver_TotalReadSize / m_dwDriverBytesPerLine;
        double x = double(m_ScanParameter.LineNum) / double(m_KSMFP_ScanWindow.Length) * double(received);
        if (m_dwApp_TotalReadSize < m_dwAppBytesPerLine * static_cast<std::uint64_t>(std::floor(x))) DoCancel();
    }
    KSMFP_MediaStatus media {};
    const std::uint32_t code = releaseAndReadFeeder(media);
    // Halftone and error diffusion start over with the next page.
    GrayToHalftone(nullptr, 0, 0, 0, 0);
    GrayToErrDiffusion(nullptr, 0, 0, 0, 0);
    if (code != ksmfp::kSuccess && rearSideCameWhole(code)) {
        // The rear side is in memory: it is still handed out, and its
        // StopScan reports the failure.
        KSMFP_LOG("  failure %u after the front side: the rear side follows and reports it", code);
        m_dwFailureAfterPage = code;
        clearWarning();
        return TRUE;
    }
    if (code != ksmfp::kSuccess) {
        storeJobError(code);
        EndScanJob();
        setLastErrors(code);
        return FALSE;
    }
    if (stopDecidesEnd(media.ADFStatus)) return EndScanJob();
    clearWarning();
    return TRUE;
}

BOOL CKG10::EndScanJob() {
    m_bJobStarted = 0;
    std::uint32_t code = ksmfp::kSuccess;
    if (hasCommandLayer()) {
        if (m_bNeedWithdrawAllPaperInADF) keepFirstFailure(code, [&] { m_pKSMFP_Driver->WithdrawAllPaperInADF(); });
        if (m_bPCMode) {
            m_bPCMode = 0;
            keepFirstFailure(code, [&] { m_pKSMFP_Driver->ReleasePCScanningMode(); });
        }
        if (m_bJobHoldsConnection) {
            m_bJobHoldsConnection = 0;
            m_pUSBIOFile->setPauseEndsOn(nullptr);
            m_pUSBIOFile->ReleaseControl();
        }
        m_pKSMFP_Driver->SwitchAutoLockUnLock(true, nullptr);
    }
    m_buffers.freeAll();
    GrayToHalftone(nullptr, 0, 0, 0, 0);
    GrayToErrDiffusion(nullptr, 0, 0, 0, 0);
    clearWarning();
    setLastErrors(code);
    m_dwScanningPageNo = 0;
    blEndJob = 1;
    // A cancelled job's end is over with its EndScanJob: every later call
    // (the next job's look at the feeder first) waits for the job lock.
    m_bCancelledJobEnding = 0;
    return lastLongError() == 0 ? TRUE : FALSE;
}
