// The packet header and the page information byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "pipe/pipe_packet.h"

// Checks the wire layout of the packet header and the page information by copying each structure
// into a byte array and looking at fixed offsets. Stages and reader exchange these structures as
// raw bytes through the pipes, so a moved or resized field would shift whatever follows it.
TEST(PipePacket, HeaderFieldsSitAtTheirOffsets)
{
    PipePacketHeader h = MakePacketHeader(KS_PACKET_RELEASE_UNIT);
    h.bADFStatus = 0x01;
    h.dwSize = 0x11223344;
    h.dwEffectiveSize = 0x55667788;
    h.lStatusLong = -2010;
    h.lMessageStatusLong = -3101;
    h.blJobFinished = 1;
    h.blLastImagePacket = 1;
    unsigned char b[28];
    std::memcpy(b, &h, sizeof(b));
    // Values are little-endian: -2010 is 0xFFFFF826 and appears as 26 F8 FF FF from offset 16.
    const unsigned char expected[28] = {4,    0,    0,    0,    1,    0,    0,    0,    0x44, 0x33,
                                        0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0x26, 0xF8, 0xFF, 0xFF,
                                        0xE3, 0xF3, 0xFF, 0xFF, 1,    1,    0,    0};
    EXPECT_EQ(0, std::memcmp(b, expected, sizeof(b)));
}

TEST(PipePacket, NewHeaderIsAllZeroButItsType)
{
    PipePacketHeader h = MakePacketHeader(KS_PACKET_PAGE_INFO);
    unsigned char b[28];
    std::memcpy(b, &h, sizeof(b));
    EXPECT_EQ(b[0], 6);
    for (int i = 1; i < 28; ++i)
        EXPECT_EQ(b[i], 0) << i;
}

TEST(PipePacket, PageInformationLayout)
{
    PipeImageInformation info;
    std::memset(&info, 0, sizeof(info));
    info.wImageJPEGDRI = 0x0102;
    info.dwBytesPerLine = 0x03040506;
    info.byLuminanceQuant[0] = 0xAA;
    info.byChrominanceQuant[63] = 0xBB;
    // The line size starts at offset 14, so the structure must stay packed; the chrominance table
    // runs from 86 to 149.
    unsigned char b[150];
    std::memcpy(b, &info, sizeof(b));
    EXPECT_EQ(b[12], 0x02);
    EXPECT_EQ(b[13], 0x01);
    EXPECT_EQ(b[14], 0x06);
    EXPECT_EQ(b[17], 0x03);
    EXPECT_EQ(b[22], 0xAA);
    EXPECT_EQ(b[149], 0xBB);
}
