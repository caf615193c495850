// One bulk transfer on an endpoint of the claimed interface. The connection
// is built on this so that the transfer rules above it (short reads,
// zero-length packets) run the same against libusb and against a scripted
// device in the tests.
#ifndef KSMFP_BULK_LINK_H
#define KSMFP_BULK_LINK_H

#include <cstdint>

namespace ksmfp {

class BulkLink {
public:
    virtual ~BulkLink() = default;
    // libusb_bulk_transfer's contract: 0 or a negative libusb error code, and
    // the bytes moved in `transferred`.
    virtual int transfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred,
                         unsigned timeoutMs) = 0;
};

// Transfers on the process-wide device handle opened by the device search.
class LibusbBulkLink : public BulkLink {
public:
    int transfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred,
                 unsigned timeoutMs) override;
};

}  // namespace ksmfp

#endif
