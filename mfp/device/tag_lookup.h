// Reading values of the device-information stream by tag number.
#ifndef KSMFP_TAG_LOOKUP_H
#define KSMFP_TAG_LOOKUP_H

#include <cstdint>
#include <vector>

#include "streams/ksmfp_tag_stream.h"

namespace ksmfp {

// Every element of a tag; false when the stream or the tag is missing.
bool loadList(const KSMFP_TagStream* s, std::uint32_t tag, std::vector<std::uint64_t>& out);
// The largest element of a tag; false when missing.
bool loadMax(const KSMFP_TagStream* s, std::uint32_t tag, std::uint64_t& out);
// Element 0 of a tag; false when missing.
bool loadFirst(const KSMFP_TagStream* s, std::uint32_t tag, std::uint64_t& out);
// Exactly `length` bytes of a text tag (zero-filled); false when missing.
bool loadText(const KSMFP_TagStream* s, std::uint32_t tag, void* dst, std::uint32_t length);

// The same, failing with 2999 when the tag is missing.
std::vector<std::uint64_t> requireList(const KSMFP_TagStream* s, std::uint32_t tag);
std::uint64_t requireMax(const KSMFP_TagStream* s, std::uint32_t tag);

}  // namespace ksmfp

#endif
