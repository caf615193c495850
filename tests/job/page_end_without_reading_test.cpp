// Page ends that must not read the device's cycle: a continuous scan, and a
// page whose end of file left a carry-over for the next page's reader.
#include <gtest/gtest.h>

#include "job/continuous_job_end.h"
#include "registry/scanner_item.h"

namespace {

struct Case {
    const char* name;
    bool continuous;
    bool carryOver;
    bool cancel;
    long lastError;
    uint8_t paper;
    bool readsNothing;
    bool jobActiveAfter;
};

TEST(PageEndWithoutReading, ContinuousScanOrPendingCarryOver)
{
    const Case cases[] = {
        {"plain page", false, false, false, 0, 1, false, true},
        {"carry-over, paper left", false, true, false, 0, 1, true, true},
        {"carry-over, feeder empty", false, true, false, 0, 0, true, false},
        {"carry-over but cancelled", false, true, true, 0, 1, false, true},
        {"carry-over but failed", false, true, false, -2013, 1, false, true},
        {"continuous", true, false, false, 0, 1, true, true},
        {"continuous, cancelled", true, false, true, 0, 1, true, false},
        {"continuous, failed", true, false, false, -2013, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScannerManagerScannerItem item;
        ASSERT_TRUE(InternalInitializeItem(&item));
        item.Job.dwContinuous = c.continuous;
        item.Reader.CarryOver.dwActive = c.carryOver;
        item.dwCancel = c.cancel;
        item.LastStatus.LastError = c.lastError;
        item.byPaperStatus = c.paper;
        item.dwJobActive = 1;
        EXPECT_EQ(EndPageWithoutReading(&item), c.readsNothing);
        EXPECT_EQ(item.dwJobActive != 0, c.jobActiveAfter);
        InternalDeleteItem(&item);
    }
}

}  // namespace
