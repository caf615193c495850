// Tag streams: validity, lookup, typed loads and saves, texts; the data
// types and the bit stream.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

#include "base/ksmfp_error.h"
#include "streams/ksmfp_bit_stream.h"
#include "streams/ksmfp_data_type.h"
#include "streams/ksmfp_tag_stream.h"
#include "tag_stream_builder.h"

using ksmfp::test::TagStreamBuilder;

namespace {

// Gives the status code of the driver's error, or 0 when nothing was thrown. Other exception types
// pass through and fail the test. The text is written only on an error, so a caller can check both
// the code and the message.
std::uint32_t failure(const std::function<void()>& f, std::string* text = nullptr) {
    try {
        f();
    } catch (const KSMFP_Error& e) {
        if (text) *text = e.description();
        return e.getErrorStatusCode();
    }
    return 0;
}

// The tests pass a temporary builder, which is gone by the time the stream is used, so the stream
// must not depend on the builder's bytes.
KSMFP_TagStream streamOf(const TagStreamBuilder& b) { return KSMFP_TagStream(b.bytes().data(), b.bytes().size()); }

// Reads element m of record n, both counted from 0. An error is left to the caller, which wraps
// the call in failure() where one is expected.
std::uint64_t load(const KSMFP_TagStream& s, std::uint32_t n, std::uint32_t m = 0) {
    std::uint64_t v = 0;
    s.LoadQWORD(&v, n, m);
    return v;
}

}  // namespace

TEST(TagStream, ValidAndInvalidShapes) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool valid;
        std::uint32_t records;
    };
    // A bare header with size 0 is the smallest valid stream: 12 bytes. One byte more can't hold
    // another header, so the thirteen-byte stream is refused.
    std::vector<std::uint8_t> empty12 = TagStreamBuilder().raw(5, 4, {}).bytes();
    std::vector<std::uint8_t> thirteen = empty12;
    thirteen.push_back(0);
    std::vector<std::uint8_t> overlong = TagStreamBuilder().raw(5, 4, {1, 2, 3, 4}).bytes();
    // Offset 4 is the low byte of the size field, after the 4-byte tag.
    overlong[4] = 5;  // declares one byte more than there is
    // In 32 bits, 12 + 0xFFFFFFFF comes out as 11, which would seem to fit the 12 bytes present.
    std::vector<std::uint8_t> huge = empty12;
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;  // a size that would wrap a 32-bit sum
    std::vector<std::uint8_t> two = TagStreamBuilder().values(1, 4, 4, {7}).text(2, "ab", 3).bytes();
    const Case cases[] = {
        {"one empty record", empty12, true, 1},
        {"trailing byte", thirteen, false, 0},
        {"data past the end", overlong, false, 0},
        {"huge size", huge, false, 0},
        {"two records", two, true, 2},
        {"short header", std::vector<std::uint8_t>(11, 0), false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t count = 0;
        // The stream is built inside the lambda because the constructor does the checking. When it
        // throws, count keeps its 0.
        std::uint32_t code = failure([&] { count = KSMFP_TagStream(c.bytes.data(), c.bytes.size()).getTagNumber(); });
        EXPECT_EQ(code == 0, c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(count, c.records) << c.name;
        } else {
            EXPECT_EQ(code, 2999u) << c.name;
        }
    }
    // A null pointer with a size and a valid pointer without one are both refused.
    EXPECT_EQ(failure([] { KSMFP_TagStream(nullptr, 4); }), 2999u);
    std::uint8_t b = 0;
    EXPECT_EQ(failure([&] { KSMFP_TagStream(&b, 0); }), 2999u);
}

// A record of size 0 is counted as a record, yet reading its element 0 is an error. The maximum
// over no elements is 0 and does overwrite the 99.
TEST(TagStream, EmptyRecordHasNoElement) {
    KSMFP_TagStream s = streamOf(TagStreamBuilder().raw(5, 4, {}));
    std::string text;
    EXPECT_EQ(failure([&] { load(s, 0); }, &text), 2999u);
    // Ties the test to the wording of the failed condition, so rewording that check in the stream
    // breaks this line.
    EXPECT_NE(text.find("m>=(m_TagHeader[n]->DataSize"), std::string::npos);
    std::uint64_t max = 99;
    s.LoadQWORD_Max(&max, 0);
    EXPECT_EQ(max, 0u);
}

