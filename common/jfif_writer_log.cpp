// The JFIF writer's log sink and identification text.
#include "jfif_writer_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

// The backend's identification; the driver installs its own text of the
// same length.
constexpr char kBackendIdentification[] = "KS JFIF writer of libsane-kestova_ds, version 1.0.0 (c) 2025      ";
static_assert(sizeof(kBackendIdentification) - 1 == kJfifIdentificationLength, "66-byte identification");

constexpr JfifWriterProfile kBuiltInProfile = {nullptr, nullptr, kBackendIdentification};

// This pointer is never null: it starts at the built-in profile, and SetJfifWriterProfile swaps a
// null for that same one. Only the address is kept, so an installed profile must outlive every
// call that may still read it.
std::atomic<const JfifWriterProfile*> g_profile{&kBuiltInProfile};

const char kSourceName[] = "jfif_writer.cpp";
constexpr DWORD kTraceLevel = 1;
constexpr size_t kLineSize = 512;

// Both callbacks must be set. The level is asked again for every trace, so a change in it counts
// from the next line on.
bool TraceOn(const JfifWriterProfile* p) {
    return p->pfnPrint != nullptr && p->pfnLevel != nullptr && p->pfnLevel() >= kTraceLevel;
}

}  // namespace

void SetJfifWriterProfile(const JfifWriterProfile* profile) {
    g_profile.store(profile != nullptr ? profile : &kBuiltInProfile, std::memory_order_release);
}

const char* JfifIdentificationText() {
    return g_profile.load(std::memory_order_acquire)->pszIdentification;
}

void JfifTrace(int line, const char* function, const char* format, ...) {
    // Loaded once, so that the check and the print use the same profile even if another is
    // installed in between.
    const JfifWriterProfile* p = g_profile.load(std::memory_order_acquire);
    if (!TraceOn(p)) {
        return;
    }
    char text[kLineSize];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters plus the terminating zero.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    p->pfnPrint(kTraceLevel, "[%s:%d] [%s] %s", kSourceName, line, function, text);
}

void JfifTraceTable(int line, const char* function, const char* heading, const BYTE* table) {
    const JfifWriterProfile* p = g_profile.load(std::memory_order_acquire);
    if (!TraceOn(p) || table == nullptr) {
        return;
    }
    p->pfnPrint(kTraceLevel, "[%s:%d] [%s] %s", kSourceName, line, function, heading);
    for (int row = 0; row < 8; ++row) {
        // Row 2 starts at table[16]: values appear in stored order, whether natural or zigzag.
        const BYTE* v = table + row * 8;
        p->pfnPrint(kTraceLevel, "[%s:%d] [%s] %4d %4d %4d %4d %4d %4d %4d %4d ", kSourceName, line, function,
                    v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    }
}
