// CKG10: construction with the device search, driver and device start,
// ability copies, status reads, reset and termination.
#include <cstring>

#include "device/ckg10.h"
#include "device/ckg10_run_locked.h"
#include "device/sized_stream_reader.h"
#include "interface/exported_data.h"
#include "os/debug.h"

namespace {

// Operations hold the job lock only briefly; a holder that does not give it
// back within this time is taken as stuck.
constexpr unsigned kJobLockWaitSeconds = 60;
// Whatever a device still has to send is on its way at once: this long
// without a byte means nothing is left.
constexpr unsigned kOutOfStepQuietMs = 250;
// A device in step answers a test of the unit at once; one that waits for
// another exchange's data answers nothing more. Generous for a loaded
// machine, short beside the usual wait of a minute.
constexpr unsigned kOutOfStepAnswerWaitMs = 5000;

}  // namespace

CKG10::CKG10() : CKG10(CKG10Transport::usb()) {}

CKG10::CKG10(CKG10Transport transport) : m_transport(std::move(transport)) {
    for (int i = 0; i < 256; ++i) m_GammaTable[0][i] = static_cast<std::uint16_t>(i);
    for (int t = 1; t < 4; ++t) std::memcpy(m_GammaTable[t], m_GammaTable[0], sizeof m_GammaTable[0]);
    m_pJobLock = std::make_unique<ksmfp::Event>("Global\\CKG10Event", kJobLockWaitSeconds);
    // The device is still usable; only another process of the user could
    // then talk to it in between.
    if (!m_pJobLock->isOpen())
        KSMFP_LOG("  no job lock at %s: going on without it", m_pJobLock->path().c_str());
    JobLockGuard lock(m_pJobLock.get());
    if (!lock.held()) {
        setLastErrors(ksmfp::kDriverBusy);
        return;
    }
    searchDevice();
}

void CKG10::searchDevice() {
    bool found = false;
    m_bHeldElsewhere = 0;
    int row = 0;
    for (; DeviceConfigurationArray[row].wPID != 0; ++row) {
        const DeviceConfiguration& c = DeviceConfigurationArray[row];
        KSMFP_LOG("  DeviceConfigurationArray[%d].wVID = %X, DeviceConfigurationArray[%d].wPID = %X", row, c.wVID,
                  row, c.wPID);
        if (m_transport.findScanner(c.wVID, c.wPID)) {
            found = true;
            break;
        }
        if (m_transport.heldElsewhere && m_transport.heldElsewhere()) m_bHeldElsewhere = 1;
    }
    std::uint16_t vid = found ? DeviceConfigurationArray[row].wVID : 0;
    std::uint16_t pid = found ? DeviceConfigurationArray[row].wPID : 0;
    KSMFP_LOG("  bFound<%s> = USBIOFile::FindScanner (wVID<0x%hx>, wPID<0x%hx>);", found ? "true" : "false", vid,
              pid);
    if (!found) {
        setLastErrors(m_bHeldElsewhere ? ksmfp::kScannerBusy : ksmfp::kNotFoundScanner);
        return;
    }
    m_wVID = vid;
    m_wPID = pid;
    m_bDeviceFound = 1;
}

CKG10::~CKG10() {
    m_pKSMFP_Driver.reset();
    if (m_pUSBIOFile) {
        m_pUSBIOFile.reset();
    } else if (m_transport.closeSearch) {
        m_transport.closeSearch();
    }
}

std::uint32_t CKG10::codeOf(const KSMFP_Error& e) { return e.getErrorStatusCode(); }

void CKG10::clearWarning() {
    if (m_pKSMFP_Driver) m_pKSMFP_Driver->resetLastWarningStatus();
}

