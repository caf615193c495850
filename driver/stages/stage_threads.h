// The pipeline's stage thread routines, for the job start's thread plan.
// Each takes the device record as its only argument, registers with the
// driver log for its lifetime and returns after it has passed on the
// release-unit packet that finishes the job (or when a pipe is aborted).
#ifndef KS_STAGES_STAGE_THREADS_H
#define KS_STAGES_STAGE_THREADS_H

#include "stages/de_duplex_thread.h"
#include "stages/de_iruv_thread.h"
#include "stages/image_processing_thread.h"
#include "stages/jpeg_decode_thread.h"
#include "stages/jpeg_encode_thread.h"

#endif
