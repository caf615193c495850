#include "usb/read_pause.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ksmfp {

namespace {

// How often a pause looks at the cancel: a cancel that may come from a
// signal handler can only set a flag, not wake a waiting thread.
constexpr auto kCancelLook = std::chrono::milliseconds(2);

}  // namespace

void pauseBeforeRead(unsigned ms, const std::atomic<std::uint8_t>* endsOn) {
    const auto length = std::chrono::milliseconds(ms);
    if (!endsOn) {
        std::this_thread::sleep_for(length);
        return;
    }
    const auto end = std::chrono::steady_clock::now() + length;
    for (;;) {
        if (endsOn->load() != 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kCancelLook));
    }
}

}  // namespace ksmfp
