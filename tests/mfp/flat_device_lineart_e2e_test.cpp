// A device that scans lineart itself: its pages reach the caller as the
// device sent them, and a lineart request the driver would have to scale
// is refused before the job, since device lineart cannot be converted.
#include <string>
#include <vector>

#include "flat_scan_fixture.h"

using namespace ksmfp::test;

namespace {

const emu::ModelOptions kLineartDevice {{"lineart", "1"}, {"sheets", "1"}, {"sheet_length", "600"}};

}  // namespace

struct DeviceLineartCase {
    const char* name;
    BYTE method;
    std::uint16_t source;
};

void PrintTo(const DeviceLineartCase& c, std::ostream* os) { *os << c.name; }

class DeviceLineart : public FlatScan, public ::testing::WithParamInterface<DeviceLineartCase> {};

TEST_P(DeviceLineart, PageIsTheDevicesPage) {
    const DeviceLineartCase& c = GetParam();
    plug(kLineartDevice);
    ASSERT_TRUE(open());
    ASSERT_TRUE(setUp(request(c.method, kLineart, 300, 400, 200)));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page, 11));
    ASSERT_TRUE(unit().window().has_value());
    EXPECT_EQ(unit().window()->mode, 0) << "the device makes the lineart";
    std::vector<std::uint8_t> device = devicePage(windowOf(request_, c.source, 0, 300, 300, 400, 200), 1, 0);
    EXPECT_GT(inkBytes(device), 0u);
    EXPECT_EQ(page, device);
    EXPECT_TRUE(endJob());
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceLineart,
                         ::testing::Values(DeviceLineartCase {"flatbed", kFlatbed, 0},
                                           DeviceLineartCase {"feederAt300", kFeeder, 1}),
                         [](const ::testing::TestParamInfo<DeviceLineartCase>& i) { return std::string(i.param.name); });

// Requests the device would scan at another resolution than asked.
struct ScaledLineartCase {
    const char* name;
    BYTE method;
    WORD res;
    WORD ext;
};

void PrintTo(const ScaledLineartCase& c, std::ostream* os) { *os << c.name; }

class ScaledDeviceLineart : public FlatScan, public ::testing::WithParamInterface<ScaledLineartCase> {};

TEST_P(ScaledDeviceLineart, IsRefusedBeforeTheJob) {
    const ScaledLineartCase& c = GetParam();
    plug(kLineartDevice);
    ASSERT_TRUE(open());
    SCANPARAMETER p = request(c.method, kLineart, c.res, 240, 200);
    p.ExtScanParam = c.ext;
    p.Left = p.Top = 0;
    EXPECT_FALSE(call<decltype(SetScanParameter)>("SetScanParameter")(&p));
    EXPECT_EQ(lastStatus(), 2005);
    // The refusal leaves nothing behind: the same device scans a request it can serve.
    ASSERT_TRUE(setUp(request(c.method, kLineart, 300, 240, 200)));
    std::vector<std::uint8_t> page;
    ASSERT_TRUE(scanPage(page, 50));
    EXPECT_EQ(page.size(), pageBytes());
    EXPECT_TRUE(endJob());
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaledDeviceLineart,
                         ::testing::Values(ScaledLineartCase {"feederBelow300", kFeeder, 200, 0},
                                           ScaledLineartCase {"resolutionNotOffered", kFlatbed, 250, 0},
                                           ScaledLineartCase {"sixHundredByThreeHundred", kFlatbed, 600, 0x20}),
                         [](const ::testing::TestParamInfo<ScaledLineartCase>& i) { return std::string(i.param.name); });
