#include "job/page_mode_wake.h"

#include "log/driver_log.h"
#include "registry/scanner_item.h"

namespace {

constexpr int kWaiting = 1, kWoken = 2, kEnded = 3;
constexpr int kPollMs = 100;

bool ReaderRunning(CScannerManagerScannerItem* item)
{
    return IsValidKsThread(&item->Resources.Thread[KS_THREAD_DEVICE_IO].hThread);
}

}  // namespace

void WakeDeviceReader(CScannerManagerScannerItem* item, bool endOfData)
{
    DbgPrintf(1, endOfData ? " (EOF)Page mode set event to let IOThread continue scan."
                           : " Page mode set event to let IOThread continue scan.");
    LockKsMutex(&item->mtxPageMode);
    // The reader clears the waiting byte itself once woken; its wait is
    // sliced, so a wake-up missed here is seen within one slice.
    while (item->byPageModeFlag[kEnded] == 0 && item->byPageModeFlag[kWaiting] == 0 && ReaderRunning(item))
        TimedWaitKsCondition(&item->condPageMode, &item->mtxPageMode, kPollMs);
    if (item->byPageModeFlag[kEnded] == 0 && item->byPageModeFlag[kWaiting] != 0) {
        // Woken is cleared here, not by the reader, so that a reader that
        // takes the wake-up and is back waiting for the following page
        // before this side looks again still counts as woken.
        item->byPageModeFlag[kWoken] = 0;
        item->byPageModeFlag[kWaiting] = 0;
        SignalKsCondition(&item->condPageMode);
        while (item->byPageModeFlag[kWoken] == 0 && item->byPageModeFlag[kEnded] == 0)
            TimedWaitKsCondition(&item->condPageMode, &item->mtxPageMode, kPollMs);
    }
    item->byPageModeFlag[kWoken] = 0;
    UnlockKsMutex(&item->mtxPageMode);
}

void NudgeDeviceReaderToCancel(CScannerManagerScannerItem* item)
{
    DbgPrintf(1, " Page mode set event to let IOThread continue scan.");
    LockKsMutex(&item->mtxPageMode);
    if (item->byPageModeFlag[kWaiting] != 0)
        SignalKsCondition(&item->condPageMode);
    UnlockKsMutex(&item->mtxPageMode);
}

bool DeviceReaderEnded(CScannerManagerScannerItem* item)
{
    LockKsMutex(&item->mtxPageMode);
    const bool ended = item->byPageModeFlag[kEnded] != 0;
    UnlockKsMutex(&item->mtxPageMode);
    return ended;
}
