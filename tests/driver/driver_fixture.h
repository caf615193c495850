// Runs the driver's interface against scanners of the fake transport.
#ifndef KS_TEST_DRIVER_FIXTURE_H
#define KS_TEST_DRIVER_FIXTURE_H

#include <gtest/gtest.h>

#include "fake_scanner.h"
#include "interface/driver_state.h"
#include "interface/first_open.h"
#include "ks_build_settings.h"
#include "ksapi_interface.h"
#include "registry/scanner_manager.h"

// The bus and the transport table outlive a single test, so they are set before and cleared after
// each one.
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeBus::Instance().Clear();
        SetTransportTable(FakeBus::Table());
        SetFirstOpenClock(nullptr);
    }
    void TearDown() override
    {
        // Comes first, while the fake transport and its scanners are still there for the driver to
        // close.
        KSTerminateDriver(KS_APPLICATION_ID);
        SetTransportTable(nullptr);
        FakeBus::Instance().Clear();
    }
    // Gives access to the driver's own record, through which tests change or exchange the scanner
    // object.
    CScannerManagerScannerItem* Record(DWORD handle) { return FindDeviceRecord(&handle); }
};

#endif
