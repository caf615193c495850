/*
 * Packs the outcome of a page into a status list and turns JFIF writer results into driver codes.
 * Status and message pass through a filter that drops zero and splits combined codes by a table,
 * while the three end flags are added directly. Each entry goes through one bounded append, so the
 * list fills from the front and no write runs past its end.
 */
#include "reader/status_list.h"

#include <cstring>

#include "jfif_writer.h"
#include "ks_status.h"

namespace {

struct MultipleError {
    int64_t code;
    int32_t count;
    int64_t list[KS_STATUSLIST_ENTRIES];
};

// Combined codes and what they stand for; ended by a code of 0.
const MultipleError MultipleErrorTable[] = {
    {KSAPI_EOP_WITH_MULTI_FEED, 2, {-VAZU_END_OF_PAGE, -VAZU_MULTI_FEED}},
    {KSAPI_EOP_WITH_BLANK_PAGE, 2, {-VAZU_END_OF_PAGE, KSAPI_BLANK_PAPER}},
    {0, 0, {}},
};

struct JfifError {
    int result;
    long code;
};

const JfifError kJfifErrors[] = {
    {JTJMSG_InvalidMCUCount, KS_NEG(VAZU_PARAMETER_CHECK_ERROR)},
    {JTJMSG_Error, KS_NEG(VAZU_UNKNOW_ERROR)},
    {JTJMSG_Reduplication, KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED)},
    {JTJMSG_MemoryException, KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED)},
    {JTJMSG_WrongCallingSequence, KS_NEG(VAZU_UNKNOW_ERROR)},
    {JTJMSG_NotSupport, KS_NEG(VAZU_PARAMETER_CHECK_ERROR)},
    {JTJMSG_FileError, KS_NEG(VAZU_UNKNOW_ERROR)},
    {JTJMSG_WrongArg, KS_NEG(VAZU_PARAMETER_CHECK_ERROR)},
};

// Drops the code once the list is full, so the order of the calls decides which codes survive.
void Append(STATUSLIST_VER200* list, int* n, int64_t code)
{
    if (*n < KS_STATUSLIST_ENTRIES)
        list->Status[(*n)++] = code;
}

void AppendCode(STATUSLIST_VER200* list, int* n, long code)
{
    if (code == 0)
        return;
    // Codes above -60000 are stored as they are, -2005 for example; lower ones add the parts of
    // their table row, or nothing when no row has them.
    if (code > -60000) {
        Append(list, n, code);
        return;
    }
    for (const MultipleError* row = MultipleErrorTable; row->code != 0; ++row)
        if (row->code == code)
            for (int i = 0; i < row->count; ++i)
                Append(list, n, row->list[i]);
}

}  // namespace

void AnalyzeStatusToList(long status, long message, int endOfPage, int endOfFile, int endOfScan,
                         STATUSLIST_VER200* list)
{
    // Entries left unused read as 0.
    std::memset(list, 0, sizeof(*list));
    list->Version = 200;
    list->Size = sizeof(*list);
    int n = 0;
    AppendCode(list, &n, status);
    AppendCode(list, &n, message);
    if (endOfScan)
        Append(list, &n, KSAPI_END_OF_SCAN);
    if (endOfFile)
        Append(list, &n, KSAPI_END_OF_DATA);
    if (endOfPage)
        Append(list, &n, -VAZU_END_OF_PAGE);
}

long AnalyzeKSJFIFWriterErr(int result)
{
    for (const JfifError& e : kJfifErrors)
        if (e.result == result)
            return e.code;
    return 0;
}
