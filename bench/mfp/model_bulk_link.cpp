/*
 * Hands the driver's bulk transfers directly to the device model and turns its results into 0 or
 * an error code.
 */
#include "model_bulk_link.h"

namespace {
constexpr int kIoError = -1;       // LIBUSB_ERROR_IO
constexpr int kPendingRetries = 1000;
}  // namespace

int ModelBulkLink::transfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred, unsigned) {
    *transferred = 0;
    for (int i = 0; i < kPendingRetries; ++i) {
        emu::XferResult r = (endpoint & 0x80) ? m_model.bulkIn(endpoint, data, static_cast<std::size_t>(length))
                                              : m_model.bulkOut(endpoint, data, static_cast<std::size_t>(length));
        // Pending is asked again at once, without sleeping; after 1000 such answers the call fails
        // with *transferred still 0.
        if (r.status == emu::XferStatus::Pending) continue;
        if (r.status != emu::XferStatus::Done) return kIoError;
        *transferred = static_cast<int>(r.length);
        return 0;
    }
    return kIoError;
}
