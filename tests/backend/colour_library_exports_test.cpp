// The colour library through its four exports, as the backend binds them,
// with the profile the build writes for the ZOD50 model.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "colour_interface.h"

namespace {

class ColourExports : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = dlopen(KS_COLOUR_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    set_profile = reinterpret_cast<KS_Icc_SetProfile_t>(dlsym(lib, "KS_Icc_SetProfile"));
    set_intent = reinterpret_cast<KS_Icc_SetIntent_t>(dlsym(lib, "KS_Icc_SetIntent"));
    adjust = reinterpret_cast<KS_Icc_Adjust_t>(dlsym(lib, "KS_Icc_Adjust"));
    convert = reinterpret_cast<KS_Icc_Convert2_t>(dlsym(lib, "KS_Icc_Convert2"));
    ASSERT_TRUE(set_profile && set_intent && adjust && convert);
  }
  void TearDown() override {
    if (lib) dlclose(lib);
  }
  void* lib = nullptr;
  KS_Icc_SetProfile_t set_profile = nullptr;
  KS_Icc_SetIntent_t set_intent = nullptr;
  KS_Icc_Adjust_t adjust = nullptr;
  KS_Icc_Convert2_t convert = nullptr;
};

TEST_F(ColourExports, DeviceProfileConvertsALineInPlace) {
  ASSERT_EQ(set_profile(KS_TEST_PROFILE, nullptr, KS_ICC_INTENT_PERCEPTUAL, KS_ICC_FORMAT_RGB,
                        KS_ICC_SRGB_MAKER_PHOTO),
            static_cast<uint32_t>(KS_ICC_SRGB_MAKER_PHOTO));
  EXPECT_EQ(set_intent(KS_ICC_INTENT_ABSOLUTE, KS_ICC_FORMAT_RGB, KS_ICC_SRGB_MAKER_MIX), 0);
  uint8_t identity[256];
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(adjust(0.0, 0.0, 0.0, identity, identity, identity, 256), 0);
  // The emulated device's values are taken as raised to the power 1/1.8
  // over its sRGB page: grey 128 is about 74 in sRGB; black and white stay.
  std::vector<uint8_t> line = {128, 128, 128, 0, 0, 0, 255, 255, 255};
  ASSERT_EQ(convert(line.data(), line.data(), 3), 0);
  EXPECT_NEAR(line[0], 74, 3);
  EXPECT_NEAR(line[1], 74, 3);
  EXPECT_LE(line[3], 1);
  EXPECT_GE(line[6], 254);
}

// The tone curves come before the profile: a curve that raises the levels
// to the power 1/1.8 and the profile that undoes it leave grey alone.
TEST_F(ColourExports, ToneCurvesComeBeforeTheProfile) {
  ASSERT_EQ(set_profile(KS_TEST_PROFILE, nullptr, KS_ICC_INTENT_PERCEPTUAL, KS_ICC_FORMAT_RGB,
                        KS_ICC_SRGB_MAKER_PHOTO),
            static_cast<uint32_t>(KS_ICC_SRGB_MAKER_PHOTO));
  uint8_t curve[256];
  for (int i = 0; i < 256; ++i) curve[i] = static_cast<uint8_t>(std::lround(255 * std::pow(i / 255.0, 1 / 1.8)));
  EXPECT_EQ(adjust(0.0, 0.0, 0.0, curve, curve, curve, 256), 0);
  std::vector<uint8_t> line = {32, 32, 32, 128, 128, 128, 200, 200, 200};
  ASSERT_EQ(convert(line.data(), line.data(), 3), 0);
  EXPECT_NEAR(line[0], 32, 3);
  EXPECT_NEAR(line[3], 128, 3);
  EXPECT_NEAR(line[6], 200, 3);
}

TEST_F(ColourExports, MissingProfileIsAnUnknownColourSpace) {
  EXPECT_EQ(set_profile("/nonexistent/kestova_ds/NONE.icc", nullptr, 0, KS_ICC_FORMAT_RGB, KS_ICC_SRGB_MAKER_PHOTO),
            static_cast<uint32_t>(KS_ICC_UNKNOWN_COLOR_SPACE));
  uint8_t px[3] = {10, 20, 30};
  EXPECT_EQ(convert(px, px, 1), -1);
  EXPECT_EQ(px[0], 10);
  EXPECT_EQ(set_profile(KS_TEST_PROFILE, nullptr, 9, KS_ICC_FORMAT_RGB, 34),
            static_cast<uint32_t>(KS_ICC_UNKNOWN_COLOR_SPACE));
  EXPECT_EQ(convert(nullptr, px, 1), -1);
}

}  // namespace
