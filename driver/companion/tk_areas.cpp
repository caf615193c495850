/*
 * Defines the name, size, direction and lock file of each shared area.
 */
#include "companion/tk_message.h"

// Rows are looked up by TKAreaIndex, so their order must follow that enumeration. The flag is true
// where the driver writes the area.
const TKAreaDescription TKAreas[TK_AREA_COUNT] = {
    {"/TLKServiceSHM_ControlIn", 64, false, ".TLKServicelockfile_ControlIn"},
    {"/TLKServiceSHM_ControlOut", 64, true, ".TLKServicelockfile_ControlOut"},
    {"/TLKServiceSHM_BulkIn", TK_BULK_AREA_SIZE, false, ".TLKServicelockfile_BulkIn"},
    {"/TLKServiceSHM_BulkOut", TK_BULK_AREA_SIZE, true, ".TLKServicelockfile_BulkOut"},
    {"/TLKServiceSHM_InterruptIn", 64, false, ".TLKServicelockfile_InterruptIn"},
};
