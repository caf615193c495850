// Layouts of the flat interface's records against hand-built byte images,
// including the unaligned fields the other deliverable reads.
#include <gtest/gtest.h>

#include "byte_image.h"
#include "flat_records.h"

// The record starts zeroed and the whole image is compared, so a moved field shows at its old
// offset as well as its new one. Negative values are stored in the field's own width: Contrast -1
// is the single byte 0xFF at 16 and lensPosition -3 is 0xFFFD at 42.
TEST(FlatRecordLayout, ScanRequestWithUnalignedPaperLength)
{
    SCANPARAMETER p = {};
    p.Left = 10;
    p.PixelNum = 2550;
    p.ScanMode = 4;
    p.ScanMethod = 5;
    p.BitsPerPixel = 24;
    p.Contrast = -1;
    p.HTPatternNo = 2;
    p.ExtScanParam = 0x8420;
    p.XRes = 300;
    p.YRes = 600;
    p.lensPosition = -3;
    p.byTotalpages = 9;
    p.HiWordLength = 0x0102;
    p.UltraSonicIntension = -2;
    p.ExtScanParam2 = 0x0A0B0C0D;
    p.EnableBatchScan = 1;
    p.wPaperLength = 0xBEEF;
    p.ExtSize = 0x1234;

    ByteImage expected(69);
    expected.Put(0, 10, 2).Put(8, 2550, 2).Put(12, 4, 1).Put(13, 5, 1).Put(14, 24, 1).Put(16, 0xFF, 1);
    expected.Put(18, 2, 1).Put(24, 0x8420, 2).Put(32, 300, 2).Put(34, 600, 2).Put(42, 0xFFFD, 2);
    expected.Put(45, 9, 1).Put(47, 0x0102, 2).Put(51, 0xFE, 1).Put(52, 0x0A0B0C0D, 4).Put(62, 1, 1);
    // The paper length sits at odd offset 63, so aligning it would shift what follows. ExtSize at
    // 67 takes two bytes and ends the record at 69.
    expected.Put(63, 0xBEEF, 2).Put(67, 0x1234, 2);
    EXPECT_EQ(BytesOf(p), expected.Bytes());
}

// Works the other way round: bytes are laid out first and read back through the fields. The unary
// plus turns a numeric field into a temporary, because the assertions take references and a packed
// field cannot be bound to one.
TEST(FlatRecordLayout, AbilityRecords)
{
    ByteImage basic(44);
    basic.Text(0, "KG20").Text(8, "0.00").Put(12, 600, 2).Put(19, 1, 1).Put(21, 0x44, 1);
    basic.Put(28, 14030, 2).Put(39, 0x0102, 2).Put(43, 0x99, 1);
    const auto a = RecordFrom<SCANNERABILITY>(basic);
    EXPECT_EQ(std::string(a.Model, 4), "KG20");
    EXPECT_EQ(std::string(a.FirmwareVersion, 4), "0.00");
    EXPECT_EQ(+a.OpticalRes, 600);
    EXPECT_EQ(+a.HasExtendAbility, 1);
    EXPECT_EQ(+a.ScanMethod, 0x44);
    EXPECT_EQ(+a.ADFMaxLength, 14030);
    EXPECT_EQ(+a.SizeOfExtendAbility, 0x0102);
    // Reserved3 starts at 41, right behind the two-byte size at 39, so index 2 is byte 43, the
    // last of the 44.
    EXPECT_EQ(+a.Reserved3[2], 0x99);

    ByteImage ex(142);
    ex.Text(12, "KG20 Scanner").Text(40, "USB").Text(52, "None").Put(68, 0x4400, 4).Put(88, 600, 2);
    ex.Put(100, 0x1234, 2).Put(109, 8, 1).Put(114, 0x04400000, 4).Put(118, 0x80, 4);
    ex.Put(129, 0xA5A5, 2).Put(133, 0xA08, 4).Put(138, 2, 1);
    const auto e = RecordFrom<SCANNERABILITYEX>(ex);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.ModelName), 12), "KG20 Scanner");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.PortType)), "USB");
    EXPECT_EQ(+e.ScannerCapability, 0x4400u);
    EXPECT_EQ(+e.OpticalRes, 600);
    EXPECT_EQ(+e.ScanMethod, 0x1234);
    EXPECT_EQ(+e.GrayPixelBound, 8);
    EXPECT_EQ(+e.ScannerCapability2, 0x04400000u);
    EXPECT_EQ(+e.DriverFunctionSupport2, 0x80u);
    EXPECT_EQ(+e.ExtIndex, 0xA5A5);
    EXPECT_EQ(+e.ScannerCapability3, 0xA08u);
    EXPECT_EQ(+e.bBackgroundColor, 2);
}

TEST(FlatRecordLayout, NonVolatileRecordWithFullSerialNumber)
{
    NVMDATA n = {};
    n.PadScanCount = 5;
    n.BornYear = 2024;
    n.FirstScanMonth = 9;
    std::memcpy(n.SN, "ABCDEFGHIJKLMNOPQRSTUVWX", 24);  // fills the field, no terminator
    n.PowerSavingTime = 15;
    n.RollerCount = 0x00C0FFEE;
    n.JamCount = 4;
    n.PowerOffTime = 240;
    n.PrintOutCount = -1;

    ByteImage expected(128);
    // The 24 characters fill 46 to 69 and PowerSavingTime follows at 70, so a terminator written
    // after the text would land in that field.
    expected.Put(0, 5, 4).Put(32, 2024, 2).Put(34, 9, 2).Text(46, "ABCDEFGHIJKLMNOPQRSTUVWX");
    expected.Put(70, 15, 2).Put(73, 0x00C0FFEE, 4).Put(81, 4, 4).Put(122, 240, 2).Put(124, 0xFFFFFFFF, 4);
    EXPECT_EQ(BytesOf(n), expected.Bytes());
}

TEST(FlatRecordLayout, ReadRecords)
{
    uint8_t buffer[4];
    IO_STATUS io = {};
    io.pBuffer = buffer;
    io.dwRequestedBytes = 7440;
    io.dwEffectiveLines = 3;
    io.dwEffectiveBytes = 22320;
    const auto bytes = BytesOf(io);
    // The buffer's address differs between runs, so it is read back from the record's first bytes,
    // checked, and then put into the expected image.
    uintptr_t stored = 0;
    std::memcpy(&stored, bytes.data(), sizeof(stored));
    EXPECT_EQ(stored, reinterpret_cast<uintptr_t>(buffer));
    ByteImage tail(36);
    tail.Put(0, stored, 8).Put(8, 7440, 4).Put(12, 3, 4).Put(16, 22320, 4);
    EXPECT_EQ(bytes, tail.Bytes());

    IO_STATUS2 io2 = {};
    io2.dwSize = 80;
    io2.dwFlags = 0x50000000;
    io2.dwBufferSize = 65536;
    // Index 3 lands at 51, so the status bytes start at 48 and the result length follows at 52.
    io2.bStatus[3] = 0x11;
    io2.dwResultLength = 999;
    io2.wJPEGDRI = 8;
    io2.wResultWidth = 2480;
    ByteImage expected(80);
    expected.Put(0, 80, 4).Put(4, 0x50000000, 4).Put(24, 65536, 4).Put(51, 0x11, 1).Put(52, 999, 4);
    expected.Put(56, 8, 2).Put(58, 2480, 2);
    EXPECT_EQ(BytesOf(io2), expected.Bytes());
}
