/*
 * Creates, probes and deletes a device's CImprinter and hands the two entry points to the device
 * registry when the library loads. item->pImprinter owns the object and is set only after a
 * successful probe.
 */
#include "imprinter/imprinter_lifetime.h"

#include <new>

#include "imprinter/imprinter.h"
#include "ks_status.h"
#include "registry/device_hooks.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

bool Probe(CImprinter* imp)
{
    if (!imp->FindImprinter() || !imp->CheckImprinterHead())
        return false;
    // A missing imprinter is not a failure: the object is kept with byPresent 0 and the
    // information read is skipped.
    return !imp->byPresent || imp->GetImprinterInfo(nullptr);
}

// The driver library wires the imprinter in when it is loaded.
struct Registrar {
    Registrar() { RegisterImprinterFunctions(); }
} g_registrar;

}  // namespace

bool ProbeDeviceImprinter(CScannerManagerScannerItem* item)
{
    // Clearing the old object first leaves pImprinter null if a step below fails.
    ReleaseDeviceImprinter(item);
    CImprinter* imp = new (std::nothrow) CImprinter(item->pIoObject);
    if (imp == nullptr) {
        item->pIoObject->SetStatusWord(KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED));
        return false;
    }
    if (!Probe(imp)) {
        delete imp;
        return false;
    }
    item->pImprinter = imp;
    return true;
}

void ReleaseDeviceImprinter(CScannerManagerScannerItem* item)
{
    delete item->pImprinter;
    item->pImprinter = nullptr;
}

void RegisterImprinterFunctions()
{
    SetImprinterFunctions(ProbeDeviceImprinter, ReleaseDeviceImprinter);
}
