// The backend's wrappers over the image library: each one, with a fake in
// place of the bound library function, must hand the library exactly the
// description record of its operation (input part untouched, output part
// cleared except for its own fields), the right arguments, and return the
// library's result; without the function it must return -4005 and call
// nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "loading/image_library_binding.h"
#include "pv/pv_wrappers.h"

namespace {

// Differs from -4005, the code for an unbound function, so a passed-on result can't be mistaken
// for a refusal.
constexpr long kLibraryResult = 17;
constexpr long kLibraryDetail = -1234;

// What the fake library function saw.
struct Received {
  int calls = 0;
  // A copy taken during the call, so a change the wrapper makes to the caller's record afterwards
  // shows up as a difference.
  NIDATA ni = {};
  void* in = nullptr;
  void** out = nullptr;
  void* extra = nullptr;
  // The contents are copied as well as the address, because a block the wrapper builds for itself
  // may no longer exist once it has returned.
  BYTE extra_bytes[8] = {};
  long* status = nullptr;
  unsigned long* size = nullptr;
  unsigned long src_size = 0;
  long* strip_height = nullptr;
};
// The fakes are plain functions without a context argument, so what they saw has to go through a
// global. It is reset before each case; otherwise calls and pointers of the previous one would
// remain.
Received g_seen;

// Common part of the three fakes. It stores the pointers as given and writes a known detail
// through status, which lets a test see that the caller's own status variable was reached.
void Record(void* in, void** out, NIDATA* ni, long* status) {
  ++g_seen.calls;
  g_seen.ni = *ni;
  g_seen.in = in;
  g_seen.out = out;
  g_seen.status = status;
  if (status) *status = kLibraryDetail;
}

// Reads eight bytes from any extra argument that is not null, so whatever a test passes there must
// be at least that long. The rear page has 16 bytes and the custom colour block exactly eight.
long FakeProcess(void* in, void** out, NIDATA* ni, void* extra, long* status) {
  Record(in, out, ni, status);
  g_seen.extra = extra;
  if (extra) std::memcpy(g_seen.extra_bytes, extra, sizeof g_seen.extra_bytes);
  return kLibraryResult;
}

long FakeJpeg(void* in, void** out, NIDATA* ni, unsigned long* size, long* status) {
  Record(in, out, ni, status);
  g_seen.size = size;
  return kLibraryResult;
}

// Has the order of the library's crop function: the output size before the status, the source size
// and the strip height after it.
long FakeCrop(void* in, void** out, NIDATA* ni, unsigned long* size, long* status, unsigned long src_size,
              long* strip_height) {
  Record(in, out, ni, status);
  g_seen.size = size;
  g_seen.src_size = src_size;
  g_seen.strip_height = strip_height;
  return kLibraryResult;
}

// The page buffers are far smaller than the page described for them. That works because the fakes
// compare addresses and don't walk the pixels.
BYTE g_in[16];
BYTE g_rear[16];
BYTE* g_out = nullptr;
long g_status = 0;
unsigned long g_size = 0;
long g_strip = 0;
// Four different values of both signs, so that swapped sides or a lost sign show up in the record.
const AdjCrop kMargins = {-3, 5, 7, -11};

// A described page as the backend fills it, with a dirty output part that
// the wrappers must clear.
NIDATA DescribedPage(BYTE scan_type = 1, BYTE scan_mode = NI_MODE_RGB24) {
  // The whole record is zeroed first because the tests compare it byte by byte, and an unset byte
  // would differ at random. Model takes eight characters without a terminator.
  NIDATA ni;
  std::memset(&ni, 0, sizeof ni);
  std::memcpy(ni.Model, "12345678", 8);
  ni.InImage.ScanType = scan_type;
  ni.InImage.ScanMode = scan_mode;
  ni.InImage.BitsPerPixel = 24;
  ni.InImage.SamplePerPixel = 3;
  ni.InImage.Pixel = 0x12345;  // low 16 bits 9029: 1128 whole bytes of 1-bit pixels
  ni.InImage.Line = 100;
  ni.InImage.CurPages = 3;
  ni.InImage.XRes = 300;
  ni.InImage.YRes = 600;
  ni.InImage.BytesPerLine = 3 * 0x12345;
  ni.InImage.BackgroundColor = 200;
  // A non-zero filler in every output byte tells a field the wrapper cleared from one it forgot,
  // and also proves which fields a wrapper leaves to the caller.
  std::memset(&ni.OutImage, 0x5A, sizeof ni.OutImage);
  return ni;
}

// Works on a copy and zeroes the output part alone; this is the starting point for the expected
// record of most wrappers.
NIDATA Cleared(const NIDATA& page) {
  NIDATA ni = page;
  std::memset(&ni.OutImage, 0, sizeof ni.OutImage);
  return ni;
}

// Expected output fields shared by the wrappers that crop. The fixed values 2, 6, kMargins and 1
// must match the arguments in the calls that use it. OutMode is taken from ScanMode as it stands
// now, so a case that marks the input as JPEG has to set OutMode again afterwards. The black and
// white background is left alone.
void CropBlock(NIDATA& e, BYTE auto_crop) {
  e.OutImage.OutMode = e.InImage.ScanMode;
  e.OutImage.AutoCrop = auto_crop;
  e.OutImage.Rotate = 2;
  e.OutImage.AO.AOMode = 6;
  e.OutImage.Gray.BackgroundColor = e.InImage.BackgroundColor;
  e.OutImage.Color.BackgroundColorR = e.OutImage.Color.BackgroundColorG = e.OutImage.Color.BackgroundColorB =
      e.InImage.BackgroundColor;
  e.OutImage.AdjCrop.Left = kMargins.Left;
  e.OutImage.AdjCrop.Top = kMargins.Top;
  e.OutImage.AdjCrop.Right = kMargins.Right;
  e.OutImage.AdjCrop.Bottom = kMargins.Bottom;
  e.OutImage.BadPixelRemoval = 1;
}

// Unlike the crop block, this sets the black and white background too, so it must be applied after
// CropBlock to replace the page's own level of 200.
void AllBackgrounds(NIDATA& e, BYTE level) {
  e.OutImage.BW.BackgroundColor = e.OutImage.Gray.BackgroundColor = level;
  e.OutImage.Color.BackgroundColorR = e.OutImage.Color.BackgroundColorG = e.OutImage.Color.BackgroundColorB = level;
}

// Returns an empty string for equal records, otherwise the offset of the first differing byte with
// both values. The offset leads to the field in NIDATA, which a plain memcmp would not give.
std::string FirstDifference(const NIDATA& want, const NIDATA& got) {
  const BYTE* a = reinterpret_cast<const BYTE*>(&want);
  const BYTE* b = reinterpret_cast<const BYTE*>(&got);
  for (size_t i = 0; i < sizeof(NIDATA); ++i)
    if (a[i] != b[i])
      return "byte " + std::to_string(i) + ": want " + std::to_string(a[i]) + ", got " + std::to_string(b[i]);
  return "";
}

// Names the signature behind a bound pointer. It decides which fake is stored and which pointer
// type is used to store it.
enum class Slot { Process, Jpeg, Crop };

// One wrapper call together with what the library must receive. The call is made through a lambda
// because the wrappers differ in their parameters; the expected record is worked out from the
// untouched page, so a wrapper that changes its input can't change the expectation too.
struct Case {
  const char* name;
  // The type is lost here, so slot must name the true type of this pointer.
  void* binding;  // address of the bound pointer
  Slot slot;
  std::function<long(NIDATA*)> call;
  std::function<NIDATA(const NIDATA&)> expected;  // from the described page
  void* in;
  // False for wrappers that have no output parameter; the library must then get a null pointer in
  // its place.
  bool out_passed;
  const BYTE* extra;  // nullptr: no extra argument
};

// The first three bytes are the colour arguments 10, 20, 30 of the custom AdvColorDrop2 call; the
// other five are what the wrapper is expected to add itself.
const BYTE kCustomColour[8] = {10, 20, 30, 255, 255, 255, 0, 0};

// Both table tests run through this list, so a wrapper added here is checked with and without its
// library function. The lambdas capture nothing and use the global buffers, which the tests later
// compare by address.
std::vector<Case> Cases() {
  std::vector<Case> c;
  // Because the output part is not cleared, every output byte not set below must still hold the
  // filler 0x5A. The line length follows from the low 16 bits of the width: 0x12345 becomes 9029,
  // and 9029 / 8 is 1128.
  c.push_back({"lThreshold", &g_lThreshold, Slot::Process,
               [](NIDATA* ni) { return PV_lThreshold(g_in, &g_out, ni, 22, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = p;  // the output part is the caller's
                 e.OutImage.OutMode = 1;
                 e.OutImage.BW.Mode = 1;
                 e.OutImage.BW.DyThreshold = 22;
                 e.OutImage.BW.BytesPerLine = 1128;
                 e.OutImage.BW.ColorFilter = 0;
                 e.OutImage.BW.BWThreshold = 128;
                 return e;
               },
               g_in, true, nullptr});
  c.push_back({"GrayQuality", &g_GrayQuality, Slot::Process,
               [](NIDATA* ni) { return PV_GrayQuality(g_in, &g_out, ni, 1, 230, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = 2;
                 e.OutImage.Gray.Mode = 1;
                 e.OutImage.Gray.BackgroundColor = 255;
                 e.OutImage.Gray.BackgroundLevel = 230;
                 return e;
               },
               g_in, true, nullptr});
  // The level 0 is raised to 1, while mode 0 is passed on and equals the cleared field.
  c.push_back({"GrayQuality threshold 0 becomes 1", &g_GrayQuality, Slot::Process,
               [](NIDATA* ni) { return PV_GrayQuality(g_in, &g_out, ni, 0, 0, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = 2;
                 e.OutImage.Gray.BackgroundColor = 255;
                 e.OutImage.Gray.BackgroundLevel = 1;
                 return e;
               },
               g_in, true, nullptr});
  // Mode 0 passes the threshold 40 and ignores the size 3072, so RefBlankSize stays 0.
  c.push_back({"BlankPageDetection by threshold", &g_BlankPageDetection, Slot::Process,
               [](NIDATA* ni) { return PV_BlankPageDetection(g_in, ni, 0, 40, 3072, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.BlankThreshold = 40;
                 return e;
               },
               g_in, false, nullptr});
  // Mode 1 passes the size and replaces the caller's threshold 40 with a fixed 50.
  c.push_back({"BlankPageDetection by size", &g_BlankPageDetection, Slot::Process,
               [](NIDATA* ni) { return PV_BlankPageDetection(g_in, ni, 1, 40, 3072, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.RefBlankSize = 3072;
                 e.OutImage.BlankThreshold = 50;
                 return e;
               },
               g_in, false, nullptr});
  // An unknown mode still reaches the library, with nothing requested in the cleared output part.
  c.push_back({"BlankPageDetection other mode", &g_BlankPageDetection, Slot::Process,
               [](NIDATA* ni) { return PV_BlankPageDetection(g_in, ni, 2, 40, 3072, &g_status); }, Cleared,
               g_in, false, nullptr});
  c.push_back({"PunchHoleRemoval", &g_PunchHoleRemoval, Slot::Process,
               [](NIDATA* ni) { return PV_PunchHoleRemoval(g_in, &g_out, ni, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = p.InImage.ScanMode;
                 e.OutImage.HoleRemoval = 1;
                 return e;
               },
               g_in, true, nullptr});
  c.push_back({"AutoOrientation", &g_AutoOrientation, Slot::Process,
               [](NIDATA* ni) { return PV_AutoOrientation(g_in, &g_out, ni, 6, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = p.InImage.ScanMode;
                 e.OutImage.AO.AOMode = 6;
                 return e;
               },
               g_in, true, nullptr});
  // The arguments 4 and 9 go to ratio and dotsNumber; isZeroBlack is set without an argument for
  // it.
  c.push_back({"DoDespeckle", &g_DoDespeckle, Slot::Process,
               [](NIDATA* ni) { return PV_DoDespeckle(g_in, &g_out, ni, 4, 9, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = p.InImage.ScanMode;
                 e.OutImage.Noise.ratio = 4;
                 e.OutImage.Noise.isZeroBlack = 1;
                 e.OutImage.Noise.dotsNumber = 9;
                 return e;
               },
               g_in, true, nullptr});
  // The depth argument chooses the block to fill: 8 fills Gray, 1 fills BW. The colour mode goes
  // to ColorFilter and the remaining values are fixed.
  c.push_back({"AdvColorDrop to grey", &g_AdvColorDrop, Slot::Process,
               [](NIDATA* ni) { return PV_AdvColorDrop(g_in, &g_out, ni, 8, 2, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = 2;
                 e.OutImage.Gray.Mode = 2;
                 e.OutImage.Gray.AdvDrop = 65;
                 e.OutImage.Gray.ColorFilter = 2;
                 e.OutImage.Gray.BackgroundColor = 255;
                 e.OutImage.Gray.BackgroundLevel = 247;
                 e.OutImage.Gray.DropThreshold = 10;
                 return e;
               },
               g_in, true, nullptr});
  // Mode 4 is not accepted here, so ColorFilter stays 0, yet the rest of the request is filled and
  // the library is called.
  c.push_back({"AdvColorDrop to black and white, mode out of range", &g_AdvColorDrop, Slot::Process,
               [](NIDATA* ni) { return PV_AdvColorDrop(g_in, &g_out, ni, 1, 4, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = 1;
                 e.OutImage.BW.AdvDrop = 65;
                 e.OutImage.BW.BackgroundColor = 255;
                 e.OutImage.BW.BWThreshold = 128;
                 e.OutImage.BW.DropThreshold = 10;
                 return e;
               },
               g_in, true, nullptr});
  // With a depth of neither 8 nor 1 no block is filled and even OutMode stays 0, but the call
  // still goes through.
  c.push_back({"AdvColorDrop other depth", &g_AdvColorDrop, Slot::Process,
               [](NIDATA* ni) { return PV_AdvColorDrop(g_in, &g_out, ni, 24, 2, &g_status); }, Cleared, g_in,
               true, nullptr});
  // The argument after the mode shows in AdvDrop: 1 gives 129 here, while the 0 of the
  // out-of-range case below gives 65. The colour 10, 20, 30 is not passed on, since mode 5 needs
  // no extra argument.
  c.push_back({"AdvColorDrop2 to grey, quality", &g_AdvColorDrop2, Slot::Process,
               [](NIDATA* ni) { return PV_AdvColorDrop2(g_in, &g_out, ni, 8, 5, 1, 33, 10, 20, 30, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = 2;
                 e.OutImage.Gray.AdvDrop = 129;
                 e.OutImage.Gray.ColorFilter = 5;
                 e.OutImage.Gray.DropThreshold = 33;
                 e.OutImage.Gray.BackgroundColor = 255;
                 e.OutImage.Gray.BackgroundLevel = 247;
                 return e;
               },
               g_in, true, nullptr});
  // Mode 4 is the custom colour here, so the three colour values travel in an extra block.
  // Compared with the AdvColorDrop case for black and white, the line length is set as well.
  c.push_back({"AdvColorDrop2 custom to black and white", &g_AdvColorDrop2, Slot::Process,
               [](NIDATA* ni) { return PV_AdvColorDrop2(g_in, &g_out, ni, 1, 4, 7, 33, 10, 20, 30, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = 1;
                 e.OutImage.BW.AdvDrop = 1;
                 e.OutImage.BW.ColorFilter = 4;
                 e.OutImage.BW.BackgroundColor = 255;
                 e.OutImage.BW.DropThreshold = 33;
                 e.OutImage.BW.BWThreshold = 128;
                 e.OutImage.BW.BytesPerLine = 1128;
                 return e;
               },
               g_in, true, kCustomColour});
  // Mode 6 leaves ColorFilter at 0 and passes no colour block, but the threshold 33 is still
  // handed over.
  c.push_back({"AdvColorDrop2 mode out of range", &g_AdvColorDrop2, Slot::Process,
               [](NIDATA* ni) { return PV_AdvColorDrop2(g_in, &g_out, ni, 8, 6, 0, 33, 10, 20, 30, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = 2;
                 e.OutImage.Gray.AdvDrop = 65;
                 e.OutImage.Gray.DropThreshold = 33;
                 e.OutImage.Gray.BackgroundColor = 255;
                 e.OutImage.Gray.BackgroundLevel = 247;
                 return e;
               },
               g_in, true, nullptr});
  // Input and output are both marked as JPEG with 0x80. CropBlock runs first and copies the
  // unmarked scan mode, which is why OutMode is set again after the input has been marked.
  c.push_back({"JpegCrop", &g_JpegCrop, Slot::Crop,
               [](NIDATA* ni) {
                 return PV_JpegCrop(g_in, &g_out, ni, 0x3A, 4096, &g_size, 1, 1, 2, 6, kMargins, 1, &g_strip,
                                    &g_status);
               },
               [](const NIDATA& p) {
                 NIDATA e = p;  // the output part is the caller's
                 CropBlock(e, 1);
                 e.InImage.ScanMode = p.InImage.ScanMode | 0x80;
                 e.OutImage.OutMode = e.InImage.ScanMode;
                 e.OutImage.Color.Compression = e.OutImage.Gray.Compression = 2;
                 e.OutImage.Color.JPEGQuality = e.OutImage.Gray.JPEGQuality = 0x3A;
                 e.OutImage.BadPixelRemoval = 0x5A | 1;  // added to what the caller had
                 return e;
               },
               g_in, true, nullptr});
  // With both switches 0 the output keeps the plain scan mode while the input is still marked as
  // JPEG. OutMode has to be taken before the mark is set. Quality, rotation and margins are
  // ignored, so the rest of the output part keeps the caller's bytes.
  c.push_back({"JpegCrop raw out without crop", &g_JpegCrop, Slot::Crop,
               [](NIDATA* ni) {
                 return PV_JpegCrop(g_in, &g_out, ni, 0x3A, 4096, &g_size, 0, 0, 2, 6, kMargins, 1, &g_strip,
                                    &g_status);
               },
               [](const NIDATA& p) {
                 NIDATA e = p;
                 e.OutImage.OutMode = p.InImage.ScanMode;
                 e.InImage.ScanMode = p.InImage.ScanMode | 0x80;
                 return e;
               },
               g_in, true, nullptr});
  // The input here is raw, so the mark 0x80 goes to OutMode alone and ScanMode must stay as it
  // was, unlike in JpegCrop.
  c.push_back({"JpegEncoder", &g_JpegEncoder, Slot::Jpeg,
               [](NIDATA* ni) { return PV_JpegEncoder(g_in, &g_out, ni, 0x1A, &g_size, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = p.InImage.ScanMode | 0x80;
                 e.OutImage.Color.Compression = e.OutImage.Gray.Compression = 2;
                 e.OutImage.Color.JPEGQuality = e.OutImage.Gray.JPEGQuality = 0x1A;
                 return e;
               },
               g_in, true, nullptr});
  c.push_back({"SwitchBackground", &g_SwitchBackground, Slot::Process,
               [](NIDATA* ni) { return PV_SwitchBackground(g_in, &g_out, ni, 0, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = p.InImage.ScanMode;
                 return e;
               },
               g_in, true, nullptr});
  // Uses the same library function as SwitchBackground; the crop fields make the difference. The
  // requested level 77 replaces the page's 200 that CropBlock filled in.
  c.push_back({"SwitchBGAndDeskewCrop", &g_SwitchBackground, Slot::Process,
               [](NIDATA* ni) { return PV_SwitchBGAndDeskewCrop(g_in, &g_out, ni, 77, 2, 6, kMargins, 1, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 CropBlock(e, 1);
                 e.OutImage.Gray.BackgroundColor = 77;
                 e.OutImage.Color.BackgroundColorR = e.OutImage.Color.BackgroundColorG =
                     e.OutImage.Color.BackgroundColorB = 77;
                 return e;
               },
               g_in, true, nullptr});
  // The first colour value, 1, also serves as the grey and the black and white background, and the
  // single width 44 is used for all four edges.
  c.push_back({"EdgeCleanup", &g_EdgeCleanup, Slot::Process,
               [](NIDATA* ni) { return PV_EdgeCleanup(g_in, &g_out, ni, 1, 2, 3, 44, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = p.InImage.ScanMode;
                 e.OutImage.EdgeCleanup = 1;
                 e.OutImage.Color.BackgroundColorR = 1;
                 e.OutImage.Color.BackgroundColorG = 2;
                 e.OutImage.Color.BackgroundColorB = 3;
                 e.OutImage.Gray.BackgroundColor = e.OutImage.BW.BackgroundColor = 1;
                 e.OutImage.Edge.Left = e.OutImage.Edge.Top = e.OutImage.Edge.Right = e.OutImage.Edge.Bottom = 44;
                 return e;
               },
               g_in, true, nullptr});
  c.push_back({"BookScanCorrection", &g_BookScanCorrection, Slot::Process,
               [](NIDATA* ni) { return PV_BookScanCorrection(g_in, &g_out, ni, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = p.InImage.ScanMode;
                 return e;
               },
               g_in, true, nullptr});
  // The line length is signed and must arrive as -354, without being cut or made positive.
  c.push_back({"FormLineRemoval", &g_FormLinesRemoval, Slot::Process,
               [](NIDATA* ni) { return PV_FormLineRemoval(g_in, &g_out, ni, 2, -354, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = p.InImage.ScanMode;
                 e.OutImage.FormLineRemoval.byteLineTypeBeRemoved = 2;
                 e.OutImage.FormLineRemoval.sLinePixelLengthIn300Dpi = -354;
                 return e;
               },
               g_in, true, nullptr});
  c.push_back({"PatchCode", &g_PatchCode, Slot::Process,
               [](NIDATA* ni) { return PV_PatchCode(g_in, ni, &g_status); }, Cleared, g_in, false, nullptr});
  // The rear page travels as the extra argument. Mode 1 becomes 0xC1 in the record.
  c.push_back({"Merge2Side", &g_Merge2Side, Slot::Process,
               [](NIDATA* ni) { return PV_Merge2Side(g_in, g_rear, &g_out, ni, 1, 2, 6, kMargins, 1, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 CropBlock(e, 1);
                 e.OutImage.Merge2Side = 0xC1;
                 return e;
               },
               g_in, true, g_rear});
  // Mode 9 leaves the merge field at 0, but the crop request and the rear page are still handed
  // over.
  c.push_back({"Merge2Side other mode", &g_Merge2Side, Slot::Process,
               [](NIDATA* ni) { return PV_Merge2Side(g_in, g_rear, &g_out, ni, 9, 2, 6, kMargins, 1, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 CropBlock(e, 1);
                 return e;
               },
               g_in, true, g_rear});
  // This wrapper takes no input page, so the library must get a null input pointer.
  c.push_back({"GetMultipleImage", &g_GetMultipleImage, Slot::Process,
               [](NIDATA* ni) { return PV_GetMultipleImage(&g_out, ni, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = p.InImage.ScanMode;
                 return e;
               },
               nullptr, true, nullptr});
  c.push_back({"ColorRegistration", &g_ColorRegistration, Slot::Process,
               [](NIDATA* ni) { return PV_ColorRegistration(g_in, &g_out, ni, &g_status); },
               [](const NIDATA& p) {
                 NIDATA e = Cleared(p);
                 e.OutImage.OutMode = p.InImage.ScanMode;
                 return e;
               },
               g_in, true, nullptr});
  return c;
}

// The casts undo the loss of type in Case::binding. A slot that doesn't fit the pointer would
// store a function of the wrong signature, and the wrapper would then call it with the wrong
// arguments.
void Bind(void* binding, Slot slot) {
  switch (slot) {
    case Slot::Process: *static_cast<PV_ProcessFunction_t*>(binding) = FakeProcess; break;
    case Slot::Jpeg: *static_cast<PV_JpegEncoder_t*>(binding) = FakeJpeg; break;
    case Slot::Crop: *static_cast<PV_JpegCrop_t*>(binding) = FakeCrop; break;
  }
}

// The bound pointers are globals shared by the whole test program. Clearing them before and after
// each test keeps a fake of one test from being called in another.
class PvWrappers : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearPictavoBindings();
    g_seen = Received{};
  }
  void TearDown() override { ClearPictavoBindings(); }
};

TEST_F(PvWrappers, EachHandsTheLibraryItsRecordAndArgumentsAndReturnsItsResult) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ClearPictavoBindings();
    g_seen = Received{};
    Bind(c.binding, c.slot);
    // Kept constant beside the working copy, so that the expected record is built from the page as
    // it was before the call.
    const NIDATA page = DescribedPage();
    NIDATA ni = page;
    EXPECT_EQ(c.call(&ni), kLibraryResult);
    // Stops the test here if the library was not called exactly once, because the comparisons
    // below would be about an empty or repeated recording.
    ASSERT_EQ(g_seen.calls, 1);
    const NIDATA want = c.expected(page);
    EXPECT_EQ(FirstDifference(want, g_seen.ni), "");
    EXPECT_EQ(FirstDifference(g_seen.ni, ni), "") << "the caller's record is the one the library saw";
    EXPECT_EQ(g_seen.in, c.in);
    EXPECT_EQ(g_seen.out, c.out_passed ? reinterpret_cast<void**>(&g_out) : nullptr);
    EXPECT_EQ(g_seen.status, &g_status);
    EXPECT_EQ(g_status, kLibraryDetail);
    // The other two signatures have no extra argument; their sizes are not compared in this test.
    if (c.slot != Slot::Process) continue;
    // The rear page is the caller's buffer and must arrive by address. Another extra block is
    // built by the wrapper, so its address is unknown and its eight bytes are compared instead.
    if (c.extra == g_rear) {
      EXPECT_EQ(g_seen.extra, g_rear);
    } else if (c.extra) {
      ASSERT_NE(g_seen.extra, nullptr);
      EXPECT_EQ(0, std::memcmp(g_seen.extra_bytes, c.extra, 8));
    } else {
      EXPECT_EQ(g_seen.extra, nullptr);
    }
  }
}

// The wrapper takes the source size before the output size, while the library takes them the other
// way round with the status in between. Both sizes are integers or pointers to them, so each is
// checked at its own place.
TEST_F(PvWrappers, JpegCropPassesItsSizesInTheLibrarysOrder) {
  g_JpegCrop = FakeCrop;
  NIDATA ni = DescribedPage();
  PV_JpegCrop(g_in, &g_out, &ni, 0x3A, 4096, &g_size, 1, 1, 2, 6, kMargins, 1, &g_strip, &g_status);
  EXPECT_EQ(g_seen.size, &g_size);
  EXPECT_EQ(g_seen.src_size, 4096u);
  EXPECT_EQ(g_seen.strip_height, &g_strip);
}

TEST_F(PvWrappers, WithoutTheLibraryFunctionEachReturnsNotBoundAndCallsNothing) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ClearPictavoBindings();
    g_seen = Received{};
    const NIDATA page = DescribedPage();
    NIDATA ni = page;
    // The bindings were cleared just before, so each wrapper has to notice the null pointer
    // itself.
    EXPECT_EQ(c.call(&ni), -4005);
    EXPECT_EQ(g_seen.calls, 0);
    // The output part is cleared before the check, except where the caller
    // keeps it; the input part is never touched.
    const bool keeps_output = std::string(c.name).rfind("lThreshold", 0) == 0 ||
                              std::string(c.name).rfind("JpegCrop", 0) == 0;
    // The choice goes by the start of the case name, so a renamed lThreshold or JpegCrop case
    // would be checked against the wrong record. For JpegCrop this also shows that the input gets
    // its JPEG mark only after the function was found.
    EXPECT_EQ(FirstDifference(keeps_output ? page : Cleared(page), ni), "");
  }
}

// The caller passes no NIDATA here; the wrapper builds one from the JPEG information, and the test
// sees it through the copy the fake takes.
TEST_F(PvWrappers, JpegDecoderDescribesThePageInARecordOfItsOwn) {
  g_JpegDecoder = FakeJpeg;
  // Just the JPEG start and end markers. The fake decodes nothing, so no picture data is needed.
  BYTE jpeg[4] = {0xFF, 0xD8, 0xFF, 0xD9};
  unsigned long size = sizeof jpeg;
  struct Depth {
    uint32_t bpp;
    BYTE mode, bits, samples;
  };
  // A depth of 1 is described as 8-bit grey with one sample, the same as depth 8. An unsupported
  // depth such as 16 leaves mode, bits and samples at 0, and the library is still called.
  for (const Depth d : {Depth{24, 4, 24, 3}, Depth{8, 2, 8, 1}, Depth{1, 2, 8, 1}, Depth{16, 0, 0, 0}}) {
    SCOPED_TRACE(d.bpp);
    // The resolution is wider than its field in the record: 0x1012C keeps 0x012C, which is 300.
    const JPEGRAWINFO info = {2480, 3508, 7440, 0x1012C, d.bpp};
    EXPECT_EQ(PV_JpegDecoder(jpeg, &size, &g_out, &info, &g_status), kLibraryResult);
    NIDATA want;
    std::memset(&want, 0, sizeof want);
    want.InImage.Pixel = 2480;
    want.InImage.Line = 3508;
    want.InImage.BytesPerLine = 7440;
    want.InImage.XRes = want.InImage.YRes = 300;  // the low 16 bits of the resolution
    want.InImage.ScanMode = d.mode;
    want.InImage.BitsPerPixel = d.bits;
    want.InImage.SamplePerPixel = d.samples;
    EXPECT_EQ(FirstDifference(want, g_seen.ni), "");
    EXPECT_EQ(g_seen.in, jpeg);
    EXPECT_EQ(g_seen.out, reinterpret_cast<void**>(&g_out));
    EXPECT_EQ(g_seen.size, &size);
    EXPECT_EQ(g_seen.status, &g_status);
  }
  // Takes the fake away again, so that the same wrapper can be checked without its library
  // function.
  ClearPictavoBindings();
  const JPEGRAWINFO info = {1, 1, 3, 300, 24};
  EXPECT_EQ(PV_JpegDecoder(jpeg, &size, &g_out, &info, &g_status), -4005);
}

// The crop request by page side, for the flatbed multi-crop too.
TEST_F(PvWrappers, DeskewCropAsksTheCropOfThePageSide) {
  g_DeskewCrop = FakeProcess;
  struct Row {
    BYTE scan_type;
    int multi_crop;
    BYTE auto_crop;
  };
  // The multi-crop switch matters for scan type 0 alone, where it turns 33 into 129. Type 2 gives
  // 65 with or without it, and the other types, including the unknown 7, give 1.
  const Row rows[] = {{0, 0, 33}, {0, 1, 129}, {1, 0, 1}, {1, 1, 1}, {2, 0, 65}, {2, 1, 65}, {3, 0, 1}, {7, 0, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "side " << int(r.scan_type) << " multi " << r.multi_crop);
    const NIDATA page = DescribedPage(r.scan_type, NI_MODE_GRAY);
    NIDATA ni = page;
    EXPECT_EQ(PV_DeskewCrop(g_in, &g_out, &ni, 2, 6, kMargins, 1, r.multi_crop, 9, &g_status), kLibraryResult);
    NIDATA want = Cleared(page);
    CropBlock(want, r.auto_crop);  // background 9 keeps the crop block's colours
    EXPECT_EQ(FirstDifference(want, g_seen.ni), "");
  }
}

TEST_F(PvWrappers, DeskewCropBackgroundSetting) {
  g_DeskewCrop = FakeProcess;
  struct Row {
    BYTE bg_mode;
    std::function<void(NIDATA&)> apply;
  };
  const Row rows[] = {
      {0, [](NIDATA& e) { AllBackgrounds(e, 255); }},
      {1, [](NIDATA& e) { AllBackgrounds(e, 0); }},
      {2,
       [](NIDATA& e) {
         AllBackgrounds(e, 255);
         e.OutImage.EdgeCleanup = 2;
         // A tenth of an inch at 300 x 600 dpi.
         e.OutImage.Edge.Left = e.OutImage.Edge.Right = 30;
         e.OutImage.Edge.Top = e.OutImage.Edge.Bottom = 60;
       }},
      {3, [](NIDATA&) {}},
  };
  // Mode 2 asks for white backgrounds and an edge cleanup whose widths follow each direction's own
  // resolution: 300 / 10 = 30 at the sides, 600 / 10 = 60 at top and bottom. Mode 3 changes
  // nothing, so grey and colour keep the page's 200.
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.bg_mode));
    const NIDATA page = DescribedPage(1);
    NIDATA ni = page;
    PV_DeskewCrop(g_in, &g_out, &ni, 2, 6, kMargins, 1, 0, r.bg_mode, &g_status);
    NIDATA want = Cleared(page);
    CropBlock(want, 1);
    // Has to come after CropBlock, whose background levels it replaces.
    r.apply(want);
    EXPECT_EQ(FirstDifference(want, g_seen.ni), "");
  }
}

TEST_F(PvWrappers, DeskewCropWithoutBadPixelRemovalLeavesItsBitClear) {
  g_DeskewCrop = FakeProcess;
  NIDATA ni = DescribedPage();
  // The output part starts out as 0x5A, so a 0 in the field shows that it was really cleared and
  // not just left alone.
  PV_DeskewCrop(g_in, &g_out, &ni, 1, 0, AdjCrop{0, 0, 0, 0}, 0, 0, 3, &g_status);
  EXPECT_EQ(int{g_seen.ni.OutImage.BadPixelRemoval}, 0);
  EXPECT_EQ(int{g_seen.ni.OutImage.Rotate}, 1);
}

// The sensitivity is held between 1 and 99: 0 becomes 1, and 100 and 150 become 99. Mode 1 gives
// the output mode 0xC000; modes 0 and 2 give 0x8000.
TEST_F(PvWrappers, AutoColorDetectionLimitsTheSensitivity) {
  g_AutoColorDetection = FakeProcess;
  struct Row {
    BYTE sensitivity, mode;
    BYTE threshold;
    WORD out_mode;
  };
  const Row rows[] = {{0, 0, 1, 0x8000},  {1, 1, 1, 0xC000},    {50, 0, 50, 0x8000},
                      {99, 2, 99, 0x8000}, {100, 1, 99, 0xC000}, {150, 0, 99, 0x8000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.sensitivity));
    const NIDATA page = DescribedPage();
    NIDATA ni = page;
    // The output pointer may be null here and must be passed on as null.
    EXPECT_EQ(PV_AutoColorDetection(g_in, nullptr, &ni, r.sensitivity, r.mode, &g_status), kLibraryResult);
    NIDATA want = Cleared(page);
    want.OutImage.OutMode = r.out_mode;
    want.OutImage.ACThreshold = r.threshold;
    EXPECT_EQ(FirstDifference(want, g_seen.ni), "");
    EXPECT_EQ(g_seen.out, nullptr);
  }
}

// The type picks the base value, 0x30 for smoothing and 0xF1 for removal. Mode 1 adds 1 to
// smoothing, giving 0x31; the automatic fill adds 2 to removal, giving 0xF3. Another type leaves
// the field at 0 but still calls the library.
TEST_F(PvWrappers, BackgroundProcessRequests) {
  g_BackgroundProcess = FakeProcess;
  struct Row {
    const char* name;
    BYTE type, mode, fill_mode;
    BYTE smooth;
    bool custom_fill;
  };
  const Row rows[] = {
      {"smooth", 1, 0, 0, 0x30, false},
      {"smooth, mode 1", 1, 1, 0, 0x31, false},
      {"smooth keeps smoothing whatever the fill choice", 1, 1, 1, 0x31, false},
      {"removal, custom fill", 2, 0, 0, 0xF1, true},
      {"removal, automatic fill", 2, 0, 1, 0xF3, false},
      {"removal, other fill", 2, 0, 5, 0xF1, false},
      {"other type", 3, 1, 0, 0x00, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const NIDATA page = DescribedPage();
    NIDATA ni = page;
    EXPECT_EQ(PV_BackgroundProcess(g_in, &g_out, &ni, r.type, 12, r.mode, r.fill_mode, 40, 50, 60, 70, &g_status),
              kLibraryResult);
    NIDATA want = Cleared(page);
    // An exception to the untouched input part: this wrapper also sets the page's background level
    // there, from 200 to 255.
    want.InImage.BackgroundColor = 255;
    want.OutImage.OutMode = page.InImage.ScanMode;
    want.OutImage.Mask.BackgroundSensitivity = 12;
    want.OutImage.Gray.BackgroundColor = 255;
    want.OutImage.Color.BackgroundColorR = want.OutImage.Color.BackgroundColorG =
        want.OutImage.Color.BackgroundColorB = 255;
    want.OutImage.BackgroundSmooth = r.smooth;
    // A custom fill replaces the white set above, with 40 for grey and 50, 60, 70 for the colour
    // channels. It applies to removal with fill mode 0; smoothing with fill mode 0 stays white.
    if (r.custom_fill) {
      want.OutImage.Gray.BackgroundColor = 40;
      want.OutImage.Color.BackgroundColorR = 50;
      want.OutImage.Color.BackgroundColorG = 60;
      want.OutImage.Color.BackgroundColorB = 70;
    }
    EXPECT_EQ(FirstDifference(want, g_seen.ni), "");
    EXPECT_EQ(g_seen.extra, nullptr);
  }
}

// Although the function is bound, type 0 returns the same -4005 and doesn't reach it. The output
// part has been cleared by then, but the input background still has its own value, not 255.
TEST_F(PvWrappers, BackgroundProcessOfTypeNoneIsRefusedLikeAMissingFunction) {
  g_BackgroundProcess = FakeProcess;
  const NIDATA page = DescribedPage();
  NIDATA ni = page;
  EXPECT_EQ(PV_BackgroundProcess(g_in, &g_out, &ni, 0, 12, 1, 0, 40, 50, 60, 70, &g_status), -4005);
  EXPECT_EQ(g_seen.calls, 0);
  EXPECT_EQ(FirstDifference(Cleared(page), ni), "");
}

TEST_F(PvWrappers, JpegCropMarksTheInputAsJpegAlsoWhenTheLibraryFails) {
  // The lambda captures nothing and so converts to the plain function pointer the binding needs.
  // It fails on purpose, with a detail code different from its result.
  g_JpegCrop = [](void*, void**, NIDATA*, unsigned long*, long* status, unsigned long, long*) -> long {
    *status = -1007;
    return -4003;
  };
  NIDATA ni = DescribedPage(1, NI_MODE_GRAY);
  // Both the result -4003 and the detail -1007 must come back unchanged. The JPEG mark on the
  // input is not taken back after the failure, so a caller that uses the record again finds it
  // still set.
  EXPECT_EQ(PV_JpegCrop(g_in, &g_out, &ni, 0x3A, 10, &g_size, 0, 0, 1, 0, kMargins, 0, &g_strip, &g_status), -4003);
  const int scan_mode = ni.InImage.ScanMode;
  const int out_mode = ni.OutImage.OutMode;  // copies: the fields are unaligned
  EXPECT_EQ(scan_mode, NI_MODE_GRAY | 0x80);
  EXPECT_EQ(out_mode, NI_MODE_GRAY);
  EXPECT_EQ(g_status, -1007);
}

}  // namespace
