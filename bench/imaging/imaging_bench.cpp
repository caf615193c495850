// The page-geometry functions of the stand-in image library on an A4 page
// at 300 dpi (2480 x 3508), colour and grey: a text sheet lying turned by 4
// degrees on a dark backing (a book spread for the book-scan correction;
// for the crop also an unturned A4 sheet on the feeder, the backing showing
// a fifth of an inch around it),
// each call through the backend's wrapper with the library allocating the
// result. Every benchmark also reports its time as a multiple of copying
// the same page with memcpy, measured in the same run, and the CPU time of
// the whole process over the call (big pages are worked on by a few threads).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "loading/image_library_binding.h"
#include "pages/prose_page.h"
#include "pages/sheet_raster.h"
#include "pv/pv_wrappers.h"

namespace {

constexpr uint32_t kWidth = 2480, kHeight = 3508;
// The unturned sheet's page: the sheet and a fifth of an inch of backing.
constexpr uint32_t kFeederMargin = 60;

enum class Sheet { kSkewed, kBook, kUnskewed };

struct Page {
  std::vector<BYTE> bytes;
  NIDATA ni{};
};

// The emulator's pages at 300 dpi, as grey or colour lines.
Page MakePage(int bits, Sheet sheet) {
  const bool book = sheet == Sheet::kBook, unskewed = sheet == Sheet::kUnskewed;
  emu::zod::RenderRequest q;
  q.pixels = book ? kHeight : kWidth;
  q.lines = book ? kWidth : kHeight;
  if (unskewed) q.pixels += 2 * kFeederMargin, q.lines += 2 * kFeederMargin;
  q.outside[0] = q.outside[1] = q.outside[2] = 30;
  std::vector<uint8_t> rgb(size_t(q.pixels) * q.lines * 3);
  if (book) {
    emu::zod::BookSpread(q.pixels, q.lines, 0xF4F0E8).render(1, 0, q, rgb.data());
  } else {
    std::vector<emu::zod::PlacedDocument> docs = {{2300, 3300, kWidth / 2, kHeight / 2, 4.0}};
    if (unskewed) docs = {{kWidth, kHeight, q.pixels / 2, q.lines / 2, 0.0}};
    const auto make = [](uint32_t w, uint32_t l, uint32_t paper) {
      return std::unique_ptr<emu::zod::PageSource>(new emu::zod::ProsePage(w, l, paper));
    };
    emu::zod::FlatbedDocuments(docs, make, 0xF4F0E8, q.pixels, q.lines).render(1, 0, q, rgb.data());
  }
  Page p;
  const size_t pixels = size_t(q.pixels) * q.lines;
  if (bits == 24) {
    p.bytes = std::move(rgb);
  } else {
    p.bytes.resize(pixels);
    for (size_t i = 0; i < pixels; ++i)
      p.bytes[i] = BYTE((299 * rgb[i * 3] + 587 * rgb[i * 3 + 1] + 114 * rgb[i * 3 + 2]) / 1000);
  }
  NIDATA_INIMAGE& in = p.ni.InImage;
  in.ScanType = 1;
  in.ScanMode = bits == 24 ? NI_MODE_RGB24 : NI_MODE_GRAY;
  in.BitsPerPixel = BYTE(bits);
  in.SamplePerPixel = bits == 24 ? 3 : 1;
  in.Pixel = q.pixels;
  in.Line = q.lines;
  in.BytesPerLine = q.pixels * (bits / 8);
  in.XRes = in.YRes = 300;
  in.BackgroundColor = 30;
  return p;
}

const Page& Cached(int bits, Sheet sheet) {
  static Page pages[2][3] = {{MakePage(8, Sheet::kSkewed), MakePage(8, Sheet::kBook), MakePage(8, Sheet::kUnskewed)},
                             {MakePage(24, Sheet::kSkewed), MakePage(24, Sheet::kBook), MakePage(24, Sheet::kUnskewed)}};
  return pages[bits == 24][static_cast<int>(sheet)];
}

bool Bind() {
  void* lib = dlopen(KS_IMAGING_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
#define KS_BIND_PV(name, type)                      \
  if (void* symbol = dlsym(lib, #name)) {           \
    std::memcpy(&g_##name, &symbol, sizeof symbol); \
  }
  KS_PV_NAMES(KS_BIND_PV)
#undef KS_BIND_PV
  return g_FreeMemory != nullptr;
}

// Seconds to copy a page once, the median of a few copies.
double CopySeconds(size_t bytes) {
  std::vector<BYTE> a(bytes, 1), b(bytes);
  double best = 1e9;
  for (int i = 0; i < 9; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// The CPU time of the whole process: big pages are worked on by a few
// threads inside the call, which the calling thread's own time would miss.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

using Call = long (*)(Page& page, BYTE** out, long* status);

void Run(benchmark::State& state, int bits, Sheet sheet, Call call) {
  Page page = Cached(bits, sheet);
  const double copy = CopySeconds(page.bytes.size());
  double spent = 0, cpu = 0;
  for (auto _ : state) {
    NIDATA ni = page.ni;
    Page p{{}, ni};
    p.bytes.swap(page.bytes);
    BYTE* out = nullptr;
    long status = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ProcessCpuSeconds();
    const long r = call(p, &out, &status);
    cpu += ProcessCpuSeconds() - c0;
    spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    p.bytes.swap(page.bytes);
    if (r != 0) state.SkipWithError("the library refused the page");
    if (out) PV_FreeMemory(out);
  }
  state.counters["ms_per_page"] = spent * 1000 / double(state.iterations());
  state.counters["cpu_ms_per_page"] = cpu * 1000 / double(state.iterations());
  state.counters["x_memcpy"] = spent / double(state.iterations()) / copy;
}

const AdjCrop kNone = {0, 0, 0, 0};

long Deskew(Page& p, BYTE** out, long* st) {
  return PV_DeskewCrop(p.bytes.data(), out, &p.ni, 1, 0, kNone, 0, 0, 3, st);
}
long DeskewOrient(Page& p, BYTE** out, long* st) {
  return PV_DeskewCrop(p.bytes.data(), out, &p.ni, 2, 0, kNone, 0, 0, 3, st);
}
long MultiCrop(Page& p, BYTE** out, long* st) {
  p.ni.InImage.ScanType = 0;
  return PV_DeskewCrop(p.bytes.data(), out, &p.ni, 1, 0, kNone, 0, 1, 3, st);
}
long Orient(Page& p, BYTE** out, long* st) { return PV_AutoOrientation(p.bytes.data(), out, &p.ni, 0, st); }
long Orient1(Page& p, BYTE** out, long* st) { return PV_AutoOrientation(p.bytes.data(), out, &p.ni, 1, st); }
long Switch(Page& p, BYTE** out, long* st) {
  p.ni.InImage.ScanType = 0;
  return PV_SwitchBackground(p.bytes.data(), out, &p.ni, 255, st);
}
long Merge(Page& p, BYTE** out, long* st) {
  return PV_Merge2Side(p.bytes.data(), p.bytes.data(), out, &p.ni, 0, 1, 0, kNone, 0, st);
}
long Book(Page& p, BYTE** out, long* st) {
  p.ni.InImage.ScanType = 0;
  return PV_BookScanCorrection(p.bytes.data(), out, &p.ni, st);
}
long Registration(Page& p, BYTE** out, long* st) { return PV_ColorRegistration(p.bytes.data(), out, &p.ni, st); }

void Register() {
  struct Row {
    const char* name;
    Call call;
    Sheet sheet;
    bool colour_only;
  };
  const Row rows[] = {{"DeskewCrop", Deskew, Sheet::kSkewed, false},
                      {"DeskewCrop/unskewed", Deskew, Sheet::kUnskewed, false},
                      {"DeskewCrop+Orientation", DeskewOrient, Sheet::kSkewed, false},
                      {"FlatbedMultiCrop", MultiCrop, Sheet::kSkewed, false},
                      {"AutoOrientation/Quick", Orient, Sheet::kSkewed, false},
                      {"AutoOrientation/FullText", Orient1, Sheet::kSkewed, false},
                      {"SwitchBackground", Switch, Sheet::kSkewed, false},
                      {"Merge2Side", Merge, Sheet::kSkewed, false},
                      {"BookScanCorrection", Book, Sheet::kBook, false},
                      {"ColorRegistration", Registration, Sheet::kSkewed, true}};
  for (const Row& row : rows)
    for (int bits : {24, 8}) {
      if (row.colour_only && bits != 24) continue;
      const std::string name = std::string(row.name) + (bits == 24 ? "/colour" : "/grey");
      benchmark::RegisterBenchmark(name.c_str(), [row, bits](benchmark::State& s) { Run(s, bits, row.sheet, row.call); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (!Bind()) {
    std::fprintf(stderr, "cannot load %s\n", KS_IMAGING_LIBRARY_PATH);
    return 1;
  }
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
