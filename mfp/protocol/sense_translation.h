// The sense data of the block-command variant of the device turned into the
// driver's byte error codes.
#ifndef KSMFP_SENSE_TRANSLATION_H
#define KSMFP_SENSE_TRANSLATION_H

#include <cstdint>

namespace ksmfp {

constexpr std::uint32_t kSenseSize = 24;
constexpr std::uint32_t kSenseEndOfPage = 184;

// 0 when the sense data carry no error of their own.
std::uint32_t TranslateSenseData(const std::uint8_t sense[kSenseSize]);

}  // namespace ksmfp

#endif
