// Padding lines take the background colour of the side from the inquiry data
// and are written as grey bytes or RGB triples; other modes and types leave
// the buffer untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "reader/padding_lines.h"

namespace {

KS_InquiryData_UNION Inquiry()
{
    KS_InquiryData_UNION q;
    std::memset(&q, 0, sizeof(q));
    const uint8_t colours[9] = {10, 20, 31, 200, 201, 203, 90, 91, 92};
    std::memcpy(q.byData + 103, colours, sizeof(colours));
    return q;
}

struct Case {
    BGPADDINGTYPE type;
    unsigned int mode;
    unsigned int length;
    std::vector<uint8_t> expected;  // 0xEE = left alone
};

TEST(PaddingLines, FillsTheSideColourForTheMode)
{
    const Case cases[] = {
        {KS_PAD_FRONT, 2, 3, {20, 20, 20}},                       // (10 + 20 + 31) / 3
        {KS_PAD_REAR, 0x08000002, 2, {201, 201}},                 // format byte ignored
        {KS_PAD_FLATBED, 4, 6, {90, 91, 92, 90, 91, 92}},
        {KS_PAD_FRONT, 4, 7, {10, 20, 31, 10, 20, 31, 0xEE}},     // no partial triple
        {KS_PAD_FRONT, 0, 3, {0xEE, 0xEE, 0xEE}},                 // line art: untouched
        {KS_PAD_REAR, 5, 2, {0xEE, 0xEE}},
        {static_cast<BGPADDINGTYPE>(3), 2, 2, {0xEE, 0xEE}},      // no colour for it
        {KS_PAD_FRONT, 2, 0, {}},
    };
    for (const Case& c : cases) {
        KS_InquiryData_UNION q = Inquiry();
        std::vector<uint8_t> buffer(c.expected.size(), 0xEE);
        PaddingLines(buffer.data(), c.length, c.type, &q, c.mode);
        EXPECT_EQ(buffer, c.expected) << "type " << c.type << " mode " << c.mode;
    }
}

TEST(PaddingLines, NullBufferOrInquiryIsIgnored)
{
    KS_InquiryData_UNION q = Inquiry();
    uint8_t b = 0xEE;
    PaddingLines(nullptr, 3, KS_PAD_FRONT, &q, 2);
    PaddingLines(&b, 1, KS_PAD_FRONT, nullptr, 2);
    EXPECT_EQ(b, 0xEE);
}

}  // namespace
