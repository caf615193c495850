// Internal codes against the long and byte errors the flat interface reports.
#include <gtest/gtest.h>

#include "interface/error_code_map.h"

// Runs fixed tables of internal codes through the long and the byte mapping and compares each
// result, so changing the mapping of a listed code fails here.
TEST(ErrorCodeMap, LongErrors) {
    // 2999 is the catch-all: even 3101, itself the result for 2, maps to it when passed in.
    const struct {
        std::uint32_t internal, reported;
    } cases[] = {
        {0, 0},       {1, 0},       {2, 3101},    {3, 2022},    {4, 2009},    {2027, 2005}, {2000, 2000},
        {2008, 2008}, {2009, 2999}, {2010, 2010}, {2019, 2019}, {2021, 2021}, {2022, 2999}, {2023, 2023},
        {2026, 2026}, {2028, 2999}, {3000, 2999}, {3001, 3001}, {3011, 3011}, {3012, 2999}, {3101, 2999},
        {5, 2999},    {1999, 2999}, {2999, 2999},
    };
    // EXPECT lets the remaining rows run after a mismatch; the streamed code tells which row
    // failed.
    for (const auto& c : cases) EXPECT_EQ(KSMFP2KSAPI_dwErrorCode(c.internal), c.reported) << c.internal;
}

TEST(ErrorCodeMap, ByteErrors) {
    // 2027 shares 151 with 2005, the value the long mapping gives it.
    const struct {
        std::uint32_t internal;
        std::uint8_t reported;
    } cases[] = {
        {0, 0},      {1, 0},      {2, 187},    {3, 184},    {4, 164},    {2000, 150}, {2001, 162}, {2002, 123},
        {2004, 155}, {2005, 151}, {2027, 151}, {2006, 152}, {2012, 4},   {2019, 129}, {2020, 7},   {2022, 123},
        {2023, 250}, {3001, 189}, {3007, 195}, {3008, 188}, {3009, 123}, {2999, 123}, {9999, 123},
    };
    for (const auto& c : cases) EXPECT_EQ(KSMFP2KSAPI_byErrorCode(c.internal), c.reported) << c.internal;
}
