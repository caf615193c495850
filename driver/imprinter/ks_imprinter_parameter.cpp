// KSSetImprinterParameter: the print content of the device's imprinter.
#include <cstring>

#include "imprinter/imprinter.h"
#include "imprinter/imprinter_settings.h"
#include "interface/driver_state.h"
#include "ks_status.h"
#include "ksapi_peripherals.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"
#include "status/call_result.h"
#include "transport/io_object.h"

namespace {

bool IsFeederMethod(uint32_t method)
{
    return method == 1 || method == 4 || method == 5;
}

// With the head kept enabled through a feeder job, the settings are checked
// on the device at once and the imprinter is left idle again.
bool RunHeadCheck(CScannerManagerScannerItem* item, CImprinter* imp)
{
    const SCANPARAMETER_UNION& app = item->pScanner->AppParameters();
    // The check runs only when all three conditions hold; otherwise nothing is sent and the
    // settings count as accepted.
    if ((app.ExtParam0 & KS_EXT0_IMPRINTER_KEEP_HEAD) == 0 || !IsFeederMethod(app.ScanMethod) || !imp->byPresent)
        return true;
    // The chain stops at the first step that fails. The head is enabled before the check block
    // goes out and disabled before the motor stops.
    return imp->EnableImprinterHead() && imp->SendBlock(CheckBlock(), KS_IMPRINTER_CHECK_TYPE) &&
           imp->DisableImprinterHead() && imp->StopImprinterMotor(true);
}

// Steps inside the lock bracket; 0 or the failure's code.
long Configure(CScannerManagerScannerItem* item, CImprinter* imp, const ImprinterParameter& p,
               const KsImprinterContent& content)
{
    KsCallResult call(&item->LastStatus);
    LogImprinterParameter(p);
    // Runs before anything is built, because DataBlock copies the stated number of bytes from the
    // caller's pointers.
    long code = CheckImprinterContent(p, content);
    if (code == 0)
        code = ApplyImprinterParameter(imp, p, content);
    if (code != 0)
        return code;
    if (!imp->InternalSetImprinterParameter() || !RunHeadCheck(item, imp)) {
        // The status word is read here, before SwitchOff sends to the device again, so that the
        // code returned belongs to this failure.
        call.LowerLayerFailed(item->pIoObject->GetStatusWord());
        return call.Finish();
    }
    return 0;
}

// After any failure nothing stays configured on the device either.
void SwitchOff(CImprinter* imp)
{
    // Clearing comes first so that what is sent next describes printing as off. The result of the
    // send is dropped, since the caller reports the first failure.
    imp->ClearSettings();
    imp->InternalSetImprinterParameter();
}

long SetParameters(CScannerManagerScannerItem* item, const ImprinterParameter* parameters,
                   const KsImprinterContent& content)
{
    CImprinter* imp = item->pImprinter;
    IoObject* io = item->pIoObject;
    long code = 0;
    if (!io->IoLockStart()) {
        KsCallResult call(&item->LastStatus);
        call.LowerLayerFailed(io->GetStatusWord());
        code = call.Finish();
    } else {
        ImprinterParameter p;
        // A private copy keeps the checks and the block building on the same values even if the
        // caller's record changes meanwhile.
        std::memcpy(&p, parameters, sizeof(p));
        code = Configure(item, imp, p, content);
    }
    // A failed lock start takes the same way out as a failed step: SwitchOff, then IoLockEnd.
    if (code != 0)
        SwitchOff(imp);
    io->IoLockEnd();
    return code;
}

}  // namespace

extern "C" long KSSetImprinterParameter(DWORD, DWORD* HDevice, ImprinterParameter* Parameters, BYTE* CounterText,
                                        BYTE* ImageData, BYTE* DateText, BYTE* MultiPageSettings)
{
    DbgPrintf(1, "=> KSSetImprinterParameter -------> HDevice = %d", TraceHandle(HDevice));
    long ret = 0;
    CScannerManagerScannerItem* item = FindDeviceRecord(HDevice);
    if (item == nullptr || item->pImprinter == nullptr) {
        ret = KS_NEG(VAZU_NOT_FOUND_SCANNER);
    } else if (Parameters == nullptr) {
        ret = KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    } else {
        // Holds just the pointers. The blocks get copies of the data during this call, so the
        // caller's buffers are not needed after it returns.
        const KsImprinterContent content = {CounterText, ImageData, DateText, MultiPageSettings};
        ret = SetParameters(item, Parameters, content);
    }
    DbgPrintf(1, "<= KSSetImprinterParameter ret=%d", static_cast<int>(ret));
    return ret;
}
