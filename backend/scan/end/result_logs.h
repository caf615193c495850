// The per-user result logs in the home folder.
#ifndef KS_RESULT_LOGS_H
#define KS_RESULT_LOGS_H

#include "device/scanner_handle.h"

enum KsResultLog { KS_LOG_MULTIFEED, KS_LOG_PATCHCODE, KS_LOG_BLANKPAGE, KS_LOG_ADDITIONAL };

// Appends one formatted line (opened for appending, written, flushed and
// closed at once); a file that does not open is traced and skipped.
void AppendResultLog(KsResultLog which, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Empties the logs a job's first page empties.
void EmptyResultLogs(Kestova_Scanner* s);
// Appends the job's totals at its end: the counts that are not 0, then the
// pages handed out, always last.
void AppendJobTotalsToResultLogs(const Kestova_Scanner* s);

#endif
