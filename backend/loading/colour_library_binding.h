// The optional colour-management library zudEREDI.
#ifndef KS_COLOUR_LIBRARY_BINDING_H
#define KS_COLOUR_LIBRARY_BINDING_H

#define KS_COLOUR_NO_PROTOTYPES
#include "colour_interface.h"

extern void* g_hColorMatchLib;
extern KS_Icc_SetProfile_t KS_Icc_SetProfile;
extern KS_Icc_SetIntent_t KS_Icc_SetIntent;
extern KS_Icc_Adjust_t KS_Icc_Adjust;
extern KS_Icc_Convert2_t KS_Icc_Convert2;

// Loads and binds the library; false when it is not installed.
bool LoadColorMatchLib();
void ClearColorMatchBindings();

#endif
