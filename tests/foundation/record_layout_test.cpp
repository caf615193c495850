// Layouts of the newer interface's records, checked against byte images
// built by hand from the interface tables.
#include <gtest/gtest.h>

#include "byte_image.h"
#include "ksapi_records.h"

// Pins the binary layout of the interface records. Some tests fill a record by field name and
// compare its bytes with a ByteImage or with single offsets; others build the image first and read
// the fields back through RecordFrom. Put takes an offset, a value and a byte count, low byte
// first. A field that moves, changes width or gains padding therefore fails a check, and so would
// any edit to the records that callers built against the old layout could not follow.
TEST(KsapiRecordLayout, ScanRequestFieldsLandAtTheirOffsets)
{
    // Zeroed so that fields the test does not set match the bytes the image leaves untouched.
    SCANPARAMETER_VER200 p = {};
    p.Version = 200;
    p.Size = 116;
    p.BaseRes = 300;
    p.Left = 0x01020304;
    p.Length = 0x0A0B0C0D;
    p.XRes = 600;
    p.PixelNum = 5100;
    p.ScanMode = 0x05000004;
    p.ScanMethod = 4;
    p.Compression = 132;
    p.BitsPerPixel = 24;
    // As a signed byte, -5 is stored as 256 - 5 = 251, the 0xFB expected at offset 50.
    p.Contrast = -5;
    p.Brightness = 7;
    p.Invert = 1;
    p.CtrlMode = 0x0103;
    p.CacheMode = 1;
    p.CacheSize = 0x11223344;
    p.Threshold = 128;
    p.TuneScanLengthRight = 0x8010;
    p.ThinPaperMode = 9;
    p.ExtParam0 = 0x8408;
    p.ExtParam4 = 0xCAFEBABE;

    ByteImage expected(116);
    expected.Put(0, 200, 2).Put(2, 116, 2).Put(4, 300, 2).Put(8, 0x01020304, 4).Put(20, 0x0A0B0C0D, 4);
    expected.Put(24, 600, 2).Put(28, 5100, 4).Put(40, 0x05000004, 4).Put(44, 4, 2).Put(46, 132, 2);
    // The two-byte CtrlMode sits at the odd offset 57 and the next field at 59; with natural
    // alignment it would move to 58, so the record has to stay packed.
    expected.Put(48, 24, 1).Put(50, 0xFB, 1).Put(51, 7, 1).Put(56, 1, 1).Put(57, 0x0103, 2);
    expected.Put(59, 1, 1).Put(60, 0x11223344, 4).Put(73, 128, 1).Put(80, 0x8010, 2).Put(85, 9, 1);
    // ExtParam0 at 96 and ExtParam4 at 112 are four steps of 4 bytes apart, and the last one ends
    // exactly at the record size of 116.
    expected.Put(96, 0x8408, 4).Put(112, 0xCAFEBABE, 4);
    EXPECT_EQ(BytesOf(p), expected.Bytes());
}

TEST(KsapiRecordLayout, HardwareProcessingAndImageInformation)
{
    ByteImage hw(132);
    hw.Put(0, 200, 2).Put(2, 132, 2).Put(14, 3, 1).Put(15, 0x8005, 2).Put(21, 0x0007, 2).Put(23, 2, 1);
    hw.Put(24, 1700, 4).Put(28, 2200, 4).Put(34, 0xEE, 1).Put(38, 1, 1).Put(131, 0x5A, 1);
    const auto h = RecordFrom<HWIMAGEPROCPARAMETER_VER200>(hw);
    // The unary plus makes a temporary value: EXPECT_EQ takes its arguments by reference, and a
    // reference cannot bind to a misaligned field of a packed record.
    EXPECT_EQ(+h.CropDeskew, 3);
    EXPECT_EQ(+h.CropDeskewMarginBottom, 0x8005);
    EXPECT_EQ(+h.CropDeskewMarginLeft, 7);
    EXPECT_EQ(+h.Rotate, 2);
    EXPECT_EQ(+h.ImageWidthResize, 1700u);
    EXPECT_EQ(+h.ImageHeightResize, 2200u);
    EXPECT_EQ(+h.CropBgPaddingB, 0xEE);
    EXPECT_EQ(+h.CropCarrierSheetMode, 1);
    // Reserved starts at 39, right after the one-byte field at 38, so element 92 is byte 131, the
    // last of the record.
    EXPECT_EQ(+h.Reserved[92], 0x5A);

    ByteImage info(64);
    info.Put(0, 200, 2).Put(2, 64, 2).Put(4, 2480, 4).Put(8, 3508, 4).Put(12, 0x00800000, 4);
    // 7440 bytes per line is 2480 pixels of three bytes.
    info.Put(16, 7440, 4).Put(20, 4, 4).Put(24, 16, 2);
    const auto i = RecordFrom<IMAGEINFORMATION_VER200>(info);
    EXPECT_EQ(+i.Width, 2480u);
    EXPECT_EQ(+i.Height, 3508u);
    EXPECT_EQ(+i.ImageSize, 0x00800000u);
    EXPECT_EQ(+i.BytesPerLine, 7440u);
    EXPECT_EQ(+i.ScanMode, 4u);
    EXPECT_EQ(+i.JPEGDRI, 16);
}

