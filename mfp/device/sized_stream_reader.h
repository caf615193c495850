// Streams the device sends in two steps: a size query (Class 1, 8 bytes)
// and the stream itself (Class 0). The size comes from the device, so it is
// checked before anything is allocated for it.
#ifndef KSMFP_SIZED_STREAM_READER_H
#define KSMFP_SIZED_STREAM_READER_H

#include <cstdint>
#include <vector>

#include "protocol/ksmfp_driver.h"

namespace ksmfp {

// Largest stream the driver accepts: far above what a device describes
// itself or its non-volatile memory with.
constexpr std::uint64_t kMaxStreamBytes = 16u << 20;

using StreamRead = void (KSMFP_Driver::*)(std::uint8_t* data, std::uint16_t cls, std::uint64_t size);

std::vector<std::uint8_t> readSizedStream(KSMFP_Driver& driver, StreamRead read);

}  // namespace ksmfp

#endif
