// Page ends that must not read the device's cycle: a continuous scan, a
// page whose end of file left a carry-over for the next page's reader, and a
// page after the device's job has ended.
#include <gtest/gtest.h>

#include <memory>

#include "job/continuous_job_end.h"
#include "job/job_end.h"
#include "model/model_family.h"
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


// The device's job already ended (the job-started flag is clear) while the
// application still ends a page: nothing is read, a duplex front page hands
// on to its rear page, and the paper status the last cycle left decides
// whether the job goes on.
struct CycleLeftCase {
    const char* name;
    bool duplex;
    bool rearPage;  // the page ended is the rear side of a sheet
    uint8_t paper;
    bool rearPageAfter;
    bool jobActiveAfter;
};

TEST(PageEndWithoutReading, NoCycleLeftToRead)
{
    const CycleLeftCase cases[] = {
        {"simplex, paper left", false, false, 1, false, true},
        {"simplex, feeder empty", false, false, 0, false, false},
        {"duplex front, paper left", true, false, 1, true, true},
        {"duplex front, feeder empty", true, false, 0, true, true},
        {"duplex rear, feeder empty", true, true, 0, false, false},
    };
    for (const CycleLeftCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScannerManagerScannerItem item;
        ASSERT_TRUE(InternalInitializeItem(&item));
        std::unique_ptr<CScanner> model(ZOD50::Create());
        item.pScanner = model.get();
        item.Job.dwDuplex = c.duplex;
        item.dwJobStarted = 0;
        item.dwJobActive = 1;
        item.dwPageCounter = 1;
        item.byPaperStatus = c.paper;
        item.PageEnd.dwRearPage = c.rearPage;
        item.PageEnd.byRearPaperStatus = c.paper;
        EXPECT_EQ(EndPage(&item), 1);
        EXPECT_EQ(item.PageEnd.dwRearPage != 0, c.rearPageAfter);
        if (c.rearPageAfter)
            EXPECT_EQ(item.PageEnd.byRearPaperStatus, c.paper);
        EXPECT_EQ(item.dwJobActive != 0, c.jobActiveAfter);
        item.pScanner = nullptr;
        InternalDeleteItem(&item);
    }
}

}  // namespace
