// Where the JFIF writer's trace lines go, and which identification text its
// comment segment carries.
//
// The writer is one source linked into the driver and into the backend. The
// backend's copy writes no log lines and names itself in the comment; the
// driver installs its log and its own text (same length) when it is loaded.
#ifndef KS_JFIF_WRITER_LOG_H
#define KS_JFIF_WRITER_LOG_H

#include <cstddef>

#include "ks_base_types.h"

// Length of the identification text in the comment segment.
constexpr size_t kJfifIdentificationLength = 66;

struct JfifWriterProfile {
    void (*pfnPrint)(DWORD level, const char* format, ...);  // null: no log lines
    DWORD (*pfnLevel)();                                      // the log's level
    const char* pszIdentification;                            // kJfifIdentificationLength characters
};

// Installs the profile; null restores the built-in one (no log lines).
void SetJfifWriterProfile(const JfifWriterProfile* profile);
const char* JfifIdentificationText();

// One trace line at level 1: "[source:line] [function] text". Formatted only
// when a log is installed and its level is on.
void JfifTrace(int line, const char* function, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A 64-byte table as a heading and eight rows of eight values.
void JfifTraceTable(int line, const char* function, const char* heading, const BYTE* table);

#define JFIF_TRACE(...) JfifTrace(__LINE__, __func__, __VA_ARGS__)
#define JFIF_TRACE_TABLE(heading, table) JfifTraceTable(__LINE__, __func__, heading, table)

#endif
