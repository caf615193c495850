// Stage names for the debug dump; ids 1-3, 7-11, 24, 25 and 27 have a name
// but no stage.
#include "image/chain/image_process_name_table.h"

#include "image/chain/image_process_stage_ids.h"

// Pairs stage ids with fixed text, which FindStageName scans up to the end row. The bound of 37
// covers ids 1 to 35, the no-processing row and the end row. It is repeated in the header's
// declaration, so a new row means changing both.
const CImageProcess_NameTableRow CImageProcess_NameTable[37] = {
    {1, "Color 48 to Color 24"},
    {2, "Color 48 to Gray 16"},
    {3, "Color 48 to Gray 8"},
    {4, "Color 24 to Color 48"},
    {5, "Color 24 to Gray 16"},
    {6, "Color 24 to Gray 8"},
    {7, "Gray 16 to Color 48"},
    {8, "Gray 16 to Color 24"},
    {9, "Gray 16 to Gray 8"},
    {10, "Gray 8 to Color 48"},
    {11, "Gray 8 to Color 24"},
    {12, "Gray 8 to Gray 16"},
    {13, "Gray 8 to Lineart"},
    {14, "Gray 8 to Halftone"},
    {15, "Gray 8 to Error Diffusion"},
    {16, "Q9 YCC to Color 24"},
    {17, "Color 24 to Q9 YCC"},
    {18, "KH20 Color Pack"},
    {19, "Bilinear Scale"},
    {20, "Nearest Scale"},
    {21, "High Quality Scale up"},
    {22, "Cut Image"},
    {23, "Line Difference"},
    {24, "KB30 Duplex to Face Down"},
    {25, "KB30 Duplex to Face Up"},
    {26, "Background Color Unpack"},
    {27, "Q9 Shift bug"},
    {28, "Software gamma"},
    {29, "Tolva YCC422 to C24"},
    {30, "Tolva YCC422 to TrueGray"},
    {31, "Tolva Cis Pack"},
    {32, "KH10 RGB Cis Pack"},
    {33, "Horizontal Mirror"},
    {34, "Left Right Padding"},
    {35, "Modify Width"},
    {KS_STAGE_NO_PROCESSING, "No Processing"},
    {KS_STAGE_END_OF_TABLE, ""},
};

// Returns a pointer into the constant table, so the caller must not free it. Id 4, for example,
// gives "Color 24 to Color 48".
const char* FindStageName(DWORD stageId) {
    for (const CImageProcess_NameTableRow& row : CImageProcess_NameTable) {
        // Checked first so that the end id yields null, not the end row's empty name.
        if (row.dwStageId == KS_STAGE_END_OF_TABLE) {
            return nullptr;
        }
        if (row.dwStageId == stageId) {
            return row.szName;
        }
    }
    return nullptr;
}
