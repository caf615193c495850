/*
 * Discards its arguments: nothing is logged, so nothing needs emptying.
 */
#include "result_logs.h"

void AppendResultLog(KsResultLog, const char*, ...) {}
void EmptyResultLogs(Kestova_Scanner*) {}
