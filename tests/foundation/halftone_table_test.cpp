// The shared halftone table: its indexing rule, the repeated patterns and
// one definition behind the three names.
#include <gtest/gtest.h>

#include <cstring>

#include "halftone_table.h"

namespace {

// The table is flat: 64 bytes a pattern, 8 a row. Pattern 7, row 5, column 7 is byte 448 + 40 + 7
// = 495.
unsigned Threshold(int pattern, int row, int column)
{
    return CImageProcess_HalftoneTable[pattern * 64 + row * 8 + column];
}

}  // namespace

TEST(HalftoneTable, CornersOfPatternsMatchTheDeviceValues)
{
    struct Case {
        int pattern, row, column;
        unsigned value;
    };
    const Case cases[] = {
        {0, 0, 0, 127}, {0, 0, 1, 201}, {0, 7, 7, 66},   {1, 4, 6, 16},   {2, 3, 3, 225},
        {3, 1, 1, 208}, {4, 1, 3, 16},  {5, 3, 7, 16},   {6, 3, 1, 16},   {7, 0, 0, 45},
        {7, 5, 7, 245}, {13, 1, 1, 250}, {13, 7, 7, 158}, {14, 7, 1, 254}, {15, 0, 0, 6},
        {15, 7, 7, 82},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Threshold(c.pattern, c.row, c.column), c.value)
            << "pattern " << c.pattern << " row " << c.row << " column " << c.column;
}

// Patterns 8 to 11 repeat 3 to 6, and 12 repeats 0. Pattern 13 must differ from 0, so a table made
// of one pattern alone would fail.
TEST(HalftoneTable, RepeatedPatternsAreIdentical)
{
    const unsigned char* t = CImageProcess_HalftoneTable;
    for (int p = 8; p <= 11; ++p)
        EXPECT_EQ(std::memcmp(t + p * 64, t + (p - 5) * 64, 64), 0) << "pattern " << p;
    EXPECT_EQ(std::memcmp(t + 12 * 64, t, 64), 0);
    EXPECT_NE(std::memcmp(t + 13 * 64, t, 64), 0);
}

TEST(HalftoneTable, EveryNameIsTheSameDefinition)
{
    // Addresses are compared, not contents, so a second copy of the table with equal bytes would
    // fail.
    EXPECT_EQ(static_cast<const void*>(HTTABLE), static_cast<const void*>(CImageProcess_HalftoneTable));
    EXPECT_EQ(static_cast<const void*>(gHalftoneTbl), static_cast<const void*>(CImageProcess_HalftoneTable));
    // 1024 bytes are 16 patterns of 64, numbered 0 to 15.
    EXPECT_EQ(sizeof(CImageProcess_HalftoneTable), 1024u);
}
