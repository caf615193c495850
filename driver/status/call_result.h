// How an interface function of the newer interface chooses its result:
//   - the result starts at 0;
//   - a failure the function detects itself sets its own code (Fail);
//   - a lower-layer failure copies the transport's status word into the
//     device's last error and leaves the result 0 (LowerLayerFailed);
//   - on leaving through a failure path, a result still 0 becomes the last
//     error, or, when that is 0, the last message (Finish).
// A failure is never reported as success: when neither code is set either,
// the result is -2999.
#ifndef KS_STATUS_CALL_RESULT_H
#define KS_STATUS_CALL_RESULT_H

#include "status/last_status.h"

class KsCallResult {
public:
    // record may be null for functions that work without a device record.
    explicit KsCallResult(KsLastStatus* record) : m_record(record) {}

    // A failure the function found itself, with its own (negative) code.
    void Fail(long code);
    // A failed transport command or model call. A status word of 0 carries
    // no code and leaves an earlier last error in place.
    void LowerLayerFailed(long statusWord);

    bool Failed() const { return m_failed; }
    // The result to return (0 on success).
    long Finish() const;

private:
    KsLastStatus* m_record;
    long m_result = 0;
    bool m_failed = false;
};

#endif
