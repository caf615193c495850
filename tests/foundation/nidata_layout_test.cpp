// Layout of the image description record and its two companions.
#include <gtest/gtest.h>

#include "byte_image.h"
#include "nidata.h"

// The fields set here are spread over the nested blocks, so an inserted or padded member moves
// later values off their expected offsets. Unset bytes stay zero on both sides.
TEST(NidataLayout, FieldsOfEveryBlockLandAtTheirOffsets)
{
    NIDATA n = {};
    std::memcpy(n.Model, "01503F10", 8);
    n.InImage.ScanType = 2;
    n.InImage.ScanMode = NI_SCANMODE_JPEG | NI_MODE_RGB24;
    n.InImage.Pixel = 2480;
    n.InImage.CurPages = 4;
    n.InImage.BytesPerLine = 7440;
    n.InImage.BackgroundColor = 200;
    n.OutImage.OutMode = NI_OUTMODE_COMPACT | NI_MODE_RGB24;
    n.OutImage.BW.BytesPerLine = 310;
    n.OutImage.Gray.Compression = 2;
    n.OutImage.Gray.JPEGQuality = 0x3A;
    n.OutImage.Color.BackgroundColorB = 0x77;
    n.OutImage.Color.JPEGQuality = 0x1A;
    n.OutImage.AutoCrop = NI_AUTOCROP_CANVAS;
    n.OutImage.ImageWidth = 2550;
    n.OutImage.InternalUse = 5;
    n.OutImage.Mask.FilterMaskSize = 3;
    n.OutImage.Edge.Bottom = 12;
    n.OutImage.AdjCrop.Left = -4;
    n.OutImage.AO.AreaBottom = 999;
    n.OutImage.Jpeg.JPEGDecodeLines = 64;
    n.OutImage.FormLineRemoval.sLinePixelLengthIn300Dpi = -7;
    n.OutImage.BadPixelRemoval = 1;

    ByteImage expected(269);
    // Mode flags combine within one field: ScanMode becomes the byte 0x84 and OutMode the two-byte
    // value 0x2004.
    expected.Text(4, "01503F10").Put(28, 2, 1).Put(29, 0x84, 1).Put(36, 2480, 4).Put(44, 4, 2);
    expected.Put(52, 7440, 4).Put(57, 200, 1).Put(64, 0x2004, 2).Put(73, 310, 2).Put(111, 2, 1);
    expected.Put(121, 0x3A, 1).Put(141, 0x77, 1).Put(178, 0x1A, 1).Put(183, 0x04, 1).Put(185, 2550, 4);
    // Signed values appear in 16-bit two's complement: Left -4 is 0xFFFC and the line length -7 is
    // 0xFFF9.
    expected.Put(200, 5, 1).Put(203, 3, 1).Put(211, 12, 2).Put(213, 0xFFFC, 2).Put(231, 999, 2);
    expected.Put(235, 64, 2).Put(238, 0xFFF9, 2).Put(240, 1, 1);
    EXPECT_EQ(BytesOf(n), expected.Bytes());
}

TEST(NidataLayout, TablePointersAreUnalignedEightByteFields)
{
    uint8_t table[256];
    NIDATA n = {};
    n.OutImage.BW.HalftoneTable = table;
    n.OutImage.Color.TableB = table;
    const auto bytes = BytesOf(n);
    // Offsets 81 and 169 are each one past a multiple of 8, so the pointers are copied out
    // bytewise rather than read in place.
    uintptr_t stored = 0;
    std::memcpy(&stored, &bytes[81], sizeof(stored));
    EXPECT_EQ(stored, reinterpret_cast<uintptr_t>(table));
    std::memcpy(&stored, &bytes[169], sizeof(stored));
    EXPECT_EQ(stored, reinterpret_cast<uintptr_t>(table));
}

TEST(NidataLayout, DocumentInfoAndExifTexts)
{
    ByteImage doc(260);
    const float angle = 1.5f;
    uint32_t bits;
    std::memcpy(&bits, &angle, sizeof(bits));
    // The float goes in as its bit pattern, not as a converted number. Index 253 of Reserved is
    // byte 259, so that array starts at 6, right behind the two-byte count.
    doc.Put(0, bits, 4).Put(4, 321, 2).Put(259, 0x5A, 1);
    const auto d = RecordFrom<DOCUMENTINFO>(doc);
    EXPECT_FLOAT_EQ(+d.fSkewedAngle, 1.5f);
    EXPECT_EQ(+d.wBadPixelsCount, 321);
    EXPECT_EQ(+d.Reserved[253], 0x5A);

    ByteImage exif(512);
    // Each text has 256 bytes, and the zeros behind it end the string for the comparison.
    exif.Text(0, "scanner software").Text(256, "someone");
    const auto e = RecordFrom<ExifInfo>(exif);
    EXPECT_STREQ(e.Software, "scanner software");
    EXPECT_STREQ(e.Artist, "someone");
}
