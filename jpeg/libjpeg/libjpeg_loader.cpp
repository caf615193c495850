// Loading and unloading of libjpeg-turbo and binding of its eighteen names.
#include <dlfcn.h>

#include <cstring>

#include "../runtime/debug_log.h"
#include "libjpeg_api.h"
#include "libjpeg_binding.h"

// Fills a table of libjpeg entry points at run time, so the binding calls through g_lj instead of
// linking to the library. A load opens the file, resolves each name into the table and publishes
// the handle only when every name was found; a failed load leaves the table zeroed. Code that
// calls through g_lj must load first and can ask jpgPVIsLibJPEGLoaded, which reads the handle.
// Unloading closes the library and zeroes the table again.
LjApi g_lj;

namespace {
constexpr const char* kSrc = "./JPGJpeg.cpp";
void* jpgLibJPEGHandle = nullptr;

// F is deduced from the slot, so the untyped address from dlsym takes that slot's function type; a
// missing name leaves the slot null.
template <typename F>
bool bind(void* handle, const char* name, F* slot) {
    *slot = reinterpret_cast<F>(dlsym(handle, name));
    return *slot != nullptr;
}

bool bindAll(void* h) {
    // &= does not short-circuit, so the lookups go on after a miss and one failure keeps ok false
    // to the end.
    bool ok = true;
    ok &= bind(h, "jpeg_std_error", &g_lj.LibJPEG_jpeg_std_error);
    ok &= bind(h, "jpeg_CreateCompress", &g_lj.LibJPEG_jpeg_CreateCompress);
    ok &= bind(h, "jpeg_stdio_dest", &g_lj.LibJPEG_jpeg_stdio_dest);
    ok &= bind(h, "jpeg_set_defaults", &g_lj.LibJPEG_jpeg_set_defaults);
    ok &= bind(h, "jpeg_set_quality", &g_lj.LibJPEG_jpeg_set_quality);
    ok &= bind(h, "jpeg_start_compress", &g_lj.LibJPEG_jpeg_start_compress);
    ok &= bind(h, "jpeg_write_scanlines", &g_lj.LibJPEG_jpeg_write_scanlines);
    ok &= bind(h, "jpeg_finish_compress", &g_lj.LibJPEG_jpeg_finish_compress);
    ok &= bind(h, "jpeg_destroy_compress", &g_lj.LibJPEG_jpeg_destroy_compress);
    ok &= bind(h, "jpeg_CreateDecompress", &g_lj.LibJPEG_jpeg_CreateDecompress);
    ok &= bind(h, "jpeg_stdio_src", &g_lj.LibJPEG_jpeg_stdio_src);
    ok &= bind(h, "jpeg_read_header", &g_lj.LibJPEG_jpeg_read_header);
    ok &= bind(h, "jpeg_start_decompress", &g_lj.LibJPEG_jpeg_start_decompress);
    ok &= bind(h, "jpeg_read_scanlines", &g_lj.LibJPEG_jpeg_read_scanlines);
    ok &= bind(h, "jpeg_finish_decompress", &g_lj.LibJPEG_jpeg_finish_decompress);
    ok &= bind(h, "jpeg_destroy_decompress", &g_lj.LibJPEG_jpeg_destroy_decompress);
    ok &= bind(h, "jpeg_mem_dest", &g_lj.LibJPEG_jpeg_mem_dest);
    ok &= bind(h, "jpeg_mem_src", &g_lj.LibJPEG_jpeg_mem_src);
    return ok;
}
}  // namespace

int jpgPVIsLibJPEGLoaded() { return jpgLibJPEGHandle != nullptr ? 1 : 0; }

long jpgLibJPEGLoadLibrary(const char* fileName, long* status) {
    JLOG(kSrc, 2, "In\n");
    // An empty name would let the loader search the system paths; only the
    // file beside the driver is wanted.
    if (!jpgLibJPEGHandle && fileName && fileName[0] == '/') {
        std::memset(&g_lj, 0, sizeof g_lj);
        void* h = dlopen(fileName, RTLD_LAZY | RTLD_LOCAL);
        if (!h) {
            JLOG(kSrc, 1, "Warning!!Load libjpeg library failed! %s\n", fileName);
        } else if (!bindAll(h)) {
            JLOG(kSrc, 1, "Warning!!Load libjpeg functions failed! %s\n", fileName);
            // Some slots may already point into the library, so they are cleared before dlclose
            // can unmap it.
            std::memset(&g_lj, 0, sizeof g_lj);
            dlclose(h);
        } else {
            jpgLibJPEGHandle = h;
            JLOG(kSrc, 1, "Load libjpeg library success. %s\n", fileName);
        }
    }
    JLOG(kSrc, 2, "Out: msg=%d, lStatus=%d\n", 0, 0);
    // Status and result are 0 after a failed load too; the outcome is read through
    // jpgPVIsLibJPEGLoaded.
    if (status) *status = 0;
    return 0;
}

// Slots with live libjpeg objects need releasing first, because jpgLibJPEGReleaseSlot skips the
// destroy calls once the handle is null.
void jpgLibJPEGFreeLibrary() {
    JLOG(kSrc, 3, "\n");
    if (jpgLibJPEGHandle) dlclose(jpgLibJPEGHandle);
    jpgLibJPEGHandle = nullptr;
    std::memset(&g_lj, 0, sizeof g_lj);
}
