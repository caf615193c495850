// The geometry functions refuse a request they cannot carry out with a
// clear detail code, leave the page as it was and return no image.
#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"

namespace {

// Runs four geometry functions through one table of adapters, crossing each with every broken
// image description, then tries unknown modes and a null input on their own. A refusal must show
// in three ways: a nonzero return, the exact detail code in status, and an output pointer that is
// still null. The crossed cases also compare the page's bytes before and after the call.
constexpr long kWrongArgument = -1007, kUnsupportedField = -1006, kNullPointer = -1013, kUnsupportedBits = -1014;

// Gives functions with different parameter lists one signature. The remaining arguments are fixed
// in the adapter, so a new function joins all the bad-description cases with a single entry.
struct Call {
  const char* name;
  long (*run)(TestPage& page, BYTE** out, long* status);
};

const Call kCalls[] = {
    {"DeskewCrop",
     [](TestPage& p, BYTE** out, long* st) {
       return PV_DeskewCrop(p.bytes.data(), out, &p.ni, 1, 0, AdjCrop{0, 0, 0, 0}, 0, 0, 3, st);
     }},
    {"AutoOrientation", [](TestPage& p, BYTE** out, long* st) { return PV_AutoOrientation(p.bytes.data(), out, &p.ni, 0, st); }},
    {"SwitchBackground", [](TestPage& p, BYTE** out, long* st) { return PV_SwitchBackground(p.bytes.data(), out, &p.ni, 0, st); }},
    {"Merge2Side",
     [](TestPage& p, BYTE** out, long* st) {
       return PV_Merge2Side(p.bytes.data(), p.bytes.data(), out, &p.ni, 0, 1, 0, AdjCrop{0, 0, 0, 0}, 0, st);
     }},
};

TEST_F(ImagingProcessing, GeometryFunctionsRefuseBadDescriptions) {
  struct Bad {
    const char* what;
    void (*spoil)(NIDATA& ni);
    long detail;
  };
  // Each entry spoils a sound 40 by 30 grey page. Its lines need 40 bytes, so 10 is too short. The
  // huge width raises BytesPerLine along with it, so the two still agree at 8 bits per pixel and
  // the refusal has to come from the size itself.
  const Bad bads[] = {
      {"zero width", [](NIDATA& ni) { ni.InImage.Pixel = 0; }, kWrongArgument},
      {"zero lines", [](NIDATA& ni) { ni.InImage.Line = 0; }, kWrongArgument},
      {"lines shorter than the width", [](NIDATA& ni) { ni.InImage.BytesPerLine = 10; }, kWrongArgument},
      {"2 bits per pixel", [](NIDATA& ni) { ni.InImage.BitsPerPixel = 2; }, kUnsupportedBits},
      {"JPEG input", [](NIDATA& ni) { ni.InImage.ScanMode |= NI_SCANMODE_JPEG; }, kUnsupportedBits},
      {"a width beyond all reason", [](NIDATA& ni) { ni.InImage.Pixel = 0xFFFFFFFFu; ni.InImage.BytesPerLine = 0xFFFFFFFFu; }, kWrongArgument},
  };
  for (const Call& call : kCalls)
    for (const Bad& bad : bads) {
      SCOPED_TRACE(testing::Message() << call.name << ": " << bad.what);
      // Built anew for each pair because spoil changes the description for good.
      TestPage page(8, 40, 30, 0);
      page.FillRect(10, 10, 30, 20, 230);
      bad.spoil(page.ni);
      const std::vector<BYTE> before = page.bytes;
      BYTE* out = nullptr;
      long status = 0;
      EXPECT_NE(call.run(page, &out, &status), 0);
      EXPECT_EQ(status, bad.detail);
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(page.bytes, before);
    }
}

TEST_F(ImagingProcessing, GeometryFunctionsRefuseUnknownModes) {
  TestPage page(8, 40, 30, 0);
  BYTE* out = nullptr;
  long status = 0;
  EXPECT_NE(PV_AutoOrientation(page.bytes.data(), &out, &page.ni, 3, &status), 0);
  EXPECT_EQ(status, kUnsupportedField);
  EXPECT_NE(PV_DeskewCrop(page.bytes.data(), &out, &page.ni, 2, 5, AdjCrop{0, 0, 0, 0}, 0, 0, 3, &status), 0);
  EXPECT_EQ(status, kUnsupportedField);
  EXPECT_NE(PV_DeskewCrop(page.bytes.data(), &out, &page.ni, 7, 0, AdjCrop{0, 0, 0, 0}, 0, 0, 3, &status), 0);
  EXPECT_EQ(status, kUnsupportedField);
  // Same modes as the table's DeskewCrop entry, so the null input is the only thing wrong.
  EXPECT_NE(PV_DeskewCrop(nullptr, &out, &page.ni, 1, 0, AdjCrop{0, 0, 0, 0}, 0, 0, 3, &status), 0);
  EXPECT_EQ(status, kNullPointer);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
