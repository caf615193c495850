// The device preparation steps the device I/O reader runs before a job's
// pages (and, where the model asks, before later pages): calibration,
// gamma and colour-matrix sending, background lines and padding colours.
#ifndef KS_PREPARE_PREPARE_STEPS_H
#define KS_PREPARE_PREPARE_STEPS_H

#include "prepare/background_lines.h"
#include "prepare/calibration.h"
#include "prepare/colour_matrix.h"
#include "prepare/gamma_sending.h"

#endif
