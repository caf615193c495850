/*
 * Exercises TagStream from both ends: byte buffers built by hand go into parse(), and streams
 * built record by record are read back through numberOf(), bytes() and sameLayout(). A record is a
 * 12-byte header of three little-endian words (tag, size, type) followed by its data. The tests
 * work from that layout when they place bytes and add up lengths.
 */
#include <gtest/gtest.h>

#include "tag_stream.h"

using emu::mfp::TagStream;
namespace tagtype = emu::mfp::tagtype;

namespace {

std::vector<uint8_t> header(uint32_t tag, uint32_t size, uint32_t type) {
    std::vector<uint8_t> h;
    for (uint32_t v : {tag, size, type})
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return h;
}

}  // namespace

TEST(TagStream, ParseAcceptsOnlyRecordsThatEndAtTheEnd) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool valid;
        size_t records;
    };
    // 12 bytes: 05 00 00 00 and then eight zeros. A size of 0 is legal, so the record ends with
    // its header.
    auto oneEmpty = header(5, 0, 0);
    auto thirteen = oneEmpty;
    thirteen.push_back(0);
    // The header announces 4 data bytes but only 3 follow, 15 bytes where 16 are needed.
    auto overrun = header(7, 4, 4);
    overrun.insert(overrun.end(), {1, 2, 3});
    // 12 + 2 and 12 + 1 bytes, 27 in all. The second header starts at offset 14, so records follow
    // each other without alignment padding.
    auto two = header(1, 2, 3);
    two.insert(two.end(), {0x34, 0x12});
    auto second = header(9, 1, 2);
    second.push_back(7);
    two.insert(two.end(), second.begin(), second.end());
    const Case cases[] = {
        {"empty", {}, false, 0},
        {"one record without data", oneEmpty, true, 1},
        {"one byte left after a record", thirteen, false, 0},
        {"data past the end", overrun, false, 0},
        {"two records", two, true, 2},
        {"short header", {1, 0, 0, 0, 0}, false, 0},
    };
    for (const auto& c : cases) {
        auto s = TagStream::parse(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(s.has_value(), c.valid) << c.name;
        if (s) {
            EXPECT_EQ(s->records().size(), c.records) << c.name;
            EXPECT_EQ(s->bytes(), c.bytes) << c.name;
        }
    }
}

TEST(TagStream, NumbersKeepTheRecordWidth) {
    TagStream s;
    s.add(TagStream::number(1, tagtype::Word, 0x1234));
    s.add(TagStream::number(2, tagtype::Dword, 900));
    s.add(TagStream::number(1, tagtype::Byte, 9));  // duplicate: the first wins
    // Tag 1 was first added as a Word, so only the low 16 bits, 0x5678, are kept.
    ASSERT_TRUE(s.setNumber(1, 0x12345678));
    EXPECT_EQ(s.numberOf(1), 0x5678u);
    EXPECT_EQ(s.numberOf(2), 900u);
    EXPECT_FALSE(s.numberOf(3).has_value());
    EXPECT_FALSE(s.setNumber(3, 1));
    const auto b = s.bytes();
    // Three headers and 2 + 4 + 1 data bytes make 43: the duplicate is still written out although
    // lookups pass over it.
    ASSERT_EQ(b.size(), 3 * 12 + 2 + 4 + 1u);
    EXPECT_EQ(b[12], 0x78);
    EXPECT_EQ(b[13], 0x56);
}

TEST(TagStream, SameLayoutComparesTagsTypesAndSizes) {
    TagStream a;
    a.add(TagStream::text(0x10001, "SN1", 24));
    a.add(TagStream::number(0x10004, tagtype::Dword, 1));
    TagStream sameValuesDiffer = a;
    sameValuesDiffer.setNumber(0x10004, 77);
    TagStream otherType;
    otherType.add(TagStream::text(0x10001, "SN1", 24));
    otherType.add(TagStream::number(0x10004, tagtype::Word, 1));
    // Same text in a field one byte shorter, so only the record size differs.
    TagStream shorterText;
    shorterText.add(TagStream::text(0x10001, "SN1", 23));
    shorterText.add(TagStream::number(0x10004, tagtype::Dword, 1));
    TagStream missing;
    missing.add(TagStream::text(0x10001, "SN1", 24));
    EXPECT_TRUE(a.sameLayout(sameValuesDiffer));
    EXPECT_FALSE(a.sameLayout(otherType));
    EXPECT_FALSE(a.sameLayout(shorterText));
    EXPECT_FALSE(a.sameLayout(missing));
}
