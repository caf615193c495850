/*
 * Binds the clean-up entry points from the library that the base fixture has already opened,
 * failing the test at the first missing name, and counts the dark pixels in a result image.
 */
#include "imaging_cleanup_fixture.h"

#include <dlfcn.h>

#include <cstring>

#include "loading/image_library_binding.h"

void ImagingCleanup::SetUp() {
  ImagingProcessing::SetUp();
  // A fatal failure in the base SetUp only returns from that function, so without this check the
  // lookups would go on with no library handle.
  if (HasFatalFailure()) return;
  struct Name {
    const char* name;
    void* slot;
  };
  const Name names[] = {{"AdvColorDrop", &g_AdvColorDrop},         {"AdvColorDrop2", &g_AdvColorDrop2},
                        {"DoDespeckle", &g_DoDespeckle},           {"FormLinesRemoval", &g_FormLinesRemoval},
                        {"PunchHoleRemoval", &g_PunchHoleRemoval}, {"BackgroundProcess", &g_BackgroundProcess},
                        {"PatchCode", &g_PatchCode}};
  for (const Name& n : names) {
    void* symbol = dlsym(library_, n.name);
    ASSERT_NE(symbol, nullptr) << n.name;
    std::memcpy(n.slot, &symbol, sizeof symbol);
  }
}

uint64_t DarkIn(const Result& r, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  uint64_t dark = 0;
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) dark += r.Level(x, y) < 128;
  return dark;
}
