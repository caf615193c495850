/*
 * Keeps four text logs in the user's home directory: EmptyResultLogs clears them, AppendResultLog
 * adds single lines and AppendJobTotalsToResultLogs adds the sums of a job. Each append opens,
 * writes and closes its file, so no descriptor is held between calls. Failures are not reported to
 * the caller: a log that cannot be opened just misses its line.
 */
#include "scan/end/result_logs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "options/option_index.h"
#include "options/option_helpers.h"
#include "sanei/sanei_debug.h"

namespace {

struct ResultLogFile {
  const char* name;
  const char* open_failure;  // trace line when the file does not open
};

// Indexed by KsResultLog.
const ResultLogFile kResultLogs[] = {
    {"MultiFeed_kestova_ds.log", "!pMultiFeedLogFile\n"},
    {"PatchCode_kestova_ds.log", "!pPatchCodeLogFile\n"},
    {"BlankPage_kestova_ds.log", "!pBlankPageLogFile\n"},
    {"Additional_Scan_Result.log", "!pAdditionScanResultFile\n"},
};

// Path and line buffers hold at most 127 characters.
constexpr size_t kPathSize = 128;
constexpr size_t kLineSize = 128;

// Opens the log in $HOME without following a link at the file itself; -1
// when HOME is unset, the path does not fit or the open fails.
int OpenResultLog(KsResultLog which, int mode_flags) {
  const ResultLogFile& log = kResultLogs[which];
  const char* home = std::getenv("HOME");
  if (!home) {
    DBG(1, "HOME is not set: %s is skipped\n", log.name);
    return -1;
  }
  char path[kPathSize];
  const int n = std::snprintf(path, sizeof path, "%s/%s", home, log.name);
  // snprintf returns the length the full path needs, without the terminator. With the 26
  // characters of Additional_Scan_Result.log and the slash, a HOME of 100 characters gives 127 and
  // fits; 101 gives 128 and is skipped.
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
    DBG(1, "path of %s is too long: skipped\n", log.name);
    return -1;
  }
  // The caller's mode_flags choose between emptying and appending; a missing file is created for
  // its owner alone.
  const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | mode_flags, 0600);
  if (fd < 0) DBG(1, "%s", log.open_failure);
  return fd;
}

void WriteAll(int fd, const char* text, size_t length) {
  // write may take only part of the text, so the loop goes on from where it stopped. An
  // interrupted call is repeated; any other error drops the rest.
  while (length > 0) {
    const ssize_t w = write(fd, text, length);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    length -= static_cast<size_t>(w);
  }
}

void EmptyResultLog(KsResultLog which) {
  const int fd = OpenResultLog(which, O_TRUNC);
  if (fd >= 0) close(fd);
}

// "%s : %d\n" lines of the additional result log.
void AppendAdditional(const char* key, DWORD value) {
  AppendResultLog(KS_LOG_ADDITIONAL, "%s : %d\n", key, static_cast<int>(value));
}

}  // namespace

void AppendResultLog(KsResultLog which, const char* format, ...) {
  char line[kLineSize];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return;
  const int fd = OpenResultLog(which, O_APPEND);
  if (fd < 0) return;
  // An overlong line was cut to 127 characters while n counts the full text, so the length comes
  // from the buffer.
  WriteAll(fd, line, std::strlen(line));
  close(fd);
}

// Emptying also creates a missing file. The multi-feed and patch code logs are touched only when
// their detection is on; otherwise they keep what they held.
void EmptyResultLogs(Kestova_Scanner* s) {
  if (StringValueIs(s, OPT_ULTRASONIC, "Enable") || StringValueIs(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Enable"))
    EmptyResultLog(KS_LOG_MULTIFEED);
  if (s->val[OPT_PATCH_CODE_DETECTION].w) EmptyResultLog(KS_LOG_PATCHCODE);
  EmptyResultLog(KS_LOG_BLANKPAGE);
  EmptyResultLog(KS_LOG_ADDITIONAL);
}

// A count of zero leaves no line, but the page total is written even when it is 0.
void AppendJobTotalsToResultLogs(const Kestova_Scanner* s) {
  if (s->dwMultiFeedCount) {
    AppendResultLog(KS_LOG_MULTIFEED, "Multi-Feed Count: %d\n", static_cast<int>(s->dwMultiFeedCount));
    AppendAdditional("MultiFeedTotalCount", s->dwMultiFeedCount);
  }
  if (s->dwPatchCodeCount) {
    AppendResultLog(KS_LOG_PATCHCODE, "Patch code Count: %d\n", static_cast<int>(s->dwPatchCodeCount));
    AppendAdditional("PatchCodeTotalCount", s->dwPatchCodeCount);
  }
  if (s->dwBlankPageCount) {
    AppendResultLog(KS_LOG_BLANKPAGE, "BlankPageCount: %d\n", static_cast<int>(s->dwBlankPageCount));
    AppendAdditional("BlankPageTotalCount", s->dwBlankPageCount);
  }
  AppendResultLog(KS_LOG_BLANKPAGE, "JobScanPages: %d\n", static_cast<int>(s->job_scan_page));
  AppendAdditional("JobScanPages", s->job_scan_page);
  DBG(3, "Total scan pages = %d\n", static_cast<int>(s->job_scan_page));
}
