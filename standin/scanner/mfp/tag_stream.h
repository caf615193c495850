// A tag stream as the device keeps it: typed records laid back to back, each
// a 12-byte header (tag, data size, data type) and its data. The device
// describes itself and keeps its non-volatile memory in this form.
#ifndef KS_EMU_MFP_TAG_STREAM_H
#define KS_EMU_MFP_TAG_STREAM_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emu::mfp {

// Data type codes the device uses.
namespace tagtype {
constexpr uint32_t Text = 1;
constexpr uint32_t Byte = 2;
constexpr uint32_t Word = 3;
constexpr uint32_t Dword = 4;
constexpr uint32_t SignedWord = 7;
constexpr uint32_t ByteArray = 102;
constexpr uint32_t WordArray = 103;
}  // namespace tagtype

struct TagRecord {
    uint32_t tag = 0;
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

class TagStream {
public:
    static constexpr size_t kHeaderSize = 12;

    // Nothing when the bytes are not a whole number of records that end
    // exactly at the end, or when there are none.
    static std::optional<TagStream> parse(const uint8_t* bytes, size_t size);

    static TagRecord text(uint32_t tag, const std::string& value, size_t size);
    static TagRecord number(uint32_t tag, uint32_t type, uint64_t value);
    static TagRecord list(uint32_t tag, uint32_t type, const std::vector<uint64_t>& values);

    void add(TagRecord record) { records_.push_back(std::move(record)); }
    const std::vector<TagRecord>& records() const { return records_; }
    const TagRecord* find(uint32_t tag) const;
    TagRecord* find(uint32_t tag);

    // Element 0 of a numeric record, zero-extended; nothing when absent.
    std::optional<uint64_t> numberOf(uint32_t tag) const;
    // Stores into element 0 with the record's own width; false when absent.
    bool setNumber(uint32_t tag, uint64_t value);

    // Same tags, types and sizes in the same order: what a host that edits
    // the stream in place sends back.
    bool sameLayout(const TagStream& other) const;

    std::vector<uint8_t> bytes() const;
    uint64_t size() const;

private:
    std::vector<TagRecord> records_;
};

// Bytes per element of a numeric type code, 0 for types without one.
size_t elementSize(uint32_t type);

}  // namespace emu::mfp

#endif
