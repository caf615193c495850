/*
 * Fetches a stream with one driver method called twice, for the length and then the data, and
 * checks the length in between.
 */
#include "device/sized_stream_reader.h"

#include "base/ksmfp_codes.h"
#include "base/ksmfp_error.h"
#include "base/little_endian.h"
#include "os/debug.h"

namespace ksmfp {

std::vector<std::uint8_t> readSizedStream(KSMFP_Driver& driver, StreamRead read) {
    // Zeroed first: a device that grants no data leaves the size at 0.
    std::uint8_t sizeBytes[8] = {0};
    (driver.*read)(sizeBytes, 1, sizeof sizeBytes);
    std::uint64_t size = getLE<std::uint64_t>(sizeBytes);
    // Exactly 16777216 bytes still pass; 0 and anything larger are turned away before the
    // allocation.
    if (size == 0 || size > kMaxStreamBytes) {
        KSMFP_LOG("  stream size %llu from the device refused", static_cast<unsigned long long>(size));
        KSMFP_THROW(kUnknownError, "at readSizedStream()\nqwStreamSize==0 || qwStreamSize>MAX_STREAM_SIZE");
    }
    std::vector<std::uint8_t> bytes(size, 0);
    (driver.*read)(bytes.data(), 0, size);
    return bytes;
}

}  // namespace ksmfp
