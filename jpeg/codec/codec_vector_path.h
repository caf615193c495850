// Choice between the codec's portable loops and their vector forms.
//
// The vector kernels of the transforms, the colour conversion and the
// sampling are written once on Highway, compiled for each instruction set
// of the processor family and chosen at run time among those the processor
// has. They give the same bytes as the portable loops, which stay the
// fallback and the reference; tests force the portable loops (and restrict
// Highway's choice with hwy::SetSupportedTargetsForTest) to compare them on
// one machine.
#ifndef KS_JPEG_CODEC_VECTOR_PATH_H
#define KS_JPEG_CODEC_VECTOR_PATH_H

// True when the Highway kernels are to run: the portable loops are not
// forced and Highway chose an instruction set with vectors.
bool JpegVectorKernelsEnabled();

// Test and benchmark hook: true makes the codec use its portable loops
// until called again with false.
void ForceJpegPortablePath(bool force);

#endif
