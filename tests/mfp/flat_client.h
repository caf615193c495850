// A small client of the flat interface: loads the built driver library and
// calls its exports by name, as the backend does, against the emulated
// multifunction device plugged into the simulator.
#ifndef KSMFP_TEST_FLAT_CLIENT_H
#define KSMFP_TEST_FLAT_CLIENT_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flat_interface.h"
#include "mfp_models.h"
#include "mfp_usb_model.h"
#include "simulator.h"

namespace ksmfp::test {

// Base fixture for tests that call the built library by export name. SetUp() loads the library,
// plug() adds an emulated device, and open() starts the driver and then the scanner. TearDown()
// ends the driver before unloading it, then fails the test if the device model recorded
// violations, so plug() must come before open().
class FlatClientTest : public ::testing::Test {
protected:
    void plug(const emu::ModelOptions& options = {}) {
        auto model = emu::makeMfpModel(options);
        // The simulator takes over the model below, so the pointer for later checks is taken
        // first.
        model_ = dynamic_cast<emu::mfp::MfpUsbModel*>(model.get());
        sim_.addUsbDevice(std::move(model));
    }
    void SetUp() override {
        ASSERT_TRUE(emu::Simulator::preloadActive()) << "run under libumockdev-preload";
        lib_ = dlopen(KSMFP_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
    }
    void TearDown() override {
        // TearDown() also runs after a failed SetUp(), when there may be no library to call.
        if (lib_) {
            call<decltype(TerminateDriver)>("TerminateDriver")();
            dlclose(lib_);
        }
        if (model_) {
            std::vector<std::string> v = model_->violations();
            EXPECT_TRUE(v.empty()) << (v.empty() ? "" : v.front());
        }
    }
    template <typename F>
    F* call(const char* name) {
        auto* f = reinterpret_cast<F*>(dlsym(lib_, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    long lastStatus() {
        long code = -1;
        call<decltype(GetLastStatusCode)>("GetLastStatusCode")(nullptr, &code);
        return code;
    }
    bool open() {
        // The scanner is not started if the driver start fails.
        return call<decltype(InitializeDriver)>("InitializeDriver")() &&
               call<decltype(InitializeScanner)>("InitializeScanner")();
    }

    emu::Simulator sim_;
    emu::mfp::MfpUsbModel* model_ = nullptr;
    void* lib_ = nullptr;
};

}  // namespace ksmfp::test

#endif