// Records are numbered in stream order, so tag 7 is found at 1 and not at 2. A miss leaves the
// caller's number untouched, which the 42 shows.
TEST(TagStream, SearchFindsTheFirstOfTwoEqualTags) {
    KSMFP_TagStream s = streamOf(TagStreamBuilder().values(9, 2, 1, {1}).values(7, 2, 1, {2}).values(7, 2, 1, {3}));
    std::uint32_t n = 99;
    ASSERT_TRUE(s.searchbyTagIndex(7, &n));
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(load(s, n), 2u);
    n = 42;
    EXPECT_FALSE(s.searchbyTagIndex(8, &n));
    EXPECT_EQ(n, 42u);
}

// Records are numbered from 0, so tag 1 is record 0. Signed integers are sign-extended to 64 bits:
// 0xFFFF of type 7 is -1 and loads as the largest value. Ratios and floating-point values lose
// their fraction (7 / 2 gives 3, 7.9 gives 7). Negative ones and NaN give 0, and 1e30 stops at the
// largest value, since converting such numbers directly is undefined in C++.
TEST(TagStream, LoadsConvertByType) {
    float f = 7.9f, neg = -3.0f, nan = std::numeric_limits<float>::quiet_NaN();
    double d = 1e30;
    auto bytesOf = [](const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        return std::vector<std::uint8_t>(b, b + n);
    };
    KSMFP_TagStream s = streamOf(TagStreamBuilder()
                                     .values(1, 6, 1, {0xFF})
                                     .values(2, 7, 2, {0xFFFF})
                                     .values(3, 8, 4, {0x80000000})
                                     .values(4, 10, 4, {7, 2})
                                     .values(5, 10, 4, {7, 0})
                                     .values(6, 10, 4, {0xFFFFFFF9, 1})
                                     .raw(7, 11, bytesOf(&f, 4))
                                     .raw(8, 11, bytesOf(&neg, 4))
                                     .raw(9, 11, bytesOf(&nan, 4))
                                     .raw(10, 12, bytesOf(&d, 8))
                                     .values(11, 4, 1, {1, 2, 3, 4, 5, 6})
                                     .values(12, 103, 2, {300, 600, 150})
                                     .values(13, 304, 4, {300, 600})
                                     .values(14, 9, 8, {0x8000000000000001ull}));
    EXPECT_EQ(load(s, 0), 255u);
    EXPECT_EQ(load(s, 1), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(load(s, 2), 0xFFFFFFFF80000000ull);
    EXPECT_EQ(load(s, 3), 3u);
    EXPECT_EQ(load(s, 4), 0u);  // zero denominator
    EXPECT_EQ(load(s, 5), 0u);  // negative ratio
    EXPECT_EQ(load(s, 6), 7u);
    EXPECT_EQ(load(s, 7), 0u);
    EXPECT_EQ(load(s, 8), 0u);
    EXPECT_EQ(load(s, 9), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(s.getElementCount(10), 1u);  // DWORD record of 6 bytes: one element
    // The two bytes left over after the first DWORD are not an element.
    EXPECT_EQ(failure([&] { load(s, 10, 1); }), 2999u);
    std::uint64_t max = 0;
    s.LoadQWORD_Max(&max, 11);
    EXPECT_EQ(max, 600u);
    s.LoadQWORD_Max(&max, 12);
    EXPECT_EQ(max, 600u);
    EXPECT_EQ(load(s, 13), 0x8000000000000001ull);
    // There are 14 records, so 14 is the first number past the end.
    EXPECT_EQ(failure([&] { load(s, 14); }), 2999u);
}

// A save keeps the record's type and size and converts the value to fit. A ratio gets denominator
// 1, so 5 reads back as 5 and not as 5 / 2. A 2-byte record keeps the low 16 bits, 0x2345 of
// 0x12345, and -2 survives in a signed one through sign extension on loading.
TEST(TagStream, SavesConvertByTypeInPlace) {
    KSMFP_TagStream s = streamOf(
        TagStreamBuilder().values(1, 10, 4, {7, 2}).values(2, 3, 2, {0}).values(3, 7, 2, {0}).values(4, 11, 4, {0}));
    std::uint64_t v = 5;
    s.SaveQWORD(&v, 0, 0);
    EXPECT_EQ(load(s, 0), 5u);
    // Skips the first 12-byte header; the numerator takes four bytes, so index 4 is the
    // denominator's low byte.
    const std::uint8_t* r0 = s.bytes().data() + 12;
    EXPECT_EQ(r0[4], 1);  // denominator 1
    v = 0x12345;
    s.SaveQWORD(&v, 1, 0);
    EXPECT_EQ(load(s, 1), 0x2345u);
    v = static_cast<std::uint64_t>(-2);
    s.SaveQWORD(&v, 2, 0);
    EXPECT_EQ(load(s, 2), static_cast<std::uint64_t>(-2));
    v = 42;
    s.SaveQWORD(&v, 3, 0);
    EXPECT_EQ(load(s, 3), 42u);
    std::vector<std::uint8_t> copy(s.getTagStreamSize());
    s.getTagStream(copy.data());
    EXPECT_EQ(copy, s.bytes());
    // Parsing the copy again shows that the saves left the headers valid.
    KSMFP_TagStream again(copy.data(), copy.size());
    EXPECT_EQ(load(again, 1), 0x2345u);
}

// The stream has one record, so 1 is already out of range. The message has to name the operation
// that failed. The buffer c is not filled beforehand, so the record number must be checked before
// any text is read from it.
TEST(TagStream, PositionChecksNameTheOperation) {
    KSMFP_TagStream s = streamOf(TagStreamBuilder().values(1, 4, 4, {1}));
    std::string text;
    std::uint64_t v = 0;
    char c[4];
    EXPECT_EQ(failure([&] { s.SaveQWORD(&v, 1, 0); }, &text), 2999u);
    EXPECT_NE(text.find("SaveQWORD"), std::string::npos);
    EXPECT_EQ(failure([&] { s.ZeroData(3); }), 2999u);
    EXPECT_EQ(failure([&] { s.Loadnchars(c, 1, 4); }), 2999u);
    EXPECT_EQ(failure([&] { s.Savenchars(c, 1, 4); }), 2999u);
    EXPECT_EQ(failure([&] { s.LoadQWORDs(nullptr, 0, 4); }), 2999u);
    EXPECT_EQ(load(s, 0), 1u);  // a failed call leaves the stream as it was
}

// The count passed in is the room in the destination, and the result is how many values were
// written: 3 of 5 here. Saving two values clears the others, leaving 1, 2, 0, 0, 0.
TEST(TagStream, ListLoadsStopAtTheDestination) {
    KSMFP_TagStream s = streamOf(TagStreamBuilder().values(7, 103, 2, {100, 200, 300, 400, 500}));
    std::uint64_t out[3] = {0, 0, 0};
    EXPECT_EQ(s.LoadQWORDs(out, 0, 3), 3u);
    EXPECT_EQ(out[2], 300u);
    std::uint64_t in[2] = {1, 2};
    s.SavenQWORDs(in, 0, 2);  // fewer values: the rest becomes 0
    std::uint64_t all[5];
    EXPECT_EQ(s.LoadQWORDs(all, 0, 5), 5u);
    EXPECT_EQ(all[1], 2u);
    EXPECT_EQ(all[4], 0u);
}

// A text longer than its record is cut to leave a closing zero: ten digits in 8 bytes keep seven.
// A text of exactly 8 fills the record and has no terminator, so readers can't count on one.
// Loadnchars zero-fills up to the length asked for, while Loadchars copies three bytes and leaves
// the fourth, still Z, alone.
TEST(TagStream, TextsKeepTheirBounds) {
    KSMFP_TagStream s = streamOf(TagStreamBuilder().text(1, "ABCDEFGH", 8).text(2, "xy", 2));
    s.Savenchars("abc", 0, 3);
    EXPECT_EQ(std::memcmp(s.bytes().data() + 12, "abc\0\0\0\0\0", 8), 0);
    s.Savenchars("0123456789", 0, 10);
    EXPECT_EQ(std::memcmp(s.bytes().data() + 12, "0123456\0", 8), 0);
    char dst[6];
    std::memset(dst, 'Z', sizeof dst);
    s.Loadnchars(dst, 1, 6);  // record shorter than asked: zero-filled
    EXPECT_EQ(std::memcmp(dst, "xy\0\0\0\0", 6), 0);
    char small[4];
    std::memset(small, 'Z', sizeof small);
    s.Loadchars(small, 0, 3);
    EXPECT_EQ(std::memcmp(small, "012Z", 4), 0);
    s.Savenchars("abcdefgh", 0, 8);  // exactly the record: nothing is cut
    EXPECT_EQ(std::memcmp(s.bytes().data() + 12, "abcdefgh", 8), 0);
    s.ZeroAllData();
    EXPECT_EQ(s.bytes()[12], 0);
}

// Adding 100 or 300 to a code keeps the element size: 2, 102 and 302 are all 1 byte. Not every sum
// is valid, though: 12 has a size, but 112 throws, and so does 306. Type 10 takes 8 bytes, being
// two 4-byte halves.
TEST(DataType, SizesAndValidity) {
    const struct {
        std::uint32_t code;
        std::uint32_t size;  // 0: throws
    } cases[] = {{0, 0},  {1, 0},  {2, 1},   {3, 2},   {4, 4},   {5, 8},   {6, 1},   {7, 2},   {8, 4},
                 {9, 8},  {10, 8}, {11, 4},  {12, 8},  {13, 0},  {102, 1}, {111, 4}, {112, 0}, {301, 0},
                 {302, 1}, {305, 8}, {306, 0}};
    for (const auto& c : cases) {
        std::uint32_t size = 0;
        std::uint32_t code = failure([&] { size = KSMFP_DataType::SizeOfDataType(c.code); });
        // For a valid code, an unexpected throw leaves size at 0 and fails the comparison.
        if (c.size == 0)
            EXPECT_EQ(code, 2999u) << c.code;
        else
            EXPECT_EQ(size, c.size) << c.code;
    }
    EXPECT_TRUE(KSMFP_DataType::IsRangeDataType(303));
    EXPECT_FALSE(KSMFP_DataType::IsRangeDataType(103));
    EXPECT_FALSE(KSMFP_DataType::IsVaildDataType(112));
}

TEST(DataType, SampleOperations) {
    std::uint8_t planes[7] = {'r', 'R', 'g', 'G', 'b', 'B', '!'};
    // Seven bytes hold three planes of 7 / 3 = 2 samples. They are interleaved in place, and the
    // odd byte at the end stays.
    KSMFP_DataType::Pack_8bit_ChannelPerChannel_to_RGB(planes, 7);
    EXPECT_EQ(std::memcmp(planes, "rgbRGB!", 7), 0);
    std::uint8_t words[6] = {1, 2, 3, 4, 5, 6};
    // Type 103 has 2-byte elements, so five bytes are two pairs: 1 2 3 4 becomes 2 1 4 3.
    KSMFP_DataType::SwapHiLoBYTE(words, 5, 103);
    EXPECT_EQ(words[0], 2);
    EXPECT_EQ(words[3], 3);
    EXPECT_EQ(words[4], 5);  // trailing byte stays
    std::uint8_t wide[4] = {0x11, 0xAA, 0x22, 0xBB}, narrow[2];
    // The 4 counts source bytes, giving two results. The second byte of each pair is kept, the
    // high one in little-endian order: 0xAA11 becomes 0xAA.
    KSMFP_DataType::Discard_16bit_2_8bit(wide, narrow, 4);
    EXPECT_EQ(narrow[0], 0xAA);
    EXPECT_EQ(narrow[1], 0xBB);
}

// Bits count from the lowest bit of the first byte, so bit 10 is bit 2 of byte 1, the 0x04. Two
// bytes end at bit 15; a number beyond answers false and doesn't throw, even one above the signed
// 32-bit range. A missing or empty block is refused on construction.
TEST(BitStream, BitsAndBounds) {
    std::uint8_t caps[2] = {0x00, 0x04};
    KSMFP_BitStream b(caps, 2);
    EXPECT_TRUE(b.CheckBit(10));
    EXPECT_FALSE(b.CheckBit(9));
    EXPECT_FALSE(b.CheckBit(16));  // beyond the block
    EXPECT_FALSE(b.CheckBit(4000000000u));
    EXPECT_EQ(failure([] { KSMFP_BitStream(nullptr, 2); }), 2999u);
    EXPECT_EQ(failure([&] { KSMFP_BitStream(caps, 0); }), 2999u);
}
