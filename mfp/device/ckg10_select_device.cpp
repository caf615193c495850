// CKG10: the choice among several attached devices of the model. The device
// search of the start-up takes the first one attached; the backend then
// names the one its frontend chose, by serial number.
#include "base/ksmfp_codes.h"
#include "device/ckg10.h"
#include "device/job_lock_guard.h"
#include "interface/exported_data.h"
#include "os/debug.h"
#include "usb/usb_target_id.h"

namespace {

bool servedDevice(std::uint16_t vid, std::uint16_t pid) {
    for (int row = 0; DeviceConfigurationArray[row].wPID != 0; ++row)
        if (DeviceConfigurationArray[row].wVID == vid && DeviceConfigurationArray[row].wPID == pid) return true;
    return false;
}

}  // namespace

BOOL CKG10::SelectDevice(const char* targetId) {
    if (!m_bDeviceFound || !m_pUSBIOFile) {
        setLastErrors(m_bHeldElsewhere ? ksmfp::kScannerBusy : ksmfp::kNotFoundScanner);
        return FALSE;
    }
    ksmfp::UsbTargetId target;
    if (!ksmfp::parseUsbTargetId(targetId, &target) || !servedDevice(target.vid, target.pid)) {
        KSMFP_LOG("  <%s> names no device of this driver", targetId ? targetId : "(null)");
        setLastErrors(ksmfp::kNotFoundScanner);
        return FALSE;
    }
    JobLockGuard lock(m_pJobLock.get());
    if (!lock.held()) {
        setLastErrors(ksmfp::kDriverBusy);
        return FALSE;
    }
    // A connection without a device search (the tests' scripted device) is
    // the only device there is.
    const USBIOFile::Selection got = m_transport.selectScanner
                                         ? m_transport.selectScanner(target.vid, target.pid, target.serial)
                                         : USBIOFile::Selection::kSelected;
    switch (got) {
    case USBIOFile::Selection::kSelected:
        m_wVID = target.vid;
        m_wPID = target.pid;
        setLastErrors(ksmfp::kSuccess);
        return TRUE;
    case USBIOFile::Selection::kHeldElsewhere:
        setLastErrors(ksmfp::kScannerBusy);
        return FALSE;
    default:
        setLastErrors(ksmfp::kNotFoundScanner);
        return FALSE;
    }
}
