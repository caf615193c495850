// How a step of the job start fails: the kind says where the last error
// comes from (the transport's status word, the step's own code, or
// out of memory).
#ifndef KS_JOB_JOB_FAILURE_H
#define KS_JOB_JOB_FAILURE_H

struct CScannerManagerScannerItem;

struct KsJobFailure {
    enum Kind { Transport, Code, OutOfMemory } kind;
    long code;
};

// Stores the failure as the record's last error and writes its log line.
void RecordJobFailure(CScannerManagerScannerItem* item, const KsJobFailure& failure, const char* what);

#endif
