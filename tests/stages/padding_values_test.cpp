// Padding colours: from the kept background lines (the middle half of the
// first line per channel and side) or, without usable lines, from the
// gamma tables.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "interface/gamma_store.h"
#include "model/scanner.h"
#include "prepare/background_lines.h"
#include "registry/scanner_item.h"

namespace {

// The union is zeroed first, so fields not set here, such as ColorFilter and Compression, are 0
// until a test changes them.
SCANPARAMETER_UNION Req(uint32_t mode, uint8_t bits, uint32_t pixels, uint16_t method = 1)
{
    SCANPARAMETER_UNION p;
    std::memset(&p, 0, sizeof(p));
    p.Version = 200;
    p.ScanMode = mode;
    p.BitsPerPixel = bits;
    p.PixelNum = pixels;
    p.ScanMethod = method;
    return p;
}

// Tests call Make first, because it creates the gamma tables they edit and the model that Request
// writes to. Kept lines and table changes follow, then Request, and CountingPaddingValues reads
// them all.
class Padding : public ::testing::Test {
protected:
    void Make(std::vector<Device_Features> features = {})
    {
        // The feature list is closed by its end marker. It stays in a member because the model is
        // built from a pointer to its data.
        features.push_back(KS_FEATURE_LIST_END);
        list = features;
        ASSERT_TRUE(InternalInitializeItem(&item));
        model = std::make_unique<CScanner>(list.data());
        item.pScanner = model.get();
        ASSERT_TRUE(ResetGammaStore(&item, 0));
    }
    void TearDown() override
    {
        // The unique_ptr owns the model, so the record lets go of it before being deleted.
        item.pScanner = nullptr;
        InternalDeleteItem(&item);
    }
    // The first argument becomes the application's request, the second the device's. They are
    // separate because a scan method can differ between the two.
    void Request(const SCANPARAMETER_UNION& a, const SCANPARAMETER_UNION& d)
    {
        model->SetAPScanParameter(&a);
        model->DeviceParameters() = d;
    }
    // Entries 0 to 2 are the front colour and 3 to 5 the rear. Widening to int makes a failed
    // comparison print numbers.
    std::vector<int> Colours() const { return std::vector<int>(item.byPaddingColor, item.byPaddingColor + 6); }
    // Keeps one side (or two) of kept lines, as a background step leaves them.
    void Keep(const std::vector<uint8_t>& front, const std::vector<uint8_t>& rear, uint32_t pixels)
    {
        const size_t s = front.size();
        // One allocation holds both sides, with pRear pointing into its second half, so pRear must
        // never be freed by itself. The rear vector needs at least as many bytes as the front,
        // since the same count is copied from it.
        item.Background.pBuffer = new uint8_t[s * (rear.empty() ? 1 : 2)];
        std::memcpy(item.Background.pBuffer, front.data(), s);
        if (!rear.empty()) {
            item.Background.pRear = item.Background.pBuffer + s;
            std::memcpy(item.Background.pRear, rear.data(), s);
        }
        item.Background.dwSideSize = uint32_t(s);
        // Pixels are stored apart from the byte size: three planes of 8 pixels take 24 bytes a
        // side, yet the pixel count is 8.
        item.Background.dwStoredPixels = pixels;
    }

