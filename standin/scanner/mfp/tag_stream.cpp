/*
 * Reads, edits and writes a sequence of tagged records. Each is stored as tag, data size and type,
 * four little-endian bytes apiece, followed by the data. parse() and bytes() convert between that
 * form and the record list, while the number functions change values in place, so the layout
 * sameLayout() compares stays as it was.
 */
#include "tag_stream.h"

#include <algorithm>

#include "le_bytes.h"

namespace emu::mfp {

size_t elementSize(uint32_t type) {
    // Types 102 to 111 share the width of the type 100 below: 103 maps to 3, two bytes. Unknown
    // types give 0, which the number functions treat as not numeric.
    const uint32_t base = (type >= 102 && type <= 111) ? type - 100 : type;
    switch (base) {
        case 2: case 6: return 1;
        case 3: case 7: return 2;
        case 4: case 8: case 11: return 4;
        case 5: case 9: case 10: case 12: return 8;
        default: return 0;
    }
}

std::optional<TagStream> TagStream::parse(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size == 0) return std::nullopt;
    TagStream stream;
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < kHeaderSize) return std::nullopt;
        TagRecord r;
        r.tag = getLe32(bytes + pos);
        const uint64_t dataSize = getLe32(bytes + pos + 4);
        r.type = getLe32(bytes + pos + 8);
        pos += kHeaderSize;
        // Comparing with the bytes left, rather than adding to pos, avoids overflow on a huge
        // size. One bad record rejects the whole stream.
        if (dataSize > size - pos) return std::nullopt;
        r.data.assign(bytes + pos, bytes + pos + dataSize);
        pos += dataSize;
        stream.add(std::move(r));
    }
    return stream;
}

TagRecord TagStream::text(uint32_t tag, const std::string& value, size_t size) {
    // Shorter text is padded with zeros and longer text is cut, so the record always has the given
    // size.
    TagRecord r{tag, tagtype::Text, std::vector<uint8_t>(size, 0)};
    std::copy_n(value.begin(), std::min(size, value.size()), r.data.begin());
    return r;
}

TagRecord TagStream::number(uint32_t tag, uint32_t type, uint64_t value) {
    TagRecord r{tag, type, std::vector<uint8_t>(elementSize(type), 0)};
    putLe(r.data.data(), value, r.data.size());
    return r;
}

TagRecord TagStream::list(uint32_t tag, uint32_t type, const std::vector<uint64_t>& values) {
    TagRecord r{tag, type, {}};
    for (uint64_t v : values) appendLe(r.data, v, elementSize(type));
    return r;
}

const TagRecord* TagStream::find(uint32_t tag) const {
    // The first record of a tag wins, as the host looks records up.
    for (const auto& r : records_)
        if (r.tag == tag) return &r;
    return nullptr;
}

TagRecord* TagStream::find(uint32_t tag) {
    return const_cast<TagRecord*>(static_cast<const TagStream*>(this)->find(tag));
}

std::optional<uint64_t> TagStream::numberOf(uint32_t tag) const {
    const TagRecord* r = find(tag);
    if (r == nullptr) return std::nullopt;
    const size_t width = elementSize(r->type);
    // Data shorter than its type's width is refused, which keeps the read inside the record; for a
    // list, the first element is returned.
    if (width == 0 || r->data.size() < width) return std::nullopt;
    return getLe(r->data.data(), width);
}

bool TagStream::setNumber(uint32_t tag, uint64_t value) {
    TagRecord* r = find(tag);
    if (r == nullptr) return false;
    const size_t width = elementSize(r->type);
    if (width == 0 || r->data.size() < width) return false;
    putLe(r->data.data(), value, width);
    return true;
}

// Order matters too: the same records in another sequence do not match. Values are not compared.
bool TagStream::sameLayout(const TagStream& other) const {
    if (records_.size() != other.records_.size()) return false;
    for (size_t i = 0; i < records_.size(); ++i) {
        const auto& a = records_[i];
        const auto& b = other.records_[i];
        if (a.tag != b.tag || a.type != b.type || a.data.size() != b.data.size()) return false;
    }
    return true;
}

std::vector<uint8_t> TagStream::bytes() const {
    std::vector<uint8_t> out;
    out.reserve(size());
    for (const auto& r : records_) {
        appendLe(out, r.tag, 4);
        appendLe(out, r.data.size(), 4);
        appendLe(out, r.type, 4);
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    return out;
}

uint64_t TagStream::size() const {
    uint64_t n = 0;
    for (const auto& r : records_) n += kHeaderSize + r.data.size();
    return n;
}

}  // namespace emu::mfp
