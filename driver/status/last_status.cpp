/*
 * Prefers the last error to the last message; record must not be null, but code may be.
 */
#include "status/last_status.h"

bool GetLastStatusCode(const KsLastStatus* record, bool* isMessage, long* code)
{
    const bool fromMessage = record->LastError == 0;
    if (isMessage != nullptr)
        *isMessage = fromMessage;
    if (code != nullptr)
        *code = fromMessage ? record->LastMessage : record->LastError;
    return true;
}
