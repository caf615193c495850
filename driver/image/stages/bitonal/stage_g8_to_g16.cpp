// G8ToG16: grey of 8 bits per sample to 16 bits per sample.
#include "image/stages/geometry/byte_doubling.h"

void CImageProcess::DoG8ToG16(CImageProcess_StageInformation* stage) {
    DoubleEveryByte(stage);
}
