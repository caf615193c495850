// The frame parameters of the image handed to the frontend.
#ifndef KS_SANE_PARAMETER_UPDATE_H
#define KS_SANE_PARAMETER_UPDATE_H

#include "device/scanner_handle.h"

// Sets params_after_ip from the current image info; last_frame stays.
void UpdateSaneParameter(Kestova_Scanner* s);

#endif