    // Declared before the model so that it is destroyed after it.
    std::vector<Device_Features> list;
    CScannerManagerScannerItem item;
    std::unique_ptr<CScanner> model;
};

// The expected colours list front then rear. A 7 stands for an entry the call must leave alone, as
// the test fills all six with 7 beforehand.
struct GammaPaddingCase {
    const char* name;
    uint32_t mode;
    bool invertFeature;
    std::vector<int> colours;
};

class PaddingFromGamma : public Padding, public ::testing::WithParamInterface<GammaPaddingCase> {};

// No lines are kept here, so the colours come from the gamma tables. On an identity ramp entry 220
// holds 220.
TEST_P(PaddingFromGamma, IdentityRampsGiveEntry220)
{
    const GammaPaddingCase& c = GetParam();
    Make(c.invertFeature ? std::vector<Device_Features>{static_cast<Device_Features>(59)}
                         : std::vector<Device_Features>{});
    std::memset(item.byPaddingColor, 7, 6);
    Request(Req(c.mode, 8, 100), Req(c.mode, 8, 100));
    EXPECT_TRUE(CountingPaddingValues(&item));
    EXPECT_EQ(Colours(), c.colours);
}

// Grey and line art write only the first entry of each side, colour writes three. The last case
// has 4 in its low byte like plain colour, but its high byte turns the result into zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaddingFromGamma,
    ::testing::Values(GammaPaddingCase{"grey", 2, false, {220, 7, 7, 220, 7, 7}},
                      GammaPaddingCase{"colour", 4, false, {220, 220, 220, 220, 220, 220}},
                      GammaPaddingCase{"lineart", 0, false, {0x00, 7, 7, 0x00, 7, 7}},
                      GammaPaddingCase{"lineartInverted", 0, true, {0xFF, 7, 7, 0xFF, 7, 7}},
                      GammaPaddingCase{"diffusion", 5, false, {0x00, 7, 7, 0x00, 7, 7}},
                      GammaPaddingCase{"infrared", 6, false, {220, 0x80, 0x80, 220, 0x80, 0x80}},
                      GammaPaddingCase{"ultraviolet", 7, false, {0, 0, 0, 0, 0, 0}},
                      GammaPaddingCase{"jpegColour", 0x03000004, false, {0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<GammaPaddingCase>& i) { return std::string(i.param.name); });

// Lowering entry 220 from 220 to 100 flips the line art fill from 0x00 to 0xFF.
TEST_F(Padding, DarkGammaGivesWhiteFillForLineArt)
{
    Make();
    // The four channel tables of 256 entries lie one after another, so channel c has its entry 220
    // at c * 256 + 220.
    for (uint32_t c = 0; c < 4; ++c)
        item.pGammaTable[c * 256 + 220] = 100;
    Request(Req(0, 1, 100), Req(0, 1, 100));
    CountingPaddingValues(&item);
    EXPECT_EQ(item.byPaddingColor[0], 0xFF);
}

// Filter 3 reads table 3 directly. Filter 0 mixes tables 1 to 3 with weights 1, 3 and 2: (10 + 60
// + 60) / 6 = 21. Table 0 still holds 220, so using it by mistake would show.
TEST_F(Padding, FilterChoosesItsOwnChannelTable)
{
    Make();
    item.pGammaTable[1 * 256 + 220] = 10;
    item.pGammaTable[2 * 256 + 220] = 20;
    item.pGammaTable[3 * 256 + 220] = 30;
    SCANPARAMETER_UNION a = Req(2, 8, 100);
    a.ColorFilter = 3;
    Request(a, a);
    CountingPaddingValues(&item);
    EXPECT_EQ(item.byPaddingColor[0], 30);
    a.ColorFilter = 0;
    Request(a, a);
    CountingPaddingValues(&item);
    EXPECT_EQ(item.byPaddingColor[0], (10 + 3 * 20 + 2 * 30) / 6);
}

TEST_F(Padding, ColourPlanesOfTheFirstLineGiveFrontAndRear)
{
    Make();
    const uint32_t p = 8;
    // Planes R, G, B of 8 bytes; only the middle half (bytes 2..5) counts.
    std::vector<uint8_t> front, rear;
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t i = 0; i < p; ++i) {
            // The outer bytes are extreme on purpose: averaging the whole first front plane would
            // give (4 * 50 + 4 * 255) / 8 = 152 instead of 50.
            front.push_back(i >= 2 && i < 6 ? uint8_t(50 * (c + 1)) : 255);
            rear.push_back(i >= 2 && i < 6 ? uint8_t(10 + c) : 0);
        }
    Keep(front, rear, p);
    Request(Req(4, 24, p, 4), Req(4, 24, p, 4));
    CountingPaddingValues(&item);
    // Sum of four bytes divided by P / 2 = 4.
    EXPECT_EQ(Colours(), (std::vector<int>{50, 100, 150, 10, 11, 12}));
}

// Only one side is kept, and its 90 must reach both colours. A fall back to the gamma tables would
// give 220.
TEST_F(Padding, RearOnlyRequestOnDuplexDeviceUsesTheRearLinesForBoth)
{
    Make();
    std::vector<uint8_t> kept(8, 90);
    Keep(kept, {}, 8);
    Request(Req(2, 8, 8, 5), Req(2, 8, 8, 4));
    CountingPaddingValues(&item);
    EXPECT_EQ(item.byPaddingColor[0], 90);
    EXPECT_EQ(item.byPaddingColor[3], 90);
}

// The sum 427 * 255 = 108885 divided by 425 is 256, which as a byte would be 0. The result
// therefore has to be capped at 255.
TEST_F(Padding, WhiteBackgroundNeverWrapsToBlack)
{
    Make();
    // P = 851: the middle half has 427 bytes but the divisor is 425.
    std::vector<uint8_t> kept(851, 255);
    Keep(kept, {}, 851);
    Request(Req(2, 8, 851), Req(2, 8, 851));
    CountingPaddingValues(&item);
    EXPECT_EQ(item.byPaddingColor[0], 255);
}

// The second and third planes would start at bytes 16 and 32, past the end of the 16 kept bytes,
// so those entries must not be read or written. The gamma path would have put 0x80 there.
TEST_F(Padding, ChannelsBeyondTheKeptLineKeepTheirColour)
{
    Make();
    // An 8-bit infrared line of P bytes holds one plane only.
    std::vector<uint8_t> kept(16, 60);
    Keep(kept, {}, 16);
    std::memset(item.byPaddingColor, 7, 6);
    Request(Req(6, 8, 16), Req(6, 8, 16));
    CountingPaddingValues(&item);
    EXPECT_EQ(Colours(), (std::vector<int>{60, 7, 7, 7, 7, 7}));
}

// Usable lines of 60 are present, so 220 shows that compression alone sends the choice to the
// gamma tables.
TEST_F(Padding, CompressedRequestTakesTheGammaTables)
{
    Make();
    std::vector<uint8_t> kept(16, 60);
    Keep(kept, {}, 16);
    SCANPARAMETER_UNION a = Req(2, 8, 16);
    a.Compression = 1;
    Request(a, a);
    CountingPaddingValues(&item);
    EXPECT_EQ(item.byPaddingColor[0], 220);
}

TEST_F(Padding, ClearingTheBackgroundForgetsTheLinesAndMarksGamma)
{
    Make();
    Keep(std::vector<uint8_t>(16, 60), {}, 16);
    // A value other than -1 is planted so that the loop below can see the markers being reset.
    item.Background.lMarker[0] = 300;
    DoClearBackground(&item);
    EXPECT_EQ(item.Background.pBuffer, nullptr);
    EXPECT_EQ(item.Background.pRear, nullptr);
    EXPECT_EQ(item.Background.dwSideSize, 0u);
    // The pixel count outlives the lines, so it cannot be used to tell whether lines are kept; the
    // buffer pointer can.
    EXPECT_EQ(item.Background.dwStoredPixels, 16u);
    for (int32_t m : item.Background.lMarker)
        EXPECT_EQ(m, -1);
    EXPECT_EQ(item.dwGammaChanged, 1u);
}

}  // namespace
