// A host image handed to the emulated ZOD50 and read back through the job
// engine, the way an application does it: describe and send the image,
// KSStartRead with a callback, wait for the page's end, KSStopRead,
// KSStopJob. The job is one page: it is over after KSStopRead.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "ks_build_settings.h"
#include "ksapi_interface.h"
#include "ksapi_job.h"
#include "ksapi_peripherals.h"
#include "watchdog.h"
#include "zod50_job_fixture.h"

namespace {

constexpr uint32_t kPixels = 16, kLines = 3;  // colour, 3 bytes a pixel
constexpr uint8_t kReserve = 0xE6, kRelease = 0xE7, kRead = 0xA8;

struct ReadBack {
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<uint8_t> bytes;
    std::vector<int64_t> statuses;
    bool done = false;
};

ReadBack* g_readBack = nullptr;

long Collect(DWORD, void*, void* ptr, DWORD size, long, long, void* list)
{
    std::lock_guard<std::mutex> lock(g_readBack->mutex);
    if (ptr != nullptr && size != 0xFFFFFFFFu)
        g_readBack->bytes.insert(g_readBack->bytes.end(), static_cast<uint8_t*>(ptr),
                                 static_cast<uint8_t*>(ptr) + size);
    bool end = ptr == nullptr;
    for (int64_t code : static_cast<const STATUSLIST_VER200*>(list)->Status) {
        if (code == 0)
            break;
        g_readBack->statuses.push_back(code);
        end = true;
    }
    if (end) {
        g_readBack->done = true;
        g_readBack->ended.notify_all();
    }
    return 0;
}

class HostImageReadBack : public Zod50JobFixture {
protected:
    // Describes and stores a colour image of kPixels x kLines.
    std::vector<uint8_t> SendImage()
    {
        SENDIMAGEINFORMATION_VER200 info = {};
        info.Version = 200;
        info.Size = sizeof(info);
        info.ImageMode = 4;
        info.ImageWidth = kPixels;
        info.ImageHeight = kLines;
        info.BitsPerPixel = 24;
        EXPECT_EQ(KSSendImageInfo(KS_APPLICATION_ID, &handle, &info), 0);
        std::vector<uint8_t> image(kPixels * kLines * 3);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint8_t(i * 7 + 1);
        EXPECT_EQ(KSStartSend(KS_APPLICATION_ID, &handle), 0);
        EXPECT_EQ(KSSendImageData(KS_APPLICATION_ID, &handle, image.data(), DWORD(image.size())), 0);
        EXPECT_EQ(KSStopSend(KS_APPLICATION_ID, &handle), 0);
        return image;
    }

    // Commands from the first read-back reservation on.
    std::vector<uint8_t> OpcodesAfterReadBackReserve() const
    {
        std::vector<uint8_t> out;
        bool seen = false;
        for (const emu::TraceEntry& e : trace->entries()) {
            if (e.block[0] == kReserve && e.block[11] == 3)  // the control-link byte
                seen = true;
            if (seen)
                out.push_back(e.block[0]);
        }
        return out;
    }
};

TEST_F(HostImageReadBack, OnePageJobEndsWithStopRead)
{
    Watchdog dog(120, "host image read-back");
    SCANPARAMETER_VER200 p = RawSheetRequest(kPixels, kLines, 300, true);  // a feeder request
    OpenWith(SheetOptions(3, 2480, 3508), p);
    const std::vector<uint8_t> image = SendImage();
    ReadBack rb;
    g_readBack = &rb;
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
    ASSERT_EQ(KSStartRead(KS_APPLICATION_ID, &handle, &Collect, 0), 0);
    {
        std::unique_lock<std::mutex> lock(rb.mutex);
        ASSERT_TRUE(rb.ended.wait_for(lock, std::chrono::seconds(30), [&] { return rb.done; }));
    }
    EXPECT_EQ(KSStopRead(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0) << "the read-back job is over";
    g_readBack = nullptr;
    EXPECT_EQ(rb.bytes, image);
    EXPECT_TRUE(Contains(rb.statuses, -2022));
    // One read-back cycle: reserve (3), read, release (3), the image
    // information, and no second reservation or media check.
    EXPECT_EQ(Count(kReserve, 3), 1u);
    EXPECT_EQ(Count(kRelease, 3), 1u);
    EXPECT_EQ(Count(0xE8), 0u) << "no feeder check after a read-back";
    size_t info = 0;
    for (const emu::TraceEntry& e : trace->entries())
        if (e.block[0] == kRead && e.block[3] == 0 && e.block[4] == 0x43)
            ++info;
    EXPECT_EQ(info, 1u);
    const std::vector<uint8_t> ops = OpcodesAfterReadBackReserve();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back(), kRelease) << "the unit is released at the job end";
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_EQ(device->sheetsLeft(), 3u) << "no sheet is fed";

    // The next ordinary job scans.
    KsJobClient client(handle);
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
    ClientPage page;
    EXPECT_TRUE(client.ScanPage(&page));
    EXPECT_EQ(page.stopResult, 0);
    EXPECT_EQ(page.bytes.size(), size_t(kPixels) * kLines * 3);
    const long stop = KSStopJob(KS_APPLICATION_ID, client.handle());
    EXPECT_TRUE(stop == 0 || stop == -2010) << stop;  // sheets are left: the stop cancels
}

// Without a callback the read-back reserves and releases the unit, reads
// the image information and ends the job: nothing failed, so KSStopRead
// succeeds.
TEST_F(HostImageReadBack, WithoutACallbackTheJobEndsAfterTheReservation)
{
    Watchdog dog(120, "host image read-back without a callback");
    OpenWith(SheetOptions(3, 2480, 3508), RawSheetRequest(kPixels, kLines, 300, true));
    SendImage();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, &handle), 0);
    ASSERT_EQ(KSStartRead(KS_APPLICATION_ID, &handle, nullptr, 0), 0);
    EXPECT_EQ(KSStopRead(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(Count(kReserve, 3), 1u);
    EXPECT_EQ(Count(kRelease, 3), 1u);
    size_t info = 0;
    for (const emu::TraceEntry& e : trace->entries())
        if (e.block[0] == kRead && e.block[3] == 0 && e.block[4] == 0x43)
            ++info;
    EXPECT_EQ(info, 1u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_EQ(device->sheetsLeft(), 3u) << "no sheet is fed";
}

}  // namespace
