// The USB front's loop thread ends with its front, however soon that is.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "simulator.h"

namespace {

TEST(SimUsbFrontLifetime, AFrontMadeAndDroppedAtOnceStillEnds) {
    if (!emu::Simulator::preloadActive()) GTEST_SKIP() << "needs LD_PRELOAD=libumockdev-preload.so.0";
    // A quit that reached the loop before it ran used to be lost, and the
    // destructor then waited for the thread for ever.
    auto done = std::async(std::launch::async, [] {
        for (int i = 0; i < 200; ++i) emu::Simulator sim;
    });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // The future's own destructor would wait for the hung thread too.
        std::fprintf(stderr, "a USB front never ended\n");
        std::abort();
    }
}

}  // namespace
