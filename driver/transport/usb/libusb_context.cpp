/*
 * Shares one libusb context by counting its holders under a mutex: the first hold creates it, the
 * last release destroys it, and each successful hold needs one release.
 */
#include "transport/usb/libusb_context.h"

#include <mutex>

#include "log/driver_log.h"

namespace {
std::mutex g_contextLock;
libusb_context* g_context = nullptr;
int g_attachCount = 0;
}  // namespace

libusb_context* LibUsbHoldContext()
{
    std::lock_guard<std::mutex> guard(g_contextLock);
    if (g_attachCount == 0) {
        // A failed init leaves the count at 0, so the next hold tries again and nothing needs
        // releasing.
        const int rc = libusb_init(&g_context);
        if (rc != LIBUSB_SUCCESS) {
            DbgPrintf(1, "libusb_init failed, error = %d", rc);
            g_context = nullptr;
            return nullptr;
        }
    }
    ++g_attachCount;
    return g_context;
}

void LibUsbReleaseContext()
{
    std::lock_guard<std::mutex> guard(g_contextLock);
    if (g_attachCount == 0)
        return;
    if (--g_attachCount == 0) {
        libusb_exit(g_context);
        g_context = nullptr;
    }
}

int LibUsbContextHolders()
{
    std::lock_guard<std::mutex> guard(g_contextLock);
    return g_attachCount;
}
