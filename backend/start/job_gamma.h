// The gamma tables of a job: the ones the backend applies after its own
// processing, and the ones the device gets.
#ifndef KS_START_JOB_GAMMA_H
#define KS_START_JOB_GAMMA_H

#include "device/scanner_handle.h"

// Builds the four tables (grey, red, green, blue) into device_tables and
// GammaTable_bak; the device tables become the identity when the backend
// processes the image itself.
void BuildJobGammaTables(Kestova_Scanner* s, BYTE device_tables[4][256]);

#endif
