// Which codec serves a crop engine's next step.
#ifndef KS_JPEG_CODEC_ROUTE_H
#define KS_JPEG_CODEC_ROUTE_H

#include "../libjpeg/libjpeg_binding.h"
#include "../runtime/jpg_result.h"

// libjpeg-turbo only while the switch is on and the library is really
// loaded: with the switch on but nothing loaded (before the first
// InitializeLib, after the last TerminateLib) every crop call would fail,
// since the engines do not fall back.
inline bool jpgCropUsesLibJpeg() { return jpgDoRunLibJPEG(0) != 0 && jpgPVIsLibJPEGLoaded() != 0; }

#endif
