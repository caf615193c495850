// Which codec the driver's JPEG library runs: it binds "libjpeg-turbo.so"
// from the folder of the module holding its code (here this benchmark's
// own folder) when the driver starts, and uses its own codec without it.
// This process already holds the system's libjpeg, so a library once bound
// stays reachable under that name after the link is gone; the cases without
// it therefore also throw the library's own switch to its codec, the one it
// throws itself when libjpeg-turbo fails. That switch holds for the life of
// the process, so the cases with libjpeg-turbo run first.
#ifndef KS_BENCH_JOB_JPEG_CODEC_SWITCH_H
#define KS_BENCH_JOB_JPEG_CODEC_SWITCH_H

// Puts the link in place (true), or removes it and switches the library to
// its own codec (false), before the driver starts; false when that could
// not be done. Every driver start without the link also leaves the library
// on its own codec, so the link is put in place before the first job of
// the run (`OfferLibjpegTurbo(true)` in main) and removed at its end.
bool OfferLibjpegTurbo(bool offer);
void RemoveLibjpegTurboLink();
// While the driver runs: whether the JPEG library encodes and decodes with
// libjpeg-turbo.
bool LibjpegTurboInUse();

#endif
