// The status list handed to the image callback, and the conversions the
// per-page reader and the JPEG stages share.
#ifndef KS_READER_STATUS_LIST_H
#define KS_READER_STATUS_LIST_H

#include "ksapi_records.h"

void AnalyzeStatusToList(long status, long message, int endOfPage, int endOfFile, int endOfScan,
                         STATUSLIST_VER200* list);
// Driver code for a JFIF writer result; 0 for success.
long AnalyzeKSJFIFWriterErr(int result);

#endif