TEST(KsapiRecordLayout, DeviceListHeaderHoldsAnUnalignedPointer)
{
    DEVLIST_ENTRY entries[2] = {};
    entries[0].Next = &entries[1];
    entries[0].VID = 0x3F10;
    entries[0].PID = 0x0150;
    DEVLIST list = {};
    list.Version = 200;
    list.pFirst = &entries[0];

    const auto bytes = BytesOf(list);
    // Two bytes of version plus an 8-byte pointer with no padding between them; the test presumes
    // a 64-bit build.
    ASSERT_EQ(bytes.size(), 10u);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 200);
    uintptr_t stored = 0;
    // The pointer starts at offset 2, where reading it through a uintptr_t pointer would be a
    // misaligned access; memcpy has no alignment needs.
    std::memcpy(&stored, &bytes[2], sizeof(stored));
    EXPECT_EQ(stored, reinterpret_cast<uintptr_t>(&entries[0]));

    const auto entry = BytesOf(entries[0]);
    EXPECT_EQ(entry[40] | entry[41] << 8, 0x3F10);
    EXPECT_EQ(entry[44] | entry[45] << 8, 0x0150);
    std::memcpy(&stored, &entry[56], sizeof(stored));
    EXPECT_EQ(stored, reinterpret_cast<uintptr_t>(&entries[1]));
}

TEST(KsapiRecordLayout, DeviceAbilityNumbersAndLists)
{
    ByteImage image(242);
    image.Put(0, 200, 2).Put(2, 242, 2).Put(44, 300, 2).Put(46, 0x2A30, 4).Put(66, 0x1234, 4);
    // The word 0x0201 at offset 108 is stored as the bytes 1 and 2, which are checked below as
    // HalftoneIndex[0] and [1].
    image.Put(70, 0x55, 2).Put(84, 3, 1).Put(88, 0x000100FF, 4).Put(96, 0x55, 4).Put(100, 600, 2);
    image.Put(107, 2, 1).Put(108, 0x0201, 2).Put(116, 1, 1).Put(117, 9, 1).Put(125, 8, 1);
    image.Put(134, 4, 1).Put(136, 75, 2).Put(141, 0xAB, 1).Put(147, 1, 1).Put(158, 0xDEADBEEF, 4);
    image.Put(174, 0x01010101, 4).Put(182, 1200, 2).Put(241, 0x77, 1);
    const auto a = RecordFrom<DEVICEABILITY_VER200>(image);
    EXPECT_EQ(+a.BaseRes, 300);
    EXPECT_EQ(+a.FlatbedMaxWidth, 0x2A30u);
    EXPECT_EQ(+a.XPAMaxLength, 0x1234u);
    EXPECT_EQ(+a.FlatbedMinWidth, 0x55);
    EXPECT_EQ(+a.LongPageLengthIndex, 3);
    EXPECT_EQ(+a.ImageType, 0x000100FFu);
    EXPECT_EQ(+a.ScanMethod, 0x55u);
    EXPECT_EQ(+a.OpticalRes, 600);
    EXPECT_EQ(+a.HalftoneNum, 2);
    EXPECT_EQ(+a.HalftoneIndex[0], 1);
    EXPECT_EQ(+a.HalftoneIndex[1], 2);
    EXPECT_EQ(+a.ErrorDiffusionNum, 1);
    EXPECT_EQ(+a.DiffusionIndex[0], 9);
    EXPECT_EQ(+a.LineartPixelBound, 8);
    EXPECT_EQ(+a.Reserved2[1], 4);
    EXPECT_EQ(+a.MinimumRes, 75);
    EXPECT_EQ(+a.RearADFBackground_R, 0xAB);
    EXPECT_EQ(+a.ApplyLearningData, 1);
    EXPECT_EQ(+a.ScannerCapability0, 0xDEADBEEFu);
    // Capability 0 lies at 158 and capability 4 at 158 + 4 * 4 = 174, so this also fixes the width
    // of the ones between.
    EXPECT_EQ(+a.ScannerCapability4, 0x01010101u);
    EXPECT_EQ(+a.SlaveOpticalRes, 1200);
    // Element 56 is byte 241, the last one, so Reserved1 must start at 185.
    EXPECT_EQ(+a.Reserved1[56], 0x77);
}

