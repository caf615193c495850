/*
 * Collects failures during a call and settles the returned code in Finish, where a code set
 * through Fail wins over the record's codes.
 */
#include "status/call_result.h"

#include "ks_status.h"

void KsCallResult::Fail(long code)
{
    m_failed = true;
    m_result = code;
}

void KsCallResult::LowerLayerFailed(long statusWord)
{
    m_failed = true;
    if (m_record != nullptr && statusWord != 0)
        m_record->LastError = statusWord;
}

long KsCallResult::Finish() const
{
    // Fail(0) still counts as a failure and continues to the record.
    if (!m_failed || m_result != 0)
        return m_result;
    long code = 0;
    if (m_record != nullptr)
        GetLastStatusCode(m_record, nullptr, &code);
    return code != 0 ? code : KS_NEG(VAZU_UNKNOW_ERROR);
}
