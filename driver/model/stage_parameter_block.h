// Layout of a model's stage parameter block: one record per stage for each
// of the three lists, so that a stage used in two lists has two records.
#ifndef KS_STAGE_PARAMETER_BLOCK_H
#define KS_STAGE_PARAMETER_BLOCK_H

#include "image/chain/image_process_parameters.h"

struct KsStageRecords {
    CImageProcess_Parameter_CutImage cut;
    CImageProcess_Parameter_Scale scale;
    CImageProcess_Parameter_TolvaYCC422ToC24 ycc422;
    CImageProcess_Parameter_C24ToG16 c24ToG16;
    CImageProcess_Parameter_C24ToQ9YCC c24ToQ9YCC;
    CImageProcess_Parameter_C24ToG8 c24ToG8;
    CImageProcess_Parameter_G8ToLineart lineart;
    CImageProcess_Parameter_G8ToHalftone halftone;
    CImageProcess_Parameter_G8ToErrorDiffusion diffusion;
    CImageProcess_Parameter_BackgroundColorUnpack unpack;
    CImageProcess_Parameter_ModifyWidth width;
};

struct KsStageParameterBlock {
    KsStageRecords main;
    KsStageRecords background;
    KsStageRecords iruv;
};

#endif
