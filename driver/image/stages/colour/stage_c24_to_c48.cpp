// C24ToC48: colour of 8 bits per sample to 16 bits per sample.
#include "image/stages/geometry/byte_doubling.h"

void CImageProcess::DoC24ToC48(CImageProcess_StageInformation* stage) {
    DoubleEveryByte(stage);
}
