// Forces the codec's portable loops for its lifetime: the reference the
// vector kernels are compared with.
#ifndef KS_TEST_JPEG_PORTABLE_PATH_H
#define KS_TEST_JPEG_PORTABLE_PATH_H

#include "codec/codec_vector_path.h"

class PortablePath {
public:
    PortablePath() { ForceJpegPortablePath(true); }
    ~PortablePath() { ForceJpegPortablePath(false); }
    PortablePath(const PortablePath&) = delete;
    PortablePath& operator=(const PortablePath&) = delete;
};

#endif
