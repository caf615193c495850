#include "sanei_debug.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

int sanei_debug_kestova_ds = 0;

void sanei_init_debug(const char* backend, int* level) {
  std::string var = "SANE_DEBUG_";
  for (const char* p = backend; *p; ++p) var += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  const char* value = std::getenv(var.c_str());
  *level = value ? std::atoi(value) : 0;
}

void sanei_debug_msg(int /*level*/, int /*max_level*/, const char* backend, const char* fmt, ...) {
  // One formatted line per call so that lines of concurrent threads do not
  // interleave inside a line.
  char line[2048];
  int prefix = std::snprintf(line, sizeof line, "[%s] ", backend);
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line + prefix, sizeof line - static_cast<size_t>(prefix), fmt, ap);
  va_end(ap);
  std::fputs(line, stderr);
}
