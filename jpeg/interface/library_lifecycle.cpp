// Start and stop of the library (reference counted), log set-up, version
// and the small exports.
#include <cstring>

#include "../facade/facade.h"
#include "../libjpeg/libjpeg_binding.h"
#include "../runtime/jpg_result.h"
#include "../runtime/module_path.h"
#include "../ks_jpeg.h"
#include "export_frame.h"

namespace {
constexpr const char* kSrc = jpg::kInterfaceSrc;
constexpr uint32_t kPathBuffer = 260;
constexpr const char* kLibJpegName = "libjpeg-turbo.so";
constexpr uint32_t kSupportedBits = 0x60000;

// Balance of InitializeLib calls over TerminateLib calls. While other users remain, both functions
// only count.
int nPVInitializeCount = 0;
// Set by the first start or by SetDebugMode and not cleared on stop, so log settings chosen before
// or between starts are kept.
int nPVSetDebugMode = 0;

void resetAllState() {
    JLOG(kSrc, 1, "Reset the algorithms (JPG) state. nPVInitializeCount = %d\n", nPVInitializeCount);
    JLOG(kSrc, 1, "JPG Library Version: %s\n", jpg::kVersionText);
    jpgEncoderStop();
    jpgDecoderStop();
    if (jpgPVReset) jpgPVReset(nullptr, 1);
    jpgReset(nullptr, 1);
}

void loadLibJpeg() {
    JLOG(kSrc, 1, "Load libjpeg.\n");
    char path[kPathBuffer];
    const uint32_t n = GetCurrentPath(kPathBuffer, path);
    // The name has 16 characters, so n may be at most 243: 243 + 16 + 1 for the terminator fills
    // the 260 bytes. An empty or longer path skips the load.
    if (n > 0 && n + std::strlen(kLibJpegName) < kPathBuffer) {
        std::memcpy(path + n, kLibJpegName, std::strlen(kLibJpegName) + 1);
        jpgLibJPEGLoadLibrary(path, nullptr);
    }
    // Catches a skipped load as well as a failed one. InitializeLib still returns 0 in that case.
    if (!jpgPVIsLibJPEGLoaded()) {
        JLOG(kSrc, 1, "Load libjpeg failed! Disable libjpeg...\n");
        jpgDoRunLibJPEG(1);
    }
}
}  // namespace

KS_JPEG_EXPORT long InitializeLib(char*) {
    JLOG(kSrc, 1, "In\n");
    // A negative count restarts at 1. Otherwise the test sees the old value: 0 becomes 1 and goes
    // on to the set-up, 1 becomes 2 and returns at once.
    if (nPVInitializeCount < 0) {
        nPVInitializeCount = 1;
    } else if (nPVInitializeCount++ > 0) {
        JLOG(kSrc, 1, "Out: Success, nPVInitializeCount = %d\n", nPVInitializeCount);
        return 0;
    }
    if (!nPVSetDebugMode) {
        DebugVarInitilize(0, "/tmp/");
        nPVSetDebugMode = 1;
        JLOG(kSrc, 1, "In...Set debug info.\n");
    }
    if (!jpgPVIsLibJPEGLoaded()) loadLibJpeg();
    resetAllState();
    JLOG(kSrc, 1, "Out: Success, nPVInitializeCount = %d\n", 1);
    return 0;
}

KS_JPEG_EXPORT long InitializeLibEx(char* unused, uint32_t* supported) {
    const long msg = InitializeLib(unused);
    if (supported) *supported = kSupportedBits;
    return msg;
}

KS_JPEG_EXPORT long InitializeLibEx2(char* unused, void*, void*, void*, uint32_t* supported) {
    const long msg = InitializeLib(unused);
    if (supported) *supported = kSupportedBits;
    return msg;
}

KS_JPEG_EXPORT long TerminateLib(void) {
    JLOG(kSrc, 1, "In: TerminateLib\n");
    // A count of 2 drops to 1 and returns; 1 drops to 0 and shuts down. At 0 nothing is
    // subtracted, but the shutdown still runs.
    if (nPVInitializeCount > 0 && nPVInitializeCount-- > 1) {
        JLOG(kSrc, 1, "Out: TerminateLib, nPVInitializeCount = %d\n", nPVInitializeCount);
        return 0;
    }
    // Must precede the unload, because destroying a libjpeg object needs the library's own
    // functions.
    resetAllState();
    jpgLibJPEGFreeLibrary();
    if (jpg::logLevel() & jpg::kLevelAccounting) {
        JLOG(kSrc, 1, "Out: Current memory usage: %u\n", MemoryUsage_Current());
        JLOG(kSrc, 1, "Out: Maximum memory usage: %u\n", MemoryUsage_Max());
    }
    MemoryUsage_Reset();
    JLOG(kSrc, 1, "Out: TerminateLib, nPVInitializeCount = %d\n", nPVInitializeCount);
    MDBG(1, "", "", "%s", "\n\n\n");
    return 0;
}

KS_JPEG_EXPORT long SetDebugMode(uint32_t level, char* folder) {
    JLOG(kSrc, 1, "In\n");
    jpg::setLogLevel(level);
    char text[jpg::kLogFolderSize] = "";
    const size_t n = folder ? std::strlen(folder) : 0;
    if (n == 0) {
        std::strcpy(text, "./");
        SetFixedFolder(text);  // the current folder is never created
    } else if (n <= jpg::kLogFolderSize - 2) {
        // The limit keeps two bytes free, for an added slash and the terminator. A longer folder
        // is ignored, while the new level still applies.
        std::memcpy(text, folder, n + 1);
        if (text[n - 1] != '/') std::strcat(text, "/");
        SetFixedFolder(text);
    }
    nPVSetDebugMode = 1;
    JLOG(kSrc, 1, "JPG Library Version: %s\n", jpg::kVersionText);
    JLOG(kSrc, 1, "Out\n");
    return 0;
}

KS_JPEG_EXPORT long GetPictavoVersion(long length, char* buffer) {
    if (length <= 0 || !buffer) return 0;
    std::memset(buffer, 0, static_cast<size_t>(length));
    // Length 20 returns 9 with zeros after the text; length 4 returns 4 and overwrites the whole
    // zero fill, so use the returned count.
    const long n = length < 9 ? length : 9;
    std::memcpy(buffer, jpg::kVersionText, static_cast<size_t>(n));
    return n;
}

KS_JPEG_EXPORT long IdentifyProductSetting(char*, void*, long*) {
    JLOG(kSrc, 1, "Bypass\n");
    return 0;
}

KS_JPEG_EXPORT void SetPictavoINIPath(char*) {}

KS_JPEG_EXPORT long FreeMemory(void* buffer) {
    jpgFreeCallerMemory(buffer);
    return 0;
}
