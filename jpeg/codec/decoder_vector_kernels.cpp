// The decoder's choice of its vector kernels, made once per band.
#include "decoder_vector_kernels.h"

#include "codec_vector_path.h"

bool jpgChooseDecoderKernels(JpgDecoderKernels* kernels) {
    // Asking first also makes Highway's choice of instruction set, so that
    // the pointers taken below are that target's own functions.
    if (!JpegVectorKernelsEnabled()) return false;
    kernels->inverseDct = jpgVectorInverseDct();
    jpgVectorColourKernels(kernels);
    return true;
}
