// Whole scan jobs through the driver's job and page calls with the network
// link on 127.0.0.1 as the only transport: the page bytes against the
// emulator's own rendering, and no job thread left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../job/ks_job_client.h"
#include "../job/watchdog.h"
#include "../job/zod50_job_fixture.h"
#include "zod50/inquiry_profile.h"
#include "ks_build_settings.h"
#include "ksapi_interface.h"
#include "ksapi_job.h"
#include "netlink/ctkio_directlink.h"
#include "fronts/netlink_peer.h"
#include "netlink_test_support.h"
#include "pages/pixel_formatter.h"
#include "registry/scanner_manager.h"
#include "zod50/scan_window.h"
#include "pages/test_page.h"
#include "transport/io_objects.h"

using namespace nltest;

namespace {

constexpr uint16_t kRes = 100;
// 4 x 4 inch at 300 dpi: about the smallest size the test page prints its sheet
// number and strokes on, so that every sheet's bytes differ.
constexpr uint32_t kSheetWidth = 1200;
constexpr uint32_t kSheetLength = 1200;
constexpr uint32_t kPixels = kSheetWidth * kRes / 300;
constexpr uint32_t kLines = kSheetLength * kRes / 300;
constexpr unsigned kSheets = 3;
constexpr unsigned kPages = 2;
// Whole grey and colour lines per callback block.
constexpr long kBlockSize = 120 * kPixels;

SCANPARAMETER_VER200 SimplexRequest(bool colour)
{
    SCANPARAMETER_VER200 p = RawSheetRequest(kSheetWidth, kSheetLength, kRes, colour);
    p.JobPages = kPages;  // the job ends after its pages, with paper left
    return p;
}

emu::zod::Zod50Options Options()
{
    return SheetOptions(kSheets, kSheetWidth, kSheetLength);
}

// The emulator's own rendering of one front side, as raw data for the
// requested window.
std::vector<uint8_t> ExpectedFront(const emu::zod::Zod50Options& o, unsigned sheet, bool colour)
{
    return RenderedSide(o, sheet, 0, colour, kRes, kPixels, kLines);
}

const IoObjectsRow kNetworkOnly[] = {
    {CTKIO_DIRECTLINK::GetDeviceList, CTKIO_DIRECTLINK::Create},
    {nullptr, nullptr},
};

class NetLinkJob : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        CScannerManager::SetCtrlID(kCtrlId);
        device = std::make_shared<emu::zod::ScannerDevice>(options);
        peer = std::make_unique<emu::NetlinkPeer>(device);
        ASSERT_TRUE(peer->start());
        ASSERT_TRUE(peer->writeTlkJson(home.Path()));
        SetTransportTable(kNetworkOnly);
    }
    void TearDown() override
    {
        EXPECT_EQ(KSTerminateDriver(KS_APPLICATION_ID), 0);
        SetTransportTable(nullptr);
        peer->stop();
        for (const std::string& v : device->violations())
            ADD_FAILURE() << "device saw: " << v;
    }

    emu::zod::Zod50Options options = Options();
    TestHome home;
    std::shared_ptr<emu::zod::ScannerDevice> device;
    std::unique_ptr<emu::NetlinkPeer> peer;
};

TEST_P(NetLinkJob, TwoSimplexPagesArriveByteForByte)
{
    const bool colour = GetParam();
    Watchdog dog(240, "network job");
    ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
    DWORD handle = 0;
    ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
    SCANPARAMETER_VER200 p = SimplexRequest(colour);
    ASSERT_EQ(KSSetParameter(KS_APPLICATION_ID, &handle, &p), 0);
    const int threadsBefore = ThreadCount();

    KsJobClient client(handle);
    client.blockSize = kBlockSize;
    client.Attach();
    ASSERT_EQ(KSStartJob(KS_APPLICATION_ID, client.handle()), 0);
    std::vector<ClientPage> pages(kPages);
    for (ClientPage& page : pages)
        if (!client.ScanPage(&page))
            break;
    EXPECT_EQ(KSStopJob(KS_APPLICATION_ID, client.handle()), 0);

    for (unsigned i = 0; i < kPages; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].startResult, 0);
        EXPECT_EQ(pages[i].stopResult, 0);
        EXPECT_TRUE(pages[i].ended);
        const std::vector<uint8_t> want = ExpectedFront(options, i + 1, colour);
        ASSERT_FALSE(want == ExpectedFront(options, i + 2, colour)) << "sheets must differ";
        EXPECT_TRUE(pages[i].bytes == want) << pages[i].bytes.size() << " of " << want.size();
        EXPECT_EQ(+pages[i].info.Width, kPixels);
        EXPECT_EQ(+pages[i].info.ImageSize, want.size());
        EXPECT_EQ(+pages[i].info.Height, kLines);
        EXPECT_EQ(+pages[i].info.ScanMode, colour ? 4u : 2u);
    }
    // The job took two sheets and left the third in the feeder.
    EXPECT_EQ(device->sheetsLeft(), kSheets - kPages);
    EXPECT_EQ(ThreadCount(), threadsBefore) << "every job thread joined";
    EXPECT_EQ(KSTerminateDevice(KS_APPLICATION_ID, &handle), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, NetLinkJob, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Colour" : "Grey"; });

}  // namespace
