/*
 * Checks that the byte-order helpers reverse 16-, 32- and 64-bit values, with the pointer forms
 * working in place at odd offsets.
 */
#include <gtest/gtest.h>

#include "os/ks_byte_order.h"

TEST(KsByteOrder, ValuesAndUnalignedFieldsAreReversed)
{
    EXPECT_EQ(DeviceToHostWORD(0x1234), 0x3412);
    EXPECT_EQ(DeviceToHostDWORD(0x12345678u), 0x78563412u);

    // A big-endian 32-bit field at an odd offset of device data.
    unsigned char data[13] = {0xFF, 0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD,
                              1,    2,    3,    4,    5,    6};
    DeviceToHostDWORDPtr(data + 1);
    const unsigned char dword[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(std::memcmp(data + 1, dword, 4), 0);
    DeviceToHostWORDPtr(data + 5);
    EXPECT_EQ(data[5], 0xCD);
    EXPECT_EQ(data[6], 0xAB);
    // Starts on the word just reversed, so CD AB 1 2 3 4 5 6 goes in, and ends exactly at the
    // array's 13th byte.
    DeviceToHostQWORDPtr(data + 5);
    const unsigned char qword[8] = {6, 5, 4, 3, 2, 1, 0xAB, 0xCD};
    EXPECT_EQ(std::memcmp(data + 5, qword, 8), 0);
    EXPECT_EQ(data[0], 0xFF);
}
