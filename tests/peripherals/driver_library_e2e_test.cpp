// The driver library as the backend loads it: the accessory names are
// exported, and the imprinter is wired into the first open without any
// call from outside (an emulated ZOD50 with an imprinter over USB).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>

#include "ks_build_settings.h"
#include "ksapi_peripherals.h"
#include "simulator.h"

namespace {

// Loads the built driver library at run time and calls it only through names looked up in it,
// against an emulated scanner on USB. One test checks that the accessory names can be found; the
// other opens a device with an imprinter and asks for its ability record. These function types
// have to match the library's signatures, because a looked-up address carries no type to check.
typedef long (*InitDriver)(DWORD);
typedef long (*InitDevice)(DWORD, char*, DWORD*);
typedef long (*DeviceCall)(DWORD, DWORD*);
typedef long (*RecordCall)(DWORD, DWORD*, void**);
typedef long (*MemFree)(DWORD, void*);

const char* const kAccessoryNames[] = {
    "KSReadPushButton", "KSSendRawDataControl", "KSShadingCalibration", "KSReadFlashRAMInfo",
    "KSReadFlashRAMData", "KSReadUltraSonicRawData", "KSSendImageInfo", "KSStartSend",
    "KSSendImageData", "KSStopSend", "KSStartRead", "KSStopRead",
    "KSGetImprinterAbility", "KSSetImprinterParameter",
};

class DriverLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(emu::Simulator::preloadActive()) << "run under libumockdev-preload";
        sim = std::make_unique<emu::Simulator>();
        // RTLD_NOW resolves the library's functions at once, so a missing one fails here and not
        // in the middle of a test. RTLD_LOCAL keeps its symbols from serving other libraries
        // loaded later.
        library = dlopen(KS_TEST_DRIVER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
    }
    // Also runs after a failed SetUp, when library can still be null.
    void TearDown() override
    {
        if (library != nullptr)
            dlclose(library);
        sim.reset();
    }
    template <typename F>
    F Name(const char* name)
    {
        return reinterpret_cast<F>(dlsym(library, name));
    }

    std::unique_ptr<emu::Simulator> sim;
    void* library = nullptr;
};

TEST_F(DriverLibrary, ExportsTheAccessoryCalls)
{
    for (const char* name : kAccessoryNames)
        EXPECT_NE(dlsym(library, name), nullptr) << name;
}

TEST_F(DriverLibrary, ImprinterIsProbedAtTheFirstOpen)
{
    emu::zod::Zod50Options o;
    o.imprinter = true;
    auto model = emu::makeZod50(o);
    // Taken before the move below empties model; the violations are read through it at the end.
    emu::zod::ScannerDevice& device = model->device();
    sim->addUsbDevice(std::move(model));
    auto init = Name<InitDriver>("KSInitializeDriver");
    auto open = Name<InitDevice>("KSInitializeDevice");
    auto ability = Name<RecordCall>("KSGetImprinterAbility");
    auto memFree = Name<MemFree>("KSMemFree");
    auto terminateDevice = Name<DeviceCall>("KSTerminateDevice");
    auto terminate = Name<InitDriver>("KSTerminateDriver");
    // A lookup that fails gives null, and calling it would crash the test.
    ASSERT_TRUE(init && open && ability && memFree && terminateDevice && terminate);
    ASSERT_EQ(init(KS_APPLICATION_ID), 0);
    DWORD handle = 0;
    ASSERT_EQ(open(KS_APPLICATION_ID, nullptr, &handle), 0);
    void* record = nullptr;
    // No registration call comes before this, so success shows that the library set up the
    // imprinter by itself.
    ASSERT_EQ(ability(KS_APPLICATION_ID, &handle, &record), 0) << "no imprinter object after the first open";
    EXPECT_EQ(static_cast<ImprinterAbility*>(record)->Size, 121);
    // The record was handed out by the library, so it goes back through the library's own release
    // call while the driver is still running.
    EXPECT_EQ(memFree(KS_APPLICATION_ID, record), 0);
    EXPECT_EQ(terminateDevice(KS_APPLICATION_ID, &handle), 0);
    EXPECT_EQ(terminate(KS_APPLICATION_ID), 0);
    EXPECT_TRUE(device.violations().empty());
}

}  // namespace
