// KSResetCalibrationData and KSDoCalibrationData: the device's own
// calibration, started by the first step of a run and polled step by step.
#include "general/io_command.h"
#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_interface.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"
#include "status/call_result.h"
#include "transport/command_block.h"
#include "transport/io_object.h"

namespace {

constexpr uint16_t kStartCalibration = 0x60;
constexpr uint16_t kCalibrationProgress = 0x6D;
constexpr uint16_t kPassesNeeded = 0x6F;
constexpr uint32_t kBlockSize = 8;

// Clears the started flag before asking the device, so the next CalibrationStep sends the start
// command again even when this read fails.
bool ReadPasses(CScannerManagerScannerItem* item, DWORD* passes)
{
    item->pScanner->CalibrationDataFlag() = 0;
    uint8_t reply[kBlockSize] = {};
    if (!ReadIOCommand(item, reply, sizeof(reply), kPassesNeeded))
        return false;
    // The count is in the last four bytes, high byte first: 00 00 00 03 means 3 passes.
    const uint32_t needed = GetBe32(&reply[4]);
    DbgPrintf(1, "Need do times = %d", static_cast<int>(needed));
    if (passes != nullptr)
        *passes = needed;
    return true;
}

// The flag lives in the scanner model and is held here by reference, so it lasts between calls:
// the first step starts the calibration and polls once, later steps only poll.
bool CalibrationStep(CScannerManagerScannerItem* item)
{
    uint8_t& started = item->pScanner->CalibrationDataFlag();
    if (!started) {
        uint8_t start[kBlockSize] = {};
        start[3] = kBlockSize;
        if (!SendIOCommand(item, start, sizeof(start), kStartCalibration))
            return false;
        // Set only after the command went out, so a failed start is not taken for a running
        // calibration.
        started = 1;
    }
    uint8_t reply[kBlockSize] = {};
    if (!ReadIOCommand(item, reply, sizeof(reply), kCalibrationProgress))
        return false;
    // Busy or finished only chooses the log text; true means that the poll itself worked. The flag
    // stays set after the finish, so a new run needs KSResetCalibrationData first.
    DbgPrintf(1, reply[4] != 0 ? "Calibration -- busy..." : "Calibration -- finish");
    return true;
}

}  // namespace

extern "C" long KSResetCalibrationData(DWORD, DWORD* HDevice, DWORD* Passes)
{
    DbgPrintf(1, "=> KSResetCalibrationData -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    // Stands when the handle has no record; there is then no LastStatus to update either.
    long ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    if (item != nullptr) {
        KsCallResult result(&item->LastStatus);
        IoObject* io = item->pIoObject;
        if (!io->IoLockStart()) {
            // Without the lock no command is sent and IoLockEnd is not called.
            result.LowerLayerFailed(io->GetStatusWord());
        } else {
            if (!ReadPasses(item, Passes))
                result.LowerLayerFailed(0);
            io->IoLockEnd();
        }
        ret = result.Finish();
    }
    DbgPrintf(1, "<= KSResetCalibrationData ret=%d", static_cast<int>(ret));
    return ret;
}

extern "C" long KSDoCalibrationData(DWORD, DWORD* HDevice)
{
    DbgPrintf(1, "=> KSDoCalibrationData -------> HDevice = %d", TraceHandle(HDevice));
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    long ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    if (item != nullptr) {
        KsCallResult result(&item->LastStatus);
        IoObject* io = item->pIoObject;
        if (!io->IoLockStart()) {
            result.LowerLayerFailed(io->GetStatusWord());
        } else {
            if (!CalibrationStep(item)) {
                // Any failed step, a poll included, forgets the start, so the next call begins the
                // calibration anew. This happens before the lock is released.
                item->pScanner->CalibrationDataFlag() = 0;
                result.Fail(KS_NEG(VAZU_CALIBRATION_ERROR));
            }
            io->IoLockEnd();
        }
        ret = result.Finish();
    }
    DbgPrintf(1, "<= KSDoCalibrationData ret=%d", static_cast<int>(ret));
    return ret;
}