TEST(KsapiRecordLayout, NonVolatileRecordsOfBothVersions)
{
    ByteImage v1(132);
    // The size takes a single byte at offset 3 here, which is enough for 132.
    v1.Put(0, 0x4B53, 2).Put(2, 100, 1).Put(3, 132, 1).Put(4, 1000, 4).Put(32, 9, 2).Put(42, 2025, 2);
    v1.Text(50, "SN0123456789ABCDEFGHIJKL").Put(74, 15, 2).Put(77, 0x00ABCDEF, 4).Put(85, 3, 4);
    v1.Put(125, 6, 1).Put(126, 240, 2).Put(128, 0x01020304, 4);
    const auto n1 = RecordFrom<NVMDATA_VER100>(v1);
    EXPECT_EQ(+n1.Version, 100);
    EXPECT_EQ(+n1.PadScanCount, 1000u);
    EXPECT_EQ(+n1.BornMonth, 9);
    EXPECT_EQ(+n1.FirstScanYear, 2025);
    // The 24 characters run from 50 to 73 and the next field starts at 74, so there is no room for
    // a terminator and the text has to be compared by length.
    EXPECT_EQ(std::memcmp(n1.SN, "SN0123456789ABCDEFGHIJKL", 24), 0);
    EXPECT_EQ(+n1.PowerSavingTime, 15);
    EXPECT_EQ(+n1.RollerCount, 0x00ABCDEFu);
    EXPECT_EQ(+n1.JamCount, 3u);
    EXPECT_EQ(+n1.FunctionIndex, 6);
    EXPECT_EQ(+n1.PowerOffTime, 240);
    EXPECT_EQ(+n1.PowerOnTime, 0x01020304u);

    // Version 2 moves every version 1 field one byte on.
    ByteImage v2(262);
    // The size 262 no longer fits in one byte, so it takes two at offset 3. That is what pushes
    // the later fields on: 4 becomes 5, 74 becomes 75 and 128 becomes 129.
    v2.Put(2, 200, 1).Put(3, 262, 2).Put(5, 1000, 4).Put(75, 15, 2).Put(129, 0x01020304, 4);
    v2.Put(137, 77, 4).Put(153, 30, 2).Put(167, 1, 1).Put(168, 0x0BADF00D, 4).Put(261, 0x42, 1);
    const auto n2 = RecordFrom<NVMDATA_VER200>(v2);
    EXPECT_EQ(+n2.Version, 200);
    EXPECT_EQ(+n2.Size, 262);
    EXPECT_EQ(+n2.PadScanCount, 1000u);
    EXPECT_EQ(+n2.PowerSavingTime, 15);
    EXPECT_EQ(+n2.PowerOnTime, 0x01020304u);
    EXPECT_EQ(+n2.PickupRollerCount, 77u);
    EXPECT_EQ(+n2.ERPSettingTime, 30);
    EXPECT_EQ(+n2.LowInkCartridgeWarning, 1);
    EXPECT_EQ(+n2.CleanCounter, 0x0BADF00Du);
    // Reserved2 starts at 172, after the four-byte counter at 168; element 89 is byte 261, the
    // last of 262.
    EXPECT_EQ(+n2.Reserved2[89], 0x42);
}

TEST(KsapiRecordLayout, StatusListCarriesSignedSixtyFourBitCodes)
{
    STATUSLIST_VER200 list = {};
    list.Version = 200;
    list.Size = 88;
    list.Status[0] = -2022;
    list.Status[5] = -3101;
    ByteImage expected(88);
    expected.Put(0, 200, 2).Put(2, 88, 2);
    // The cast keeps the two's-complement bits, so the upper bytes are 0xFF; a 32-bit status field
    // would fail here.
    expected.Put(8, static_cast<uint64_t>(int64_t{-2022}), 8);
    // Entry 5 lies at 8 + 5 * 8 = 48.
    expected.Put(48, static_cast<uint64_t>(int64_t{-3101}), 8);
    EXPECT_EQ(BytesOf(list), expected.Bytes());
}

TEST(KsapiRecordLayout, ButtonAndHostImageRecords)
{
    ByteImage button(20);
    // The five-byte value is stored low byte first, so ButtonIndex holds 1 to 5 at offsets 5 to 9
    // and FuncNum follows at 10.
    button.Put(0, 200, 2).Put(2, 20, 2).Put(4, 1, 1).Put(5, 0x0504030201, 5).Put(10, 7, 1).Put(11, 8, 1);
    const auto b = RecordFrom<READBUTTONINDEX_VER200>(button);
    EXPECT_EQ(+b.PressState, 1);
    EXPECT_EQ(+b.ButtonIndex[4], 5);
    EXPECT_EQ(+b.FuncNum, 7);
    EXPECT_EQ(+b.ReportByte8, 8);

    ByteImage send(36);
    send.Put(0, 200, 2).Put(4, 4, 4).Put(8, 1000, 4).Put(12, 2000, 4).Put(16, 24, 1);
    const auto s = RecordFrom<SENDIMAGEINFORMATION_VER200>(send);
    EXPECT_EQ(+s.ImageMode, 4u);
    EXPECT_EQ(+s.ImageWidth, 1000u);
    EXPECT_EQ(+s.ImageHeight, 2000u);
    EXPECT_EQ(+s.BitsPerPixel, 24);
}
