#include "image_dump_request.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log_trust.h"

namespace {

// Lines as the drivers read them: up to 1023 characters, key and value of
// up to 255; a longer line is skipped whole.
constexpr size_t kLineSize = 1025;

bool NonzeroDecimal(const char* text) {
  errno = 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' && errno == 0 && text[0] != '-' && value != 0;
}

}  // namespace

bool ImageDumpsRequested(const char* config_path) {
  kslog::Trust trust = kslog::Trust::Missing;
  const int fd = kslog::OpenLogConfig(config_path, &trust);
  if (fd < 0) {
    if (trust == kslog::Trust::Refused)
      kslog::ReportLogRefused("kestova_ds", "the log configuration or its folder may be changed by another user");
    return false;
  }
  std::FILE* file = fdopen(fd, "r");
  if (!file) {
    close(fd);
    return false;
  }
  bool requested = false;
  bool skipping = false;
  char line[kLineSize];
  while (std::fgets(line, sizeof line, file)) {
    const bool complete = std::strchr(line, '\n') != nullptr || std::feof(file);
    if (skipping || !complete) {
      skipping = !complete;
      continue;
    }
    char key[256], value[256];
    // A later line overrides an earlier one.
    if (std::sscanf(line, "%255s %255s", key, value) == 2 && std::strcmp(key, kImageDumpKey) == 0)
      requested = NonzeroDecimal(value);
  }
  std::fclose(file);
  return requested;
}
