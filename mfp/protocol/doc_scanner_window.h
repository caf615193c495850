// The 84-byte window block of the block-command variant: an 8-byte header
// and the window descriptor, big-endian, positions in 1/1200 inch.
#ifndef KSMFP_DOC_SCANNER_WINDOW_H
#define KSMFP_DOC_SCANNER_WINDOW_H

#include <array>
#include <cstdint>

#include "protocol/ksmfp_packets.h"

namespace ksmfp {

constexpr std::size_t kDocWindowBlockSize = 84;

// The bytes per line the device sends for this window.
std::uint64_t docScannerBytesPerLine(const KSMFP_ScanWindow& w);
std::array<std::uint8_t, kDocWindowBlockSize> buildDocScannerWindow(const KSMFP_ScanWindow& w);

}  // namespace ksmfp

#endif
