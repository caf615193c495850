/*
 * Keeps one job state per device record, keyed by the record's address and created zeroed on first
 * request.
 */
#include "job/job_engine_state.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

std::mutex& StatesLock()
{
    static std::mutex lock;
    return lock;
}

std::map<const void*, std::unique_ptr<KsJobEngineState>>& States()
{
    static std::map<const void*, std::unique_ptr<KsJobEngineState>> states;
    return states;
}

}  // namespace

KsJobEngineState& JobStateOf(CScannerManagerScannerItem* item)
{
    std::lock_guard<std::mutex> guard(StatesLock());
    std::unique_ptr<KsJobEngineState>& slot = States()[item];
    if (!slot)
        slot.reset(new KsJobEngineState());
    // The reference outlives the guard, which protects the map but not the state's fields.
    return *slot;
}