BOOL CKG10::InitializeDriver() {
    if (!m_bDeviceFound) {
        setLastErrors(m_bHeldElsewhere ? ksmfp::kScannerBusy : ksmfp::kNotFoundScanner);
        return FALSE;
    }
    JobLockGuard lock(m_pJobLock.get());
    if (!lock.held()) {
        setLastErrors(ksmfp::kDriverBusy);
        return FALSE;
    }
    try {
        m_pUSBIOFile = m_transport.openConnection(m_wVID, m_wPID);
        KSMFP_LOG("  m_pUSBIOFile<0x%X> = new USBIOFile(m_wVID<0x%X>,m_wPID<0x%X>)",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(m_pUSBIOFile.get())), m_wVID, m_wPID);
        m_pKSMFP_Driver = std::make_unique<KSMFP_Driver>(m_pUSBIOFile.get());
        m_pKSMFP_Driver->setReadCancel(&m_bAppDoCancel);
        KSMFP_LOG("  m_pKSMFP_Driver<0x%X> = new KSMFP_Driver(m_pUSBIOFile<0x%X>)",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(m_pKSMFP_Driver.get())),
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(m_pUSBIOFile.get())));
    } catch (const std::bad_alloc&) {
        m_pKSMFP_Driver.reset();
        setLastErrors(ksmfp::kAllocateMemoryFailed);
        return FALSE;
    }
    m_bJobStarted = 0;
    m_bConvert = 0;
    m_bPCMode = 0;
    m_bReserveUint_Started = 0;
    m_pKSMFP_TagStream.reset();
    m_pKSMFP_BitStream.reset();
    clearWarning();
    setLastErrors(ksmfp::kSuccess);
    return TRUE;
}

std::unique_ptr<KSMFP_TagStream> CKG10::GetDeviceInformation() {
    std::vector<std::uint8_t> bytes = ksmfp::readSizedStream(*m_pKSMFP_Driver, &KSMFP_Driver::ReadDeviceInformation);
    return std::make_unique<KSMFP_TagStream>(bytes.data(), bytes.size());
}

std::unique_ptr<KSMFP_BitStream> CKG10::GetDeviceCapability() {
    std::vector<std::uint8_t> bytes = ksmfp::readSizedStream(*m_pKSMFP_Driver, &KSMFP_Driver::ReadDeviceCapability);
    return std::make_unique<KSMFP_BitStream>(bytes.data(), bytes.size());
}

void CKG10::testUnitInStep() {
    // A process that ended in the middle of an exchange (killed, or a
    // second Ctrl-C) leaves the device with that exchange: an answer not
    // read, or a data phase still due, which takes this command packet for
    // its data and answers with the other command's check code, or with
    // nothing more once that exchange's status was read. The first test
    // therefore waits a short while for each answer; whatever is left is
    // read off and the test begun again once, with the usual waits. A
    // device that answers wrongly again fails the start.
    const unsigned usualWait = m_pUSBIOFile->setReadTimeoutMs(kOutOfStepAnswerWaitMs);
    try {
        m_pKSMFP_Driver->TestUint();
        m_pUSBIOFile->setReadTimeoutMs(usualWait);
        return;
    } catch (const KSMFP_Error& e) {
        m_pUSBIOFile->setReadTimeoutMs(usualWait);
        if (codeOf(e) != ksmfp::kSystemError) throw;
    }
    const std::uint64_t dropped = m_pUSBIOFile->DrainInput(kOutOfStepQuietMs);
    KSMFP_LOG("  TestUint: the device answered out of step or not at all; %llu bytes left unread dropped, the test begun again",
              static_cast<unsigned long long>(dropped));
    clearWarning();
    m_pKSMFP_Driver->TestUint();
}

BOOL CKG10::InitializeScanner() {
    bool abilitiesBuilt = true;
    const BOOL ok = runLocked(OnSuccess::KeepErrors, [&] {
        testUnitInStep();
        if (!m_pKSMFP_TagStream) m_pKSMFP_TagStream = GetDeviceInformation();
        if (!m_pKSMFP_BitStream) m_pKSMFP_BitStream = GetDeviceCapability();
        setLastErrors(ksmfp::kSuccess);
        const bool ability = GetInternalAbility() != FALSE;
        const bool abilityEx = GetInternalAbilityEx() != FALSE;
        abilitiesBuilt = ability && abilityEx;
    });
    if (!ok || abilitiesBuilt) return ok;
    // Without its abilities the device cannot take a scan request: the
    // start fails, with the self-description's fault as the last error,
    // rather than the first scan failing in its stead.
    KSMFP_LOG("  the device's self-description gives no usable abilities");
    setLastErrors(ksmfp::kUnknownError);
    return FALSE;
}

