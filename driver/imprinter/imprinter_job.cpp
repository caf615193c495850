/*
 * Runs the imprinter's motor and head around a scan job and drops the print settings afterwards.
 * The start relies on its caller's lock, while the stop takes its own. Both send the imprinter
 * nothing when it is absent or the scan method is not a feeder one. byPrintingConfigured links the
 * two: the start reads it to decide on prefire and the head, and ShutDown resets it.
 */
#include "imprinter/imprinter_job.h"

#include "imprinter/imprinter.h"
#include "ksapi_records.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"
#include "status/call_result.h"
#include "transport/io_object.h"

namespace {

bool IsFeederMethod(uint32_t method)
{
    return method == 1 || method == 4 || method == 5;
}

bool KeepsHead(const CScannerManagerScannerItem* item)
{
    return (item->pScanner->AppParameters().ExtParam0 & KS_EXT0_IMPRINTER_KEEP_HEAD) != 0;
}

bool PresentImprinter(const CScannerManagerScannerItem* item)
{
    // The object also exists when the probe found no imprinter, so the pointer alone is not
    // enough.
    return item->pImprinter != nullptr && item->pImprinter->byPresent;
}

bool ShutDown(CScannerManagerScannerItem* item, CImprinter* imp)
{
    bool ok = true;
    if (!imp->byPrintingConfigured)
        ok = imp->StopImprinterMotor(true);
    else if (!KeepsHead(item))
        ok = imp->DisableImprinterHead() && imp->StopImprinterMotor(true);
    if (!ok)
        return false;
    // Reached only when the steps above succeeded; after a failure the flag and the settings stay
    // as they were.
    imp->byPrintingConfigured = 0;
    imp->ClearSettings();
    return imp->InternalSetImprinterParameter();
}

}  // namespace

bool StartImprinterForJob(CScannerManagerScannerItem* item)
{
    if (!PresentImprinter(item) || !IsFeederMethod(item->pScanner->DeviceParameters().ScanMethod))
        return true;
    CImprinter* imp = item->pImprinter;
    const bool prefire = imp->byPrintingConfigured || KeepsHead(item);
    if (!imp->StartImprinterMotor(prefire))
        return false;
    if (imp->byPrintingConfigured && !KeepsHead(item))
        return imp->EnableImprinterHead();
    return true;
}

long StopImprinterForJob(CScannerManagerScannerItem* item)
{
    if (!PresentImprinter(item))
        return 0;
    IoObject* io = item->pIoObject;
    KsCallResult call(&item->LastStatus);
    bool ok = io->IoLockStart();
    if (ok && IsFeederMethod(item->pScanner->AppParameters().ScanMethod))
        ok = ShutDown(item, item->pImprinter);
    // The status word is fetched before IoLockEnd, while it still describes the failed step.
    if (!ok)
        call.LowerLayerFailed(io->GetStatusWord());
    io->IoLockEnd();
    return call.Finish();
}
