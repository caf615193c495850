/*
 * Steps through a descriptor set by each record's own length and collects endpoint numbers.
 * FindScannerEndpoints tracks whether the walk is inside the chosen interface and passes endpoint
 * records found there to TakeEndpoint, which sorts them by type and direction. A kind that is not
 * found stays 0.
 */
#include "netlink/usb_endpoint_walk.h"

namespace {

constexpr uint8_t kInterfaceDescriptor = 4;
constexpr uint8_t kEndpointDescriptor = 5;
constexpr uint8_t kPrinterClass = 7;
constexpr uint8_t kInterfaceLength = 9;
constexpr uint8_t kEndpointLength = 7;
constexpr uint8_t kTransferBulk = 2;
constexpr uint8_t kTransferInterrupt = 3;
constexpr uint8_t kDirectionIn = 0x80;

// Needs a record of at least 7 bytes, which the caller checks. Address 0x81 with type 2 gives
// bulkIn = 1, and 0x02 gives bulkOut = 2. A later endpoint of the same kind replaces the earlier
// one.
void TakeEndpoint(const uint8_t* d, NetLinkEndpoints* found)
{
    const uint8_t address = d[2];
    const uint8_t type = d[3] & 0x03;
    const uint8_t number = address & 0x0F;
    if (type == kTransferBulk) {
        if (address & kDirectionIn)
            found->bulkIn = number;
        else
            found->bulkOut = number;
    } else if (type == kTransferInterrupt && (address & kDirectionIn)) {
        found->interruptIn = number;
    }
}

}  // namespace

NetLinkEndpoints FindScannerEndpoints(const uint8_t* configuration, size_t length)
{
    NetLinkEndpoints found = {0, 0, 0};
    if (configuration == nullptr)
        return found;
    bool inScanner = false;
    size_t at = 0;
    // Descriptors: {bLength, bDescriptorType, ...}; a length below 2 would
    // never advance, so it ends the walk like the end of the data.
    while (at + 2 <= length) {
        const uint8_t size = configuration[at];
        const uint8_t type = configuration[at + 1];
        // `at` is below `length` here, so the subtraction cannot wrap, whereas a record running
        // past the end is caught.
        if (size < 2 || size > length - at)
            break;
        const uint8_t* d = configuration + at;
        if (type == kInterfaceDescriptor && size >= kInterfaceLength) {
            if (inScanner)
                break;  // the scanner interface ended
            inScanner = d[5] != kPrinterClass;
        } else if (type == kEndpointDescriptor && size >= kEndpointLength && inScanner) {
            TakeEndpoint(d, &found);
        }
        at += size;
    }
    return found;
}
