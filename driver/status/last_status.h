// The two codes of a device that outlive a single call: the last error,
// which interface functions set from the transport's status word when a
// lower layer fails, and the last message, which the job engine sets for
// conditions that end a page or a job without being a failure (end of page,
// multi-feed and the like). Both hold negative codes and are cleared only
// when a job starts and at the end of a page.
#ifndef KS_STATUS_LAST_STATUS_H
#define KS_STATUS_LAST_STATUS_H

struct KsLastStatus {
    long LastError = 0;
    long LastMessage = 0;

    void Clear()
    {
        LastError = 0;
        LastMessage = 0;
    }
};

// Stores the last error when it is non-zero and sets *isMessage to false;
// otherwise stores the last message and sets *isMessage to true. isMessage
// may be null. Always true.
bool GetLastStatusCode(const KsLastStatus* record, bool* isMessage, long* code);

#endif
