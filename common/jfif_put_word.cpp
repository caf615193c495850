// PutWordBuffer: the JPEG stream's 16-bit fields are big-endian.
#include "jfif_writer.h"

extern "C" void PutWordBuffer(WORD wValue, BYTE* pOut) {
    if (pOut == nullptr) {
        return;
    }
    pOut[0] = static_cast<BYTE>(wValue >> 8);
    pOut[1] = static_cast<BYTE>(wValue & 0xFF);
}
