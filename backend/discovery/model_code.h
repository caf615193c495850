// Model codes name files: the driver library "<code>_x64.so.1.0" in the
// backend's folder and the colour profiles. Only letters, digits, '-' and
// '_' are accepted, so that a code from the model table can never name a
// file elsewhere.
#ifndef KS_MODEL_CODE_H
#define KS_MODEL_CODE_H

bool IsUsableModelCode(const char* code);

#endif
