// With the driver log on, the host-image description is dumped from the
// caller's record for at most the record's own 36 bytes, whatever its Size
// field claims, and the refused version is logged.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "../foundation/drvlog_fixture.h"
#include "interface/driver_state.h"
#include "ks_build_settings.h"
#include "ksapi_interface.h"
#include "ksapi_peripherals.h"
#include "simulator.h"

namespace {

class HostImageLog : public DrvLogFixture {
protected:
    void SetUp() override
    {
        DrvLogFixture::SetUp();
        ASSERT_TRUE(emu::Simulator::preloadActive()) << "run under libumockdev-preload";
        sim = std::make_unique<emu::Simulator>();
        sim->addUsbDevice(emu::makeZod50(emu::zod::Zod50Options{}));
        Configure(1, false);
        ASSERT_EQ(KSInitializeDriver(KS_APPLICATION_ID), 0);
        ASSERT_EQ(KSInitializeDevice(KS_APPLICATION_ID, nullptr, &handle), 0);
    }
    void TearDown() override
    {
        KSTerminateDriver(KS_APPLICATION_ID);
        sim.reset();
        DrvLogFixture::TearDown();
    }

    // Lines between the description's first log line and the version refusal.
    int DumpLines() const
    {
        int n = 0;
        bool inside = false;
        for (const std::string& line : Lines(ReadFile(LogPath()))) {
            if (line.find("User Send Image Info") != std::string::npos)
                inside = true;
            else if (line.find("Not support version") != std::string::npos)
                inside = false;
            else if (inside && line.find(" : ") != std::string::npos)
                ++n;
        }
        return n;
    }

    std::unique_ptr<emu::Simulator> sim;
    DWORD handle = 0;
};

TEST_F(HostImageLog, DumpStaysInsideTheRecord)
{
    // Exactly the record's 36 bytes on the heap: reading beyond them is caught.
    std::unique_ptr<uint8_t[]> record(new uint8_t[sizeof(SENDIMAGEINFORMATION_VER200)]);
    SENDIMAGEINFORMATION_VER200 info = {};
    info.Version = 100;
    info.Size = 0xFFFF;
    std::memcpy(record.get(), &info, sizeof(info));
    EXPECT_EQ(KSSendImageInfo(KS_APPLICATION_ID, &handle, record.get()), -2005);
    KSTerminateDriver(KS_APPLICATION_ID);
    const std::string log = ReadFile(LogPath());
    EXPECT_NE(log.find("======= User Send Image Info version = 100 ======="), std::string::npos);
    EXPECT_NE(log.find("Not support version = 100"), std::string::npos);
    EXPECT_EQ(DumpLines(), 3) << "36 bytes: two full lines and one of four";
}

}  // namespace
