/*
 * Checks the scanner model classes and the resolution rules on their own, without a bus or an
 * initialized driver. Make builds a model by name, and a test then feeds it inquiry bytes or a
 * scan request and reads back boundaries, sizes and flags. A request takes two steps:
 * SetAPScanParameter stores it and InitializeNewScanParameter derives the working parameters, so
 * both come, in this order, before a result is read. The gamma tests pass in a table, which the
 * model changes in place, and look at single bytes or compare the whole.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "model/model_family.h"
#include "model/resolution_rules.h"
#include "model/special_gamma.h"
#include "registry/scanner_item.h"

namespace {

// Searches the factory table for the exact name and returns a new model that the caller owns, or
// null when the name is not listed.
std::unique_ptr<CScanner> Make(const char* name)
{
    for (size_t i = 0; i < KsModelFactoryCount; ++i) {
        if (std::string(KsModelFactories[i].name) == name)
            return std::unique_ptr<CScanner>(KsModelFactories[i].create());
    }
    return nullptr;
}

// All numbers from 0 to 71 are tried, so a bit set by mistake shows up as well as a missing one.
// The plain base class has none of them.
TEST(ScannerModel, FeatureBitmapFromList)
{
    auto zod = Make("ZOD50");
    const int listed[] = {8, 10, 12, 19, 36, 37, 48, 59, 60};
    for (int n = 0; n <= 71; ++n) {
        const bool want = std::find(std::begin(listed), std::end(listed), n) != std::end(listed);
        EXPECT_EQ(zod->GetFeature(Device_Features(n)), want) << n;
    }
    CScanner bare;
    for (int n = 0; n <= 71; ++n)
        EXPECT_FALSE(bare.GetFeature(Device_Features(n)));
}

// Byte 2 is the version, bytes 3 and 4 the length, high byte first. Version 1 is refused and the
// length stays 0. With version 2 the announced 0x07D0, which is 2000, comes back as 1157, the size
// of the buffer here.
TEST(ScannerModel, InquiryVersionAndLength)
{
    CScanner model;
    std::vector<uint8_t> inquiry(1157, 0x5A);
    inquiry[2] = 1;
    inquiry[3] = 0x07;
    inquiry[4] = 0xD0;  // 2000
    EXPECT_FALSE(model.SetInquiryData(inquiry.data(), nullptr));
    EXPECT_EQ(model.GetInquiryLength(), 0u);
    inquiry[2] = 2;
    // This block is optional, as other tests pass null or leave it out. When given, its seven
    // bytes must come back unchanged.
    uint8_t eat[7] = {7, 0, 2, 0x58, 0, 0, 0x21};
    EXPECT_TRUE(model.SetInquiryData(inquiry.data(), eat));
    EXPECT_EQ(model.GetInquiryLength(), 1157u);
    KS_InquiryData_VER2_EAT out;
    model.GetInquiryDataEAT(&out);
    EXPECT_EQ(std::memcmp(&out, eat, 7), 0);
}

// The model keeps a coarse version: 200 becomes 2, while 100 and also 150 become 1. A record of
// version 50 is refused and the stored version stays 0.
TEST(ScannerModel, NonVolatileRecordVersions)
{
    struct Case {
        uint8_t version;
        uint16_t length;
        bool ok;
        uint8_t stored;
    } cases[] = {{200, 300, true, 2}, {100, 200, true, 1}, {150, 200, true, 1}, {50, 10, false, 0}};
    // Longer than the largest length in the table, 300, so the model can read as many bytes as it
    // is told.
    std::vector<uint8_t> data(512, 1);
    for (const Case& c : cases) {
        CScanner model;
        EXPECT_EQ(model.SetNVMData(data.data(), c.version, c.length), c.ok);
        EXPECT_EQ(model.GetNVMVersion(), c.stored);
    }
}

// Set and get number the sides differently. Setting with 0 fills both entries, so entry 1 reads 3.
// Setting with 2 replaces entry 1 alone, which then reads 9 while entry 0 keeps 3.
TEST(ScannerModel, HardwareProcessingSidesAndEntries)
{
    CScanner model;
    HWIMAGEPROCPARAMETER_UNION a{}, b{}, out{};
    a.Version = 200;
    a.BlurLevel = 3;
    b.Version = 200;
    b.BlurLevel = 9;
    model.SetAPHWImageProcParm(&a, 0);
    model.GetAPHWImageProcParm(&out, 1);
    EXPECT_EQ(out.BlurLevel, 3);
    model.SetAPHWImageProcParm(&b, 2);
    model.GetAPHWImageProcParm(&out, 1);
    EXPECT_EQ(out.BlurLevel, 9);
    model.GetAPHWImageProcParm(&out, 0);
    EXPECT_EQ(out.BlurLevel, 3);
}

// A model whose inquiry carries chosen boundary bytes.
std::unique_ptr<CScanner> WithBoundaries(uint8_t fill)
{
    auto model = Make("ZOD50");
    std::vector<uint8_t> inquiry(1157, 0);
    inquiry[2] = 2;
    // 0x0485 is 1157, the whole buffer, so the boundary bytes lie within the announced length.
    inquiry[3] = 0x04;
    inquiry[4] = 0x85;
    // Neighbouring bytes get different values, so a result tells which byte of its group was read.
    for (int i = 70; i <= 75; ++i)
        inquiry[i] = uint8_t(fill + i - 70);
    for (int i = 112; i <= 119; ++i)
        inquiry[i] = uint8_t(fill + i - 112 + 10);
    model->SetInquiryData(inquiry.data(), nullptr);
    return model;
}

// An expected value names its byte: 11 is byte 112, 18 is byte 119. In mode 2 the depth decides
// too: 8 bits gives 12 from byte 113, 4 bits gives 16 from byte 117, and 16 bits falls back to 1,
// as does mode 0x1000004.
TEST(ScannerModel, LineBoundaryByMode)
{
    auto model = WithBoundaries(1);  // line bytes 112..119 hold 11..18
    struct Case {
        uint32_t mode;
        uint8_t bits;
        int expected;
    } cases[] = {{0, 1, 11},       {3, 1, 11},       {1, 1, 14},       {4, 24, 13},     {5, 1, 15},
                 {2, 4, 16},       {2, 8, 12},       {2, 16, 1},       {6, 8, 12},      {7, 4, 16},
                 {0x3000004, 24, 18}, {0x4000004, 24, 18}, {0x5000004, 24, 18}, {0x6000002, 8, 17},
                 {0x1000004, 24, 1}};
    for (const Case& c : cases) {
        SCANPARAMETER_UNION p{};
        p.ScanMode = c.mode;
        p.BitsPerPixel = c.bits;
        // One model serves all rows, so each row has to store and derive its request again, or it
        // would see the result of the row before.
        model->SetAPScanParameter(&p);
        model->InitializeNewScanParameter();
        EXPECT_EQ(model->GetLineBoundary(), c.expected) << std::hex << c.mode;
    }
    // With fill 0 byte 119 holds 17 instead of 18, which shows that the answer follows the inquiry
    // and is not a constant.
    auto zero = WithBoundaries(0);
    SCANPARAMETER_UNION p{};
    p.ScanMode = 0x5000004;
    zero->SetAPScanParameter(&p);
    zero->InitializeNewScanParameter();
    EXPECT_EQ(zero->GetLineBoundary(), 17);
}

// Without fixed bounds both sides give the same answer. Mode 0 expects 1 although byte 70 holds 0,
// so a boundary does not drop to 0. Mode 0x8000004 expects 16, which none of the six bytes holds.
TEST(ScannerModel, PixelBoundariesBothSides)
{
    auto model = WithBoundaries(0);  // pixel bytes 70..75 hold 0..5
    CScannerManagerScannerItem item{};
    // Only borrowed: the unique_ptr keeps the model, and the item is pointed at a second model
    // further down.
    item.pScanner = model.get();
    struct Case {
        uint32_t mode;
        uint8_t bits;
        int fw;
    } cases[] = {{0, 1, 1}, {1, 1, 3}, {2, 8, 1}, {2, 4, 5}, {4, 24, 2}, {5, 1, 4}, {0x8000004, 24, 16}};
    for (const Case& c : cases) {
        SCANPARAMETER_UNION p{};
        p.ScanMode = c.mode;
        p.BitsPerPixel = c.bits;
        EXPECT_EQ(model->GetPixelBoundaryFWSide(&item, &p), c.fw) << std::hex << c.mode;
        EXPECT_EQ(model->GetPixelBoundaryAPSide(&item, &p), c.fw) << "ZOD50 has no fixed bounds";
    }
    // This model gets no inquiry, so its application-side bounds are its own. They are the pixels
    // that fill a byte: 8 at 1 bit, 2 at 4 bits, 1 at 8 bits, and also 1 at 24 bits.
    auto fixed = Make("CKA20");
    item.pScanner = fixed.get();
    struct Fixed {
        uint32_t mode;
        uint8_t bits;
        int ap;
    } fixedCases[] = {{0, 1, 8}, {1, 1, 8}, {3, 1, 8}, {5, 1, 8}, {2, 4, 2}, {2, 8, 1}, {0x6000002, 8, 1}, {4, 24, 1}};
    for (const Fixed& c : fixedCases) {
        SCANPARAMETER_UNION p{};
        p.ScanMode = c.mode;
        p.BitsPerPixel = c.bits;
        EXPECT_EQ(fixed->GetPixelBoundaryAPSide(&item, &p), c.ap) << std::hex << c.mode;
    }
}

// The base of 0x40000 bytes shrinks with the depth: 8 bits gets a third, 0x15555, and 1 bit a
// 24th, 10922. With method 1 and control 4 the narrow line-art row gets less, 200 / 8 = 25 bytes
// times 300 lines = 7500. Method 0 or control 5 leaves the same row at 10922.
TEST(ScannerModel, TransferSize)
{
    auto model = Make("ZOD50");
    struct Case {
        uint32_t mode;
        uint8_t bits;
        uint16_t res;
        uint16_t method;
        uint16_t ctrl;
        uint32_t pixels;
        uint32_t expected;
    } cases[] = {
        {0x5000004, 24, 1200, 1, 0, 0, 0x80000},  {0x5000004, 24, 600, 1, 0, 0, 0x40000},
        {2, 8, 300, 1, 0, 2480, 0x15555},         {4, 24, 300, 1, 4, 2480, 0x40000},
        {0, 1, 300, 1, 4, 200, 7500},             {0, 1, 300, 0, 4, 200, 0x40000 / 24},
        {0, 1, 300, 1, 5, 200, 0x40000 / 24},
    };
    for (const Case& c : cases) {
        SCANPARAMETER_UNION p{};
        p.ScanMode = c.mode;
        p.BitsPerPixel = c.bits;
        p.XRes = c.res;
        p.YRes = c.res;
        p.ScanMethod = c.method;
        p.CtrlMode = c.ctrl;
        p.PixelNum = c.pixels;
        model->SetAPScanParameter(&p);
        model->InitializeNewScanParameter();
        EXPECT_EQ(model->GetTransferSize(), c.expected) << std::hex << c.mode << " " << c.pixels;
    }
}

// Rules round to a supported step, mostly upwards, but requests above the top step come down to
// it: 1600 becomes 1200 under rule 4. The two directions can differ, as rule 2 turns 200 into 300
// by 200.
TEST(ResolutionRules, Table)
{
    struct Case {
        KsResolutionRule rule;
        uint16_t request;
        bool changed;
        uint16_t x, y;
    } cases[] = {
        {KS_RES_RULE_1, 150, true, 200, 200}, {KS_RES_RULE_1, 200, false, 200, 200},
        {KS_RES_RULE_1, 250, true, 300, 300}, {KS_RES_RULE_1, 400, true, 600, 600},
        {KS_RES_RULE_1, 600, false, 600, 600}, {KS_RES_RULE_2, 200, true, 300, 200},
        {KS_RES_RULE_2, 1200, false, 1200, 1200}, {KS_RES_RULE_2, 700, true, 1200, 1200},
        {KS_RES_RULE_2, 250, true, 300, 300}, {KS_RES_RULE_2, 400, true, 600, 600},
        {KS_RES_RULE_3, 299, true, 300, 300}, {KS_RES_RULE_3, 400, true, 600, 600},
        {KS_RES_RULE_3, 300, false, 300, 300}, {KS_RES_RULE_4, 300, true, 300, 200},
        {KS_RES_RULE_4, 200, false, 200, 200}, {KS_RES_RULE_4, 100, true, 300, 200},
        {KS_RES_RULE_4, 400, true, 600, 600}, {KS_RES_RULE_4, 1600, true, 1200, 1200},
        {KS_RES_RULE_5, 150, true, 300, 300}, {KS_RES_RULE_5, 450, true, 600, 600},
        {KS_RES_RULE_5, 2400, true, 1200, 1200}, {KS_RES_RULE_6, 200, true, 200, 200},
        {KS_RES_RULE_6, 240, true, 300, 300}, {KS_RES_RULE_6, 601, true, 600, 600},
        {KS_RES_RULE_7, 300, true, 200, 200}, {KS_RES_RULE_7, 240, true, 200, 200},
        {KS_RES_RULE_7, 601, true, 600, 600}, {KS_RES_RULE_7, 200, false, 200, 200},
        {KS_RES_RULE_NONE, 123, false, 123, 123},
    };
    for (const Case& c : cases) {
        const KsResolutionChoice got = ApplyResolutionRule(c.rule, c.request);
        EXPECT_EQ(got.changed, c.changed) << "rule " << c.rule << " at " << c.request;
        // The resolutions are checked just for a reported change. That flag is not the same as
        // different numbers: rule 6 at 200 reports a change and still gives 200 by 200.
        if (c.changed) {
            EXPECT_EQ(got.xRes, c.x) << "rule " << c.rule << " at " << c.request;
            EXPECT_EQ(got.yRes, c.y) << "rule " << c.rule << " at " << c.request;
        }
    }
}

// The rows fall into two groups: JPEG boundary 16 goes with CCD type 3 and duplex 0, boundary 32
// with type 0 and duplex 7. The device JPEG feature does not follow the group, since two models
// with boundary 32 lack it.
TEST(ModelFamily, ClassDifferences)
{
    struct Case {
        const char* name;
        int jpegBoundary;
        int ccd;
        uint32_t duplex;
        bool feature65;
    } cases[] = {
        {"ZOD50", 16, 3, 0, false},     {"CKD10", 16, 3, 0, false},  {"CKA20", 32, 0, 7, true},
        {"CKE10", 32, 0, 7, false},     {"CKA60", 32, 0, 7, true},   {"CKC20", 32, 0, 7, true},
        {"CKF10_DPI300with200X200", 32, 0, 7, true}, {"CKD20", 32, 0, 7, true}, {"CKA10", 32, 0, 7, true},
        {"CKA11", 16, 3, 0, false},     {"CKE20", 16, 3, 0, false},  {"CKA30", 32, 0, 7, false},
    };
    for (const Case& c : cases) {
        auto model = Make(c.name);
        ASSERT_NE(model, nullptr) << c.name;
        EXPECT_EQ(model->GetJPEGSizeBoundary(), c.jpegBoundary) << c.name;
        EXPECT_EQ(model->GetFlashRAMCCDType(), c.ccd) << c.name;
        EXPECT_EQ(model->GetDuplexMode(), c.duplex) << c.name;
        EXPECT_EQ(model->GetFeature(KS_FEATURE_DEVICE_JPEG), c.feature65) << c.name;
        uint8_t supported = 0;
        uint32_t value = 1;
        model->SetDeMuxDuplex(5);
        model->GetDeMuxDuplexInformation(&supported, &value);
        EXPECT_EQ(supported, 1) << c.name;
        EXPECT_EQ(value, 5u) << c.name;
    }
    // The base class ignores the value. Both outputs start at 9, so the zeros prove that the call
    // writes them even when the setting is not supported.
    CScanner base;
    uint8_t supported = 9;
    uint32_t value = 9;
    base.SetDeMuxDuplex(5);
    base.GetDeMuxDuplexInformation(&supported, &value);
    EXPECT_EQ(supported, 0);
    EXPECT_EQ(value, 0u);
    // Adding a model to the factory table or removing one means changing this count.
    EXPECT_EQ(KsModelFactoryCount, 22u);
}

// The flag reports that the model's rule stepped in, not that the numbers differ: one row asks for
// 200, gets 200 by 200 and still has it set.
TEST(ModelFamily, TransformResolutionStep)
{
    struct Case {
        const char* name;
        uint16_t request;
        uint16_t x, y;
        uint8_t resize;
    } cases[] = {
        {"ZOD50", 150, 150, 150, 0},  {"CKA20", 150, 200, 200, 1}, {"CKA20", 200, 200, 200, 0},
        {"CKA40", 200, 200, 200, 1},  {"CKA60", 200, 300, 200, 1}, {"CKF10_DPI300with200X200", 300, 200, 200, 1},
        {"CKA20_DPI300with300X200", 300, 300, 200, 1},
    };
    for (const Case& c : cases) {
        auto model = Make(c.name);
        SCANPARAMETER_UNION p{};
        p.XRes = c.request;
        p.YRes = c.request;
        model->SetAPScanParameter(&p);
        model->InitializeNewScanParameter();
        SCANPARAMETER_UNION out{};
        model->GetNewScanParameter(&out);
        EXPECT_EQ(out.XRes, c.x) << c.name;
        EXPECT_EQ(out.YRes, c.y) << c.name;
        EXPECT_EQ(model->ResizeFlag(), c.resize) << c.name;
    }
}

// An identity table. At 512 bytes each value fills two neighbouring bytes, so byte 220 and byte
// 221 both hold 110.
std::vector<uint8_t> Ramp(size_t size)
{
    std::vector<uint8_t> t(size);
    for (size_t i = 0; i < size; ++i)
        t[i] = uint8_t(size == 512 ? (i / 2) : i);
    return t;
}

// In mode 2 with filter 2 the input range up to 220 is stretched to the full 255: 110 * 255 / 220
// is 127.5, cut to 127, and values from 220 up stay at 255.
TEST(ModelFamily, MarwickGammaStretch)
{
    auto model = Make("ZOD50_MarwickColorDrop");
    SCANPARAMETER_UNION p{};
    p.ScanMode = 2;
    p.ColorFilter = 2;
    std::vector<uint8_t> t = Ramp(256);
    model->AdjustSendingGammaTable(t.data(), 0, 256, &p);
    EXPECT_EQ(t[110], 127);
    EXPECT_EQ(t[220], 255);
    EXPECT_EQ(t[255], 255);
    EXPECT_EQ(t[0], 0);

    // 16-bit tables: only the even bytes change.
    std::vector<uint8_t> wide(512);
    // The filler 0xAB in the odd bytes reveals a write to the wrong half of an entry. Index 220 is
    // the even byte of entry 110, hence again 127.
    for (size_t i = 0; i < 512; ++i)
        wide[i] = uint8_t(i % 2 == 0 ? i / 2 : 0xAB);
    model->AdjustSendingGammaTable(wide.data(), 0, 512, &p);
    EXPECT_EQ(wide[220], 127);
    EXPECT_EQ(wide[221], 0xAB);

    // Another mode or another filter must leave the table as it was; both have to match for the
    // stretch.
    for (auto [mode, filter] : {std::pair<uint32_t, uint8_t>{4, 2}, {2, 1}, {2, 0}}) {
        SCANPARAMETER_UNION q{};
        q.ScanMode = mode;
        q.ColorFilter = filter;
        std::vector<uint8_t> same = Ramp(256);
        model->AdjustSendingGammaTable(same.data(), 0, 256, &q);
        EXPECT_EQ(same, Ramp(256)) << mode << "/" << int(filter);
    }
    // Line-art dropout adds the brightness offset.
    SCANPARAMETER_UNION art{};
    art.ScanMode = 0;
    art.ColorFilter = 3;
    std::vector<uint8_t> lineart = Ramp(256);
    model->AdjustSendingGammaTable(lineart.data(), 0, 256, &art);
    EXPECT_EQ(lineart[0], 30);
    // Adding 30 alone would give 198 here, so the dropout curve is also steeper than the ramp it
    // starts from.
    EXPECT_EQ(lineart[168], 255);
}

// The reverse of the even-byte case above: here the odd byte of each pair carries the value, and a
// 256-byte table has no such pairs and stays unchanged.
TEST(ModelFamily, KC10GammaOnOddBytesOnly)
{
    auto model = Make("CKC10");
    SCANPARAMETER_UNION p{};
    p.ScanMode = 2;
    p.ColorFilter = 1;
    std::vector<uint8_t> narrow = Ramp(256);
    model->AdjustSendingGammaTable(narrow.data(), 0, 256, &p);
    EXPECT_EQ(narrow, Ramp(256));
    std::vector<uint8_t> wide(512);
    for (size_t i = 0; i < 512; ++i)
        wide[i] = uint8_t(i % 2 == 1 ? i / 2 : 0xCD);
    model->AdjustSendingGammaTable(wide.data(), 0, 512, &p);
    EXPECT_EQ(wide[1], 31);                  // offset 31 on black
    EXPECT_EQ(wide[2 * 105 + 1], 255);       // high 105 and above is white
    EXPECT_EQ(wide[0], 0xCD);
    // A model without a gamma adjustment of its own passes the same request through untouched.
    auto plain = Make("CKA20");
    std::vector<uint8_t> untouched = Ramp(512);
    plain->AdjustSendingGammaTable(untouched.data(), 0, 512, &p);
    EXPECT_EQ(untouched, Ramp(512));
}

TEST(ModelFamily, SpecialGammaCurve)
{
    std::vector<uint8_t> src = Ramp(256), dst(256);
    MakeSpecialGamma(src.data(), dst.data(), 1.0, 0, 0, 255, 0);
    EXPECT_EQ(dst, src);
    // An offset of -40 moves the curve down and stops at 0: 10 would become -30 and is held at 0,
    // while 100 becomes 60.
    MakeSpecialGamma(src.data(), dst.data(), 1.0, -40, 0, 255, 0);
    EXPECT_EQ(dst[10], 0);
    EXPECT_EQ(dst[100], 60);
}

// Setting the inquiry clears bit 0 of byte 51 and bit 4 of byte 52. This happens in the caller's
// buffer as well as in the model's bytes, so the buffer must be writable and is not the device's
// raw answer afterwards.
TEST(ModelFamily, KE20MasksDeviceJpeg)
{
    CKE20 model;
    std::vector<uint8_t> inquiry(1157, 0);
    inquiry[2] = 2;
    inquiry[4] = 200;
    inquiry[51] = 0xFF;
    inquiry[52] = 0xFF;
    EXPECT_TRUE(model.SetInquiryData(inquiry.data()));
    EXPECT_EQ(inquiry[51], 0xFE);
    EXPECT_EQ(inquiry[52], 0xEF);
    EXPECT_EQ(model.InquiryBytes()[52], 0xEF);
}

}  // namespace
