// CImageProcess_FunctionTable: one row per stage the chain can run, in the
// order the driver has always listed them, ending with the 0xFFFF row.
#include "image/chain/image_process_function_table.h"

#include "image/chain/image_process_parameters.h"

using P = CImageProcess;

// Maps each stage id to the size of its parameter block and to its four operations: initialise,
// reset, process a block of lines and terminate. FindFunctionTableRow turns an id into a row
// index, and that index then selects the size and the functions. Initialise and reset are never
// null before the end row, because a stage with nothing to do there gets EmptyOperation. Terminate
// has no such filler: it is null for stages without one, so it must be tested before a call. The
// size has to come from the same block type that the row's functions read.
const CImageProcess_FunctionTableRow CImageProcess_FunctionTable[] = {
    {KS_STAGE_C24_TO_C48, sizeof(CImageProcess_Parameter_C24ToC48), P::EmptyOperation, P::EmptyOperation,
     P::DoC24ToC48, nullptr},
    {KS_STAGE_C24_TO_G16, sizeof(CImageProcess_Parameter_C24ToG16), P::InitColorToGray, P::EmptyOperation,
     P::DoC24ToG16, nullptr},
    {KS_STAGE_C24_TO_G8, sizeof(CImageProcess_Parameter_C24ToG8), P::InitColorToGray, P::EmptyOperation,
     P::DoC24ToG8, nullptr},
    {KS_STAGE_G8_TO_G16, sizeof(CImageProcess_Parameter_G8ToG16), P::EmptyOperation, P::EmptyOperation,
     P::DoG8ToG16, nullptr},
    {KS_STAGE_G8_TO_LINEART, sizeof(CImageProcess_Parameter_G8ToLineart), P::InitG8ToLineart,
     P::ResetG8ToLineart, P::DoG8ToLineart, nullptr},
    {KS_STAGE_G8_TO_HALFTONE, sizeof(CImageProcess_Parameter_G8ToHalftone), P::InitG8ToHalftone,
     P::ResetG8ToHalftone, P::DoG8ToHalftone, nullptr},
    {KS_STAGE_G8_TO_ERROR_DIFFUSION, sizeof(CImageProcess_Parameter_G8ToErrorDiffusion),
     P::InitG8ToErrorDiffusion, P::ResetG8ToErrorDiffusion, P::DoG8ToErrorDiffusion,
     P::TerminateG8ToErrorDiffusion},
    {KS_STAGE_Q9YCC_TO_C24, sizeof(CImageProcess_Parameter_Q9YCCToC24), P::InitQ9YCCToC24, P::EmptyOperation,
     P::DoQ9YCCToC24, nullptr},
    {KS_STAGE_C24_TO_Q9YCC, sizeof(CImageProcess_Parameter_C24ToQ9YCC), P::InitC24ToQ9YCC, P::EmptyOperation,
     P::DoC24ToQ9YCC, nullptr},
    {KS_STAGE_KH20_COLOR_PACK, sizeof(CImageProcess_Parameter_KH20ColorPack), P::InitKH20ColorPack,
     P::EmptyOperation, P::DoKH20ColorPack, nullptr},
    {KS_STAGE_BILINEAR_SCALE, sizeof(CImageProcess_Parameter_BiLinearScale), P::InitBiLinearScale,
     P::ResetBiLinearScale, P::DoBiLinearScale, P::TerminateBiLinearScale},
    {KS_STAGE_NEAREST_SCALE, sizeof(CImageProcess_Parameter_NearestScale), P::InitNearestScale,
     P::ResetNearestScale, P::DoNearestScale, P::TerminateNearestScale},
    {KS_STAGE_HIGH_QUALITY_SCALE_UP, sizeof(CImageProcess_Parameter_HighQualityScaleUp),
     P::InitHighQualityScaleUp, P::EmptyOperation, P::DoHighQualityScaleUp, nullptr},
    {KS_STAGE_CUT_IMAGE, sizeof(CImageProcess_Parameter_CutImage), P::InitCutImage, P::ResetCutImage,
     P::DoCutImage, P::TerminateCutImage},
    {KS_STAGE_LINE_DIFFERENCE, sizeof(CImageProcess_Parameter_LineDifference), P::InitLineDifference,
     P::ResetLineDifference, P::DoLineDifference, P::TerminateLineDifference},
    {KS_STAGE_BACKGROUND_COLOR_UNPACK, sizeof(CImageProcess_Parameter_BackgroundColorUnpack),
     P::InitBackgroundColorUnpack, P::EmptyOperation, P::DoBackgroundColorUnpack, nullptr},
    {KS_STAGE_SW_GAMMA, sizeof(CImageProcess_Parameter_SWGamma), P::InitSWGamma, P::EmptyOperation,
     P::DoSWGamma, nullptr},
    {KS_STAGE_TOLVA_YCC422_TO_C24, sizeof(CImageProcess_Parameter_TolvaYCC422ToC24), P::InitTolvaYCC422ToC24,
     P::EmptyOperation, P::DoTolvaYCC422ToC24, nullptr},
    {KS_STAGE_TOLVA_YCC422_TO_TRUE_GRAY, sizeof(CImageProcess_Parameter_TolvaYCC422ToTrueGray),
     P::InitTolvaYCC422ToTrueGray, P::EmptyOperation, P::DoTolvaYCC422ToTrueGray, nullptr},
    {KS_STAGE_TOLVA_CIS_PACK, sizeof(CImageProcess_Parameter_TolvaCisPack), P::InitTolvaCisPack,
     P::EmptyOperation, P::DoTolvaCisPack, nullptr},
    {KS_STAGE_KH10_RGB_CIS_PACK, sizeof(CImageProcess_Parameter_KH10RgbCisPack), P::InitKH10RgbCisPack,
     P::EmptyOperation, P::DoKH10RgbCisPack, nullptr},
    {KS_STAGE_HORIZONTAL_MIRROR, sizeof(CImageProcess_Parameter_HorizontalMirror), P::InitHorizontalMirror,
     P::EmptyOperation, P::DoHorizontalMirror, nullptr},
    {KS_STAGE_LEFT_RIGHT_PADDING, sizeof(CImageProcess_Parameter_LeftRightPadding), P::InitLeftRightPadding,
     P::EmptyOperation, P::DoLeftRightPadding, nullptr},
    {KS_STAGE_MODIFY_WIDTH, sizeof(CImageProcess_Parameter_ModifyWidth), P::InitModifyWidth,
     P::EmptyOperation, P::DoModifyWidth, nullptr},
    {KS_STAGE_NO_PROCESSING, sizeof(CImageProcess_Parameter_NoProcessing), P::EmptyOperation,
     P::EmptyOperation, P::DoNoProcessing, nullptr},
    {KS_STAGE_END_OF_TABLE, 0, nullptr, nullptr, nullptr, nullptr},
};

// Linear scan over dwStageId, so the order of rows matters only if an id appears twice, when the
// earlier row wins. Zero is a valid result: KS_STAGE_C24_TO_C48 gives 0 and KS_STAGE_C24_TO_G16
// gives 1. Callers must therefore compare with -1 before indexing, not test for zero.
int FindFunctionTableRow(DWORD stageId) {
    // The loop has no bound of its own. The end row alone stops it, so that row must stay in the
    // table, and a row placed after it would never be found.
    for (int row = 0;; ++row) {
        // Tested before the match, so a request for KS_STAGE_END_OF_TABLE itself returns -1 and
        // not the index of a row whose size is 0 and whose functions are all null.
        if (CImageProcess_FunctionTable[row].dwStageId == KS_STAGE_END_OF_TABLE) {
            return -1;
        }
        // The id is compared as a whole DWORD, so an unknown value simply runs on to the end row.
        if (CImageProcess_FunctionTable[row].dwStageId == stageId) {
            return row;
        }
    }
}
