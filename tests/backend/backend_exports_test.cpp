// The names the backend library exports: the SANE entry points, the image
// library wrappers and the backend's own pixel operations, each under its
// plain C name, and no C++ name besides. Read from the library file's own
// dynamic symbol table.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "elf_symbols.h"

namespace {

// The 13 SANE calls appear twice: under their standard names, for programs that link to the
// library directly, and with the backend's name inside, the form SANE's dll backend looks up when
// it loads a backend.
const char* const kEntryPoints[] = {
    "sane_init", "sane_get_devices", "sane_open", "sane_get_option_descriptor", "sane_control_option",
    "sane_get_parameters", "sane_start", "sane_read", "sane_set_io_mode", "sane_get_select_fd", "sane_cancel",
    "sane_close", "sane_exit", "sane_kestova_ds_init", "sane_kestova_ds_get_devices", "sane_kestova_ds_open",
    "sane_kestova_ds_get_option_descriptor", "sane_kestova_ds_control_option", "sane_kestova_ds_get_parameters",
    "sane_kestova_ds_start", "sane_kestova_ds_read", "sane_kestova_ds_set_io_mode", "sane_kestova_ds_get_select_fd",
    "sane_kestova_ds_cancel", "sane_kestova_ds_close", "sane_kestova_ds_exit"};

const char* const kImageLibraryWrappers[] = {
    "PV_TerminateLib", "PV_FreeMemory", "PV_JpegDecoder", "PV_JpegCrop", "PV_JpegEncoder", "PV_lThreshold",
    "PV_GrayQuality", "PV_BlankPageDetection", "PV_PunchHoleRemoval", "PV_AutoOrientation", "PV_DeskewCrop",
    "PV_DoDespeckle", "PV_AdvColorDrop", "PV_AdvColorDrop2", "PV_BackgroundProcess", "PV_SwitchBackground",
    "PV_SwitchBGAndDeskewCrop", "PV_AutoColorDetection", "PV_EdgeCleanup", "PV_BookScanCorrection",
    "PV_FormLineRemoval", "PV_PatchCode", "PV_Merge2Side", "PV_GetMultipleImage", "PV_ColorRegistration"};

const char* const kPixelOperations[] = {"InvertImage",     "GrayToBW",        "ColorToGray",     "DropColorToGray",
                                        "BWToGray",        "DoHalftone",      "RotateCW90Image", "RotateCCW90Image",
                                        "MirrorImage",     "Rotate180Image",  "EdgeExtend"};

TEST(BackendExports, EveryInterfaceFunctionUnderItsPlainName) {
  const std::map<std::string, int> symbols = DefinedDynamicSymbols(KS_BACKEND_LIBRARY_PATH);
  // An empty table would let the check for C++ names at the end pass without testing anything, so
  // the test stops here.
  ASSERT_FALSE(symbols.empty());
  std::vector<const char*> names(std::begin(kEntryPoints), std::end(kEntryPoints));
  names.insert(names.end(), std::begin(kImageLibraryWrappers), std::end(kImageLibraryWrappers));
  names.insert(names.end(), std::begin(kPixelOperations), std::end(kPixelOperations));
  for (const char* name : names) {
    const auto it = symbols.find(name);
    // Has to be an ASSERT: the next line reads through the iterator, which is not valid for a
    // missing name.
    ASSERT_NE(it, symbols.end()) << name;
    // A data object exported under the same name would satisfy the lookup, so the symbol type is
    // checked as well.
    EXPECT_EQ(it->second, STT_FUNC) << name;
  }
  // Mangled C++ names start with _Z under the Itanium ABI. Searching backwards from position 0 can
  // match only at the start, so a plain name with _Z further in is accepted.
  for (const auto& s : symbols) EXPECT_NE(s.first.rfind("_Z", 0), 0u) << "C++ name exported: " << s.first;
}

// The exported operation is the backend's own code, callable by its name.
TEST(BackendExports, ExportedInvertImageInvertsTheBytes) {
  // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here with
  // a message from dlerror and not in a later call. RTLD_LOCAL keeps its symbols from serving
  // libraries loaded afterwards.
  void* lib = dlopen(KS_BACKEND_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Invert = void (*)(unsigned char*, uint64_t);
  void* symbol = dlsym(lib, "InvertImage");
  ASSERT_NE(symbol, nullptr);
  Invert invert;
  // Copies the pointer's bytes because C++ does not guarantee a cast from an object pointer to a
  // function pointer; POSIX makes the two representations compatible for dlsym.
  std::memcpy(&invert, &symbol, sizeof invert);
  unsigned char bytes[5] = {0x00, 0xFF, 0x0F, 0x80, 0x01};
  // The length is one less than the array, so the fifth byte acts as a guard: 0x0F becomes 0xF0
  // and 0x80 becomes 0x7F, while the last 0x01 must stay as it is.
  invert(bytes, 4);
  const unsigned char expected[5] = {0xFF, 0x00, 0xF0, 0x7F, 0x01};
  EXPECT_EQ(std::memcmp(bytes, expected, 5), 0);
  dlclose(lib);
}

}  // namespace
