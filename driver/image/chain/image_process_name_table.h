// CImageProcess_NameTable: the display name of every stage id, used by the
// debug dump.
#ifndef KS_IMAGE_PROCESS_NAME_TABLE_H
#define KS_IMAGE_PROCESS_NAME_TABLE_H

#include "ks_base_types.h"

struct CImageProcess_NameTableRow {
    DWORD dwStageId;
    char szName[64];
};

extern const CImageProcess_NameTableRow CImageProcess_NameTable[37];

// The name of stageId, or null when the table has none.
const char* FindStageName(DWORD stageId);

#endif
