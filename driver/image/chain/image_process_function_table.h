// Lookup in the stage function table.
#ifndef KS_IMAGE_PROCESS_FUNCTION_TABLE_H
#define KS_IMAGE_PROCESS_FUNCTION_TABLE_H

#include "image/chain/image_process.h"

// Row index of stageId, searched from the first row to the end row; -1 when
// the table does not hold it.
int FindFunctionTableRow(DWORD stageId);

#endif
