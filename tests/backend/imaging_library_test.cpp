// The stand-in image library as the backend loads it: its own mask, its
// exported names, and untrusted JPEG data refused without harm.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging_interface.h"

namespace {

class ImagingLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_LOCAL keeps the library's symbols out of the global lookup, so the tests reach them
    // through this handle. RTLD_NOW makes an unresolved function fail here and not at its first
    // call.
    lib = dlopen(KS_IMAGING_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the handle can still be
    // null here.
    if (lib) dlclose(lib);
  }
  template <typename T>
  T Fn(const char* name) {
    // A name the library lacks comes back as a null pointer, so a test has to check the result
    // before it calls through it.
    return reinterpret_cast<T>(dlsym(lib, name));
  }
  void* lib = nullptr;
};

TEST_F(ImagingLibrary, InitialisationReportsOnlyTheFeaturesItServes) {
  auto init = Fn<PV_InitializeLibEx_t>("InitializeLibEx");
  auto init2 = Fn<PV_InitializeLibEx2_t>("InitializeLibEx2");
  auto term = Fn<PV_TerminateLib_t>("TerminateLib");
  ASSERT_TRUE(init && init2 && term);
  // Starting with every bit set means that a call which leaves the mask alone, or only adds bits
  // to it, fails the comparison below.
  uint32_t mask = 0xFFFFFFFFu;
  char unused[] = "";
  EXPECT_GE(init(unused, &mask), 0);
  // Exactly the features whose functions it exports, and not the JPEG
  // library's own word (0x60000).
  EXPECT_EQ(mask, PV_FEATURE_GRAYSCALE | PV_FEATURE_CROP_DESKEW | PV_FEATURE_EDGE_CLEANUP |
                      PV_FEATURE_AUTO_COLOR_DETECTION | PV_FEATURE_BLANKPAGE_REMOVAL | PV_FEATURE_BINARIZATION |
                      PV_FEATURE_AUTO_ORIENTATION | PV_FEATURE_BG_COLOR_SETTING | PV_FEATURE_MERGE_TWO_SIDES |
                      PV_FEATURE_MULTISTREAM | PV_FEATURE_COLOR_REGISTRATION | PV_FEATURE_BOOK_SCAN_CORRECTION |
                      PV_FEATURE_ADV_COLORDROPOUT | PV_FEATURE_ADV_COLORDROPOUT_2 | PV_FEATURE_DESPECKLE |
                      PV_FEATURE_FORM_LINE_REMOVAL | PV_FEATURE_PUNCH_HOLE_REMOVAL | PV_FEATURE_BG_PROCESS |
                      PV_FEATURE_PATCH_CODE_DETECTION);
  uint32_t mask2 = 0xFFFFFFFFu;
  EXPECT_GE(init2(unused, nullptr, nullptr, nullptr, &mask2), 0);
  EXPECT_EQ(mask2, mask);
  // Two initialisations went before, so two terminations follow, and both have to report 0.
  EXPECT_EQ(term(), 0);
  EXPECT_EQ(term(), 0);
}

TEST_F(ImagingLibrary, ProcessingFunctionsItCannotDoAreNotExported) {
  for (const char* name : {"JpegEncoder"}) EXPECT_EQ(dlsym(lib, name), nullptr) << name;
  for (const char* name : {"TerminateLib", "SetDebugMode", "FreeMemory", "JpegDecoder", "GrayQuality", "lThreshold",
                           "BlankPageDetection", "DeskewCrop", "AutoColorDetection", "EdgeCleanup", "AutoOrientation",
                           "SwitchBackground", "Merge2Side", "GetMultipleImage", "ColorRegistration",
                           "BookScanCorrection", "AdvColorDrop", "AdvColorDrop2", "DoDespeckle", "FormLinesRemoval",
                           "PunchHoleRemoval", "BackgroundProcess", "PatchCode"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
}

TEST_F(ImagingLibrary, CropIsExportedOnceTheJpegLibraryHasIt) {
  auto crop = Fn<PV_JpegCrop_t>("JpegCrop");
  // The export has to agree with the build setting in both directions: a missing function fails
  // where the setting is 1, and a present one fails where it is not.
  ASSERT_EQ(crop != nullptr, KS_IMAGING_HAS_CROP == 1);
  // A build without the function has passed once its absence is confirmed.
  if (!crop) return;
  NIDATA ni = {};
  unsigned long size = 0;
  long status = 0;
  long height = 0;
  // Both buffers null: the crop engine is reset for the next page.
  EXPECT_EQ(crop(nullptr, nullptr, &ni, &size, &status, 0, &height), 0);
}

TEST_F(ImagingLibrary, DecoderRefusesDataThatIsNoJpeg) {
  auto decode = Fn<PV_JpegDecoder_t>("JpegDecoder");
  ASSERT_NE(decode, nullptr);
  std::vector<unsigned char> junk(256, 0x5A);
  junk[0] = 0xFF;
  junk[1] = 0xD8;  // a start marker and nothing valid after it
  NIDATA ni = {};
  void* out = nullptr;
  // The size goes in by pointer and starts as the full 256 bytes, so the refusal has to come from
  // the content and not from a short length.
  unsigned long size = junk.size();
  long status = 0;
  EXPECT_LT(decode(junk.data(), &out, &ni, &size, &status), 0);
  // After a refusal the output pointer must still be null, so a caller has no buffer to read or
  // release.
  EXPECT_EQ(out, nullptr);
}

}  // namespace
