// Bytes from a network peer through everything that reads them: the
// greeting, a reply header and a configuration descriptor set.
#include <cstddef>
#include <cstdint>

#include "netlink/netlink_greeting.h"
#include "netlink/netlink_reply_check.h"
#include "netlink/usb_endpoint_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckNetLinkGreeting(reinterpret_cast<const char*>(data), size, 0x3F10, 0x0150, "ZOD50EMU0001");
    if (size >= USBIP_HEADER_SIZE) {
        usbip_header reply;
        CheckReplyHeader(data, 1, 3, false, &reply);
        CheckReplyHeader(data, 1, 12, true, &reply);
    }
    const NetLinkEndpoints e = FindScannerEndpoints(data, size);
    if (e.bulkIn > 15 || e.bulkOut > 15 || e.interruptIn > 15)
        __builtin_trap();
    return 0;
}
