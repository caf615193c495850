/*
 * Resolves a tag number to an index in a device information stream and copies the tag's elements
 * out as 64-bit values or text. The load functions return false and leave the output untouched
 * when the stream or tag is missing. The require functions call them and throw in that case, so
 * their callers need no check.
 */
#include "device/tag_lookup.h"

#include <cstdio>

#include "base/ksmfp_codes.h"
#include "base/ksmfp_error.h"

namespace ksmfp {

namespace {

// Must not return, or requireList and requireMax would carry on with an empty list or 0.
[[noreturn]] void missingTag(std::uint32_t tag) {
    char text[96];
    std::snprintf(text, sizeof text, "at CKG10::GetInternalAbility()\ndevice information tag %u missing", tag);
    KSMFP_THROW(kUnknownError, text);
}

}  // namespace

bool loadList(const KSMFP_TagStream* s, std::uint32_t tag, std::vector<std::uint64_t>& out) {
    std::uint32_t n = 0;
    if (!s || !s->searchbyTagIndex(tag, &n)) return false;
    out.assign(s->getElementCount(n), 0);
    // Cuts the list to the number LoadQWORDs returns: with 4 elements counted and 3 loaded, the
    // trailing zero is dropped.
    out.resize(s->LoadQWORDs(out.data(), n, out.size()));
    return true;
}

bool loadMax(const KSMFP_TagStream* s, std::uint32_t tag, std::uint64_t& out) {
    std::uint32_t n = 0;
    if (!s || !s->searchbyTagIndex(tag, &n)) return false;
    s->LoadQWORD_Max(&out, n);
    return true;
}

bool loadFirst(const KSMFP_TagStream* s, std::uint32_t tag, std::uint64_t& out) {
    std::uint32_t n = 0;
    if (!s || !s->searchbyTagIndex(tag, &n)) return false;
    s->LoadQWORD(&out, n, 0);
    return true;
}

bool loadText(const KSMFP_TagStream* s, std::uint32_t tag, void* dst, std::uint32_t length) {
    std::uint32_t n = 0;
    if (!s || !s->searchbyTagIndex(tag, &n)) return false;
    s->Loadnchars(static_cast<char*>(dst), n, length);
    return true;
}

std::vector<std::uint64_t> requireList(const KSMFP_TagStream* s, std::uint32_t tag) {
    std::vector<std::uint64_t> out;
    if (!loadList(s, tag, out)) missingTag(tag);
    return out;
}

std::uint64_t requireMax(const KSMFP_TagStream* s, std::uint32_t tag) {
    std::uint64_t v = 0;
    if (!loadMax(s, tag, v)) missingTag(tag);
    return v;
}

}  // namespace ksmfp
