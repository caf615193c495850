/*
 * Keeps three process-wide callbacks through which the registry reaches the job engine and the
 * imprinter code. Setters replace each one atomically, and the calling functions fall back to a
 * default while none is set.
 */
#include "registry/device_hooks.h"

#include <atomic>

#include "log/driver_log.h"
#include "registry/scanner_item.h"

namespace {
std::atomic<KsStopJobFunction> g_stopJob{nullptr};
std::atomic<KsImprinterProbeFunction> g_probeImprinter{nullptr};
std::atomic<KsImprinterReleaseFunction> g_releaseImprinter{nullptr};
}  // namespace

void SetStopJobFunction(KsStopJobFunction function)
{
    g_stopJob.store(function);
}

void SetImprinterFunctions(KsImprinterProbeFunction probe, KsImprinterReleaseFunction release)
{
    g_probeImprinter.store(probe);
    g_releaseImprinter.store(release);
}

long StopJobOfDevice(uint32_t appId, uint32_t* handle)
{
    // One load serves both the test and the call, so a concurrent change cannot slip a null in
    // between.
    KsStopJobFunction function = g_stopJob.load();
    return function != nullptr ? function(appId, handle) : 0;
}

bool ProbeImprinter(CScannerManagerScannerItem* item)
{
    KsImprinterProbeFunction function = g_probeImprinter.load();
    if (function == nullptr) {
        DbgPrintf(1, "Imprinter reported by the device, no imprinter support in this driver");
        // True, since false would report a failed exchange.
        return true;
    }
    return function(item);
}

void ReleaseImprinter(CScannerManagerScannerItem* item)
{
    KsImprinterReleaseFunction function = g_releaseImprinter.load();
    if (function != nullptr)
        function(item);
    else
        item->pImprinter = nullptr;
}
