/*
 * Gives each thread its own log prefix, empty until set.
 */
#include "scan/worker/worker_log_prefix.h"

thread_local const char* g_WorkerLogPrefix = "";
