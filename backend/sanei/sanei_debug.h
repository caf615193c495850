// The backend's debug facility: DBG(level, fmt, ...) writes to stderr when
// the level taken from SANE_DEBUG_KESTOVA_DS is at least `level`. A line is
// formatted only when its level is on.
#ifndef KS_SANEI_DEBUG_H
#define KS_SANEI_DEBUG_H

extern "C" int sanei_debug_kestova_ds;

// Reads the level from "SANE_DEBUG_" + upper-case backend name into *level.
void sanei_init_debug(const char* backend, int* level);

void sanei_debug_msg(int level, int max_level, const char* backend, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));

#define DBG_INIT() sanei_init_debug("kestova_ds", &sanei_debug_kestova_ds)
#define DBG(level, ...)                                                    \
  do {                                                                     \
    if (sanei_debug_kestova_ds >= (level))                                 \
      sanei_debug_msg((level), sanei_debug_kestova_ds, "kestova_ds", __VA_ARGS__); \
  } while (0)

#endif
