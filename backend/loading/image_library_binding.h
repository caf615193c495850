// The outside image library zizEvidero: loading, binding and the wrappers
// the start-up and shutdown use.
#ifndef KS_IMAGE_LIBRARY_BINDING_H
#define KS_IMAGE_LIBRARY_BINDING_H

#define KS_IMAGING_NO_PROTOTYPES
#include "imaging_interface.h"

#define KS_PV_NAMES(X)                                                                               \
  X(InitializeLibEx, PV_InitializeLibEx_t) X(InitializeLibEx2, PV_InitializeLibEx2_t)                \
  X(TerminateLib, PV_TerminateLib_t) X(FreeMemory, PV_FreeMemory_t)                                  \
  X(GrayQuality, PV_ProcessFunction_t) X(DeskewCrop, PV_ProcessFunction_t)                           \
  X(GetMultipleImage, PV_ProcessFunction_t) X(AdvColorDrop, PV_ProcessFunction_t)                    \
  X(AdvColorDrop2, PV_ProcessFunction_t) X(EdgeCleanup, PV_ProcessFunction_t)                        \
  X(AutoColorDetection, PV_ProcessFunction_t) X(BlankPageDetection, PV_ProcessFunction_t)            \
  X(AutoOrientation, PV_ProcessFunction_t) X(PunchHoleRemoval, PV_ProcessFunction_t)                 \
  X(DoDespeckle, PV_ProcessFunction_t) X(BackgroundProcess, PV_ProcessFunction_t)                    \
  X(SwitchBackground, PV_ProcessFunction_t) X(Merge2Side, PV_ProcessFunction_t)                      \
  X(lThreshold, PV_ProcessFunction_t) X(JpegEncoder, PV_JpegEncoder_t)                               \
  X(JpegDecoder, PV_JpegDecoder_t) X(SetDebugMode, PV_SetDebugMode_t) X(JpegCrop, PV_JpegCrop_t)     \
  X(BookScanCorrection, PV_ProcessFunction_t) X(FormLinesRemoval, PV_ProcessFunction_t)              \
  X(PatchCode, PV_ProcessFunction_t) X(ColorRegistration, PV_ProcessFunction_t)

#define KS_DECLARE_PV(name, type) extern type g_##name;
KS_PV_NAMES(KS_DECLARE_PV)
#undef KS_DECLARE_PV

extern void* g_hPictavoLib;

// Loads the library from the backend's folder or below /usr/local/lib64/sane
// and binds every name by itself; false when no file loads.
bool LoadPictavo();

// Starts the library and returns its status; *mask receives the
// supported-functions word (0 when no initialisation is bound).
long InitPictavo(uint32_t* mask);

// Sets every bound pointer to null (after the library is unloaded).
void ClearPictavoBindings();

extern "C" {
#pragma GCC visibility push(default)
long PV_TerminateLib();
long PV_FreeMemory(void* buffer);
#pragma GCC visibility pop
}

#endif
