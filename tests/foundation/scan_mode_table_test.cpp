// The scan-mode tables of the newer interface.
#include <gtest/gtest.h>

#include "records/scan_mode_table.h"

// Checks which scan-mode codes are accepted and how single device mode bits translate to modes,
// with samples on both sides and a count over a whole grid.
TEST(ScanModeTable, ExactlyTheListedModesAreKnown)
{
    const DWORD known[] = {0x00000000, 0x00000007, 0x01000004, 0x02000004, 0x05000004, 0x06000002,
                           0x07000000, 0x07000005, 0x08000007, 0x09000006, 0x0A000002, 0x0A000004};
    for (DWORD mode : known)
        EXPECT_TRUE(KsIsKnownScanMode(mode)) << std::hex << mode;
    const DWORD unknown[] = {0x00000008, 0x01000002, 0x06000004, 0x07000002, 0x07000004, 0x08000006,
                             0x0A000006, 0x0B000004, 0x00000104, 0xFFFFFFFF};
    for (DWORD mode : unknown)
        EXPECT_FALSE(KsIsKnownScanMode(mode)) << std::hex << mode;
    int count = 0;
    // The high byte runs over 16 formats and the low byte over 9 modes, 144 codes in all. The
    // count of 26 catches an added or lost table entry that the two lists above do not name.
    for (DWORD format = 0; format <= 0x0F; ++format)
        for (DWORD mode = 0; mode <= 8; ++mode)
            count += KsIsKnownScanMode(format << 24 | mode) ? 1 : 0;
    EXPECT_EQ(count, 26);
}

TEST(ScanModeTable, DeviceModeBits)
{
    // Each row is a bit and its mode. Several bits share a mode, and two bits at once (0x3), no
    // bit or an unlisted bit give 0, the same as bit 0x1.
    const DWORD rows[][2] = {{0x1, 0},  {0x2, 1},  {0x4, 5},   {0x8, 2},   {0x10, 2},  {0x20, 2},
                             {0x40, 4}, {0x80, 4}, {0x100, 4}, {0x200, 4}, {0x400, 6}, {0x800, 7},
                             {0x1000, 0}, {0x3, 0}, {0, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(KsScanModeFromDeviceModeBit(row[0]), row[1]) << std::hex << row[0];
}
