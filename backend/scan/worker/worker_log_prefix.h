// Log lines of the workers start with tabs that tell the threads apart: two
// on the scan worker, four on the decode worker, none elsewhere.
#ifndef KS_WORKER_LOG_PREFIX_H
#define KS_WORKER_LOG_PREFIX_H

extern thread_local const char* g_WorkerLogPrefix;

constexpr const char* kScanWorkerLogPrefix = "\t\t";
constexpr const char* kDecodeWorkerLogPrefix = "\t\t\t\t";

#endif