BOOL CKG10::GetScannerAbility(LPSCANNERABILITY pAbility) {
    if (!m_bDeviceFound || !pAbility) {
        setLastErrors(!pAbility ? ksmfp::kParameterRejected : ksmfp::kNotFoundScanner);
        return FALSE;
    }
    JobLockGuard lock(m_pJobLock.get());
    if (!lock.held()) {
        setLastErrors(ksmfp::kDriverBusy);
        return FALSE;
    }
    std::memcpy(pAbility, &m_ScannerAbility, sizeof m_ScannerAbility);
    return TRUE;
}

BOOL CKG10::GetScannerAbilityEx(LPSCANNERABILITYEX pAbilityEx) {
    if (!m_bDeviceFound || !pAbilityEx) {
        setLastErrors(!pAbilityEx ? ksmfp::kParameterRejected : ksmfp::kNotFoundScanner);
        return FALSE;
    }
    JobLockGuard lock(m_pJobLock.get());
    if (!lock.held()) {
        setLastErrors(ksmfp::kDriverBusy);
        return FALSE;
    }
    std::memcpy(pAbilityEx, &m_ScannerAbilityEx, sizeof m_ScannerAbilityEx);
    return TRUE;
}

BOOL CKG10::ResetScanner(LPSCANPARAMETER) {
    if (!hasCommandLayer()) {
        setLastErrors(ksmfp::kNotFoundScanner);
        return FALSE;
    }
    try {
        m_pKSMFP_Driver->ResetDevice();
    } catch (const KSMFP_Error& e) {
        clearWarning();
        setLastErrors(codeOf(e));
        return FALSE;
    }
    KSMFP_LOG("  ret<true>");
    clearWarning();
    setLastErrors(ksmfp::kSuccess);
    return TRUE;
}

BOOL CKG10::GetScannerStatus(LPBYTE, LPBYTE, LPBYTE, LPBYTE ErrorCode) {
    std::uint8_t value = m_byLastError.exchange(0);
    if (ErrorCode) *ErrorCode = value;
    KSMFP_LOG("  *ErrorCode<%u>", static_cast<unsigned>(value));
    KSMFP_LOG("  ret<%s>", "true");
    return TRUE;
}

BOOL CKG10::GetScannerStatusEx(LPBYTE, LPBYTE, LPBYTE, long* ErrorCode) {
    std::uint32_t value = m_dwLastError.exchange(0);
    if (ErrorCode) *ErrorCode = static_cast<long>(value);
    KSMFP_LOG("  *ErrorCode<%u>", value);
    KSMFP_LOG("  ret<%s>", "true");
    return TRUE;
}

BOOL CKG10::TerminateDriver() {
    if (m_bJobStarted) {
        KSMFP_LOG("In Scan Process.... call DoCancel and StopScan internally!");
        DoCancel();
        StopScan();
        // StopScan goes on after the front side of a duplex sheet when the
        // feeder is empty (the rear side would follow): the driver ends
        // here, so the job ends with it and the device leaves PC mode.
        if (m_bJobStarted) EndScanJob();
    }
    m_pKSMFP_Driver.reset();
    if (m_pUSBIOFile) {
        m_pUSBIOFile.reset();  // closes the device
    } else if (m_bDeviceFound && m_transport.closeSearch) {
        m_transport.closeSearch();
    }
    m_bDeviceFound = 0;
    m_pKSMFP_TagStream.reset();
    m_pKSMFP_BitStream.reset();
    m_pJobLock.reset();
    return TRUE;
}

BOOL CKG10::DoCalibration(BYTE, BYTE, BYTE) {
    clearWarning();
    return TRUE;
}
