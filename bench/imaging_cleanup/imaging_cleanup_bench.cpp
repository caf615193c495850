// Every clean-up and detection function of the image library on a 300 dpi
// A4 page (2480 x 3508 pixels) of the feature sheet that shows it, in the
// depths the scanning path hands it: black and white for despeckle and
// form lines, colour for dropout, grey and colour for the rest. Called
// through the exported names of the built library, as the backend does.
// CPU time per page is the measure (aims: 40 ms in black and white or grey,
// 80 ms in colour); the baseline is a memcpy of the same page in the same
// run, and the ratio (function time / copy time) is printed at the end.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "imaging_interface.h"
#include "pages/feature_sheet.h"

namespace {

using emu::zod::FeatureSheet;
using emu::zod::RenderRequest;
using emu::zod::SheetFeatures;

constexpr uint32_t kWidth = 2480, kHeight = 3508;

struct Page {
  int bits;
  std::vector<BYTE> bytes;
  NIDATA ni;
};

// The buffer holds three bytes per pixel with no padding between rows, so a row is 7440 bytes.
// Convert computes its offsets from exactly this layout, and both take their size from kWidth and
// kHeight.
std::vector<uint8_t> Render(const SheetFeatures& f, unsigned sheet) {
  FeatureSheet page(f, kWidth, kHeight, 0xFFFFFF, nullptr);
  RenderRequest r;
  r.pixels = kWidth;
  r.lines = kHeight;
  r.outside[0] = r.outside[1] = r.outside[2] = 28;  // a dark backing
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  page.render(sheet, 0, r, rgb.data());
  return rgb;
}

// Builds one input page at 1, 8 or 24 bits from the rendered RGB, together with the NIDATA that
// describes it. Other depths are not handled: a value outside these three would be filled as black
// and white.
Page Convert(const std::vector<uint8_t>& rgb, int bits) {
  Page p;
  p.bits = bits;
  // Rounds a row up to whole bytes: 2480 pixels take 310 bytes at 1 bit, 2480 at 8 and 7440 at 24.
  const uint64_t stride = (uint64_t(kWidth) * bits + 7) / 8;
  p.bytes.assign(stride * kHeight, 0);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint8_t* c = &rgb[(size_t(y) * kWidth + x) * 3];
      BYTE* line = &p.bytes[y * stride];
      // Integer luma with weights that sum to 1000; the added 500 rounds to nearest. Paper of 200,
      // 185, 140 gives 184855 / 1000 = 184, and pure white stays 255 without overflowing the byte.
      const BYTE grey = BYTE((299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000);
      if (bits == 24)
        std::memcpy(line + 3 * x, c, 3);
      else if (bits == 8)
        line[x] = grey;
      else if (grey >= 128)
        line[x / 8] |= BYTE(0x80u >> (x % 8));  // a set bit is white
    }
  std::memset(&p.ni, 0, sizeof p.ni);
  NIDATA_INIMAGE& in = p.ni.InImage;
  in.ScanType = 1;
  in.ScanMode = bits == 24 ? NI_MODE_RGB24 : (bits == 8 ? NI_MODE_GRAY : NI_MODE_BW);
  in.BitsPerPixel = BYTE(bits);
  in.SamplePerPixel = bits == 24 ? 3 : 1;
  in.Pixel = kWidth;
  in.Line = kHeight;
  in.BytesPerLine = DWORD(stride);
  in.XRes = in.YRes = 300;
  in.CurPages = 1;
  in.BackgroundColor = 28;
  return p;
}

// The request of each call, as the backend's wrappers prepare it.
void Prepare(const std::string& function, NIDATA* ni) {
  NIDATA_OUTIMAGE& o = ni->OutImage;
  // Clears the whole request first, so that a call sees only the fields its own branch sets.
  // OutMode then defaults to the input's mode, which the colour dropout branch overrides.
  std::memset(&o, 0, sizeof o);
  o.OutMode = ni->InImage.ScanMode;
  if (function == "DoDespeckle") {
    o.Noise = {1, 1, 8};
  } else if (function == "FormLinesRemoval") {
    o.FormLineRemoval.byteLineTypeBeRemoved = 1;
  } else if (function == "PunchHoleRemoval") {
    o.HoleRemoval = 1;
  } else if (function == "BackgroundProcess") {
    o.BackgroundSmooth = 0x30;
  } else if (function == "AdvColorDrop2 grey" || function == "AdvColorDrop2 bw") {
    // Both dropout cases start from a 24-bit page; the word after the space in the function name
    // selects the output depth and which of the two parameter blocks is filled.
    const bool grey = function == "AdvColorDrop2 grey";
    o.OutMode = grey ? NI_MODE_GRAY : NI_MODE_BW;
    NIDATA_GRAY& g = o.Gray;
    NIDATA_BW& b = o.BW;
    if (grey)
      g.AdvDrop = 65, g.ColorFilter = 1, g.DropThreshold = 10, g.BackgroundColor = 255, g.BackgroundLevel = 247;
    else
      b.AdvDrop = 65, b.ColorFilter = 1, b.DropThreshold = 10, b.BackgroundColor = 255, b.BWThreshold = 128;
  }
}

// `name` is the benchmark's name and the key for its time; `function` is the exported symbol,
// optionally followed by a space and a variant that only Prepare reads.
struct Case {
  std::string name, function;
  Page page;
};

// Registered benchmarks keep pointers to these elements, so the vector must be filled before
// registration and left unchanged until the runs are over.
std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

// Loaded once, on the first call; a failed load is remembered as null too, which is why main
// checks it before doing anything else.
void* Library() {
  static void* lib = dlopen(KS_IMAGING_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  return lib;
}

// CPU time per iteration in milliseconds, keyed by benchmark name. Collector fills it during the
// run and main reads it afterwards.
std::map<std::string, double>& CpuTimes() {
  static std::map<std::string, double> t;
  return t;
}

void RunFunction(benchmark::State& state, const Case* c) {
  // Cuts the variant off: "AdvColorDrop2 grey" looks up "AdvColorDrop2". Without a space, find
  // returns npos and substr keeps the whole name.
  const std::string symbol = c->function.substr(0, c->function.find(' '));
  auto fn = reinterpret_cast<PV_ProcessFunction_t>(dlsym(Library(), symbol.c_str()));
  auto release = reinterpret_cast<PV_FreeMemory_t>(dlsym(Library(), "FreeMemory"));
  if (!fn || !release) return state.SkipWithError(("not exported: " + symbol).c_str());
  BYTE extra[8] = {};
  for (auto _ : state) {
    // Each iteration starts from a fresh copy of the descriptor, so nothing a call writes there
    // reaches the next one. The pixel bytes are not copied: every iteration passes the same
    // buffer, and RunCopy reads it as well.
    NIDATA ni = c->page.ni;
    Prepare(c->function, &ni);
    void* out = nullptr;
    long status = 0;
    // PatchCode is given no output pointer, so `out` stays null for it. For the others the
    // returned image is released inside the timed loop, so its release counts towards the page's
    // time.
    const long r = fn(const_cast<BYTE*>(c->page.bytes.data()), symbol == "PatchCode" ? nullptr : &out, &ni, extra,
                      &status);
    if (r != 0) return state.SkipWithError(("failed: " + std::to_string(status)).c_str());
    release(out);
  }
}

// Copies the case's own page, so the baseline scales with depth: 1,087,480 bytes in black and
// white, 26,099,520 in colour.
void RunCopy(benchmark::State& state, const Case* c) {
  std::vector<BYTE> copy(c->page.bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), c->page.bytes.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

class Collector : public benchmark::ConsoleReporter {
 public:
  // Stores the plain iteration runs and leaves out aggregates; a later run of the same name
  // replaces the earlier one. The key must equal the registered name, so options that add a suffix
  // to it, such as Iterations or Threads, would make main's lookup miss.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        CpuTimes()[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!Library()) {
    std::fprintf(stderr, "cannot load %s: %s\n", KS_IMAGING_LIBRARY_PATH, dlerror());
    return 1;
  }
  SheetFeatures speckled, ruled, red_form, tinted, holed, patch;
  speckled.speckles = 40;
  ruled.form = true;
  red_form.form = true;
  red_form.formColour[0] = 208, red_form.formColour[1] = red_form.formColour[2] = 40;
  tinted.tinted = true;
  tinted.backgroundColour[0] = 200, tinted.backgroundColour[1] = 185, tinted.backgroundColour[2] = 140;
  tinted.noise = 20;
  holed.punchHoles = 3;
  patch.patches[1] = 5;
  // Each sheet is rendered once and converted to every depth needed, so the cases of one function
  // differ in depth but not in content.
  const auto speck_rgb = Render(speckled, 1), ruled_rgb = Render(ruled, 1), red_rgb = Render(red_form, 1);
  const auto tinted_rgb = Render(tinted, 1), holed_rgb = Render(holed, 1), patch_rgb = Render(patch, 1);
  Cases() = {
      {"DoDespeckle/bw", "DoDespeckle", Convert(speck_rgb, 1)},
      {"FormLinesRemoval/bw", "FormLinesRemoval", Convert(ruled_rgb, 1)},
      {"AdvColorDrop2/colour-to-grey", "AdvColorDrop2 grey", Convert(red_rgb, 24)},
      {"AdvColorDrop2/colour-to-bw", "AdvColorDrop2 bw", Convert(red_rgb, 24)},
      {"PunchHoleRemoval/grey", "PunchHoleRemoval", Convert(holed_rgb, 8)},
      {"PunchHoleRemoval/colour", "PunchHoleRemoval", Convert(holed_rgb, 24)},
      {"BackgroundProcess/grey", "BackgroundProcess", Convert(tinted_rgb, 8)},
      {"BackgroundProcess/colour", "BackgroundProcess", Convert(tinted_rgb, 24)},
      {"PatchCode/bw", "PatchCode", Convert(patch_rgb, 1)},
      {"PatchCode/grey", "PatchCode", Convert(patch_rgb, 8)},
      {"PatchCode/colour", "PatchCode", Convert(patch_rgb, 24)},
  };
  // The loop variable has to be a reference: &c is used long after this loop ends and must point
  // into the static vector.
  for (const Case& c : Cases()) {
    benchmark::RegisterBenchmark(c.name.c_str(), RunFunction, &c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("memcpy/" + c.name).c_str(), RunCopy, &c)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nCPU time per A4 300 dpi page and ratio to a copy of the page:\n");
  for (const Case& c : Cases()) {
    const auto f = CpuTimes().find(c.name), m = CpuTimes().find("memcpy/" + c.name);
    // A case needs both its own time and its copy's, so a filter that leaves one out drops the
    // row. The last test keeps the ratio from dividing by zero.
    if (f == CpuTimes().end() || m == CpuTimes().end() || m->second <= 0) continue;
    // The aim follows the input depth, so colour-to-bw is held to 80 ms although its output is
    // black and white.
    std::printf("  %-30s %8.2f ms  %8.1f x copy  (aim %d ms)\n", c.name.c_str(), f->second, f->second / m->second,
                c.page.bits == 24 ? 80 : 40);
  }
  benchmark::Shutdown();
  return 0;
}
