// CPictavo: the thin class through which the driver uses its built-in JPEG
// codec library. It starts and stops the library with the driver and
// forwards the codec calls of the JPEG pipeline threads, with an entry and
// an exit line in the driver log around each call.
#ifndef KS_DRIVER_PICTAVO_H
#define KS_DRIVER_PICTAVO_H

#include "nidata.h"

class CPictavo {
public:
    CPictavo() = default;
    ~CPictavo();
    CPictavo(const CPictavo&) = delete;
    CPictavo& operator=(const CPictavo&) = delete;

    bool Initialize();
    long Terminate();

    long Pict_JpegDecoder(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulJpegSize,
                          long* pStatus);
    long Pict_JpegEncoder(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulJFIFSize,
                          long* pStatus);
    long Pict_JpegCrop(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulDesJFIFSize,
                       long* pStatus, unsigned long ulSrcJFIFSize, long* plDesStripHeight);
    long Pict_JpegCropCont(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulDesJFIFSize,
                           long* pStatus, unsigned long ulSrcJFIFSize, void* pSrcRequest,
                           unsigned long ulSrcRequestJFIFSize, long lSrcRequestLines,
                           long* plDesStripHeight);
    long Pict_JFreeMemory(void* pBuffer);
};

// The one instance, created and initialised by KSInitializeDriver and
// terminated and deleted by KSTerminateDriver; null outside that span.
extern CPictavo* pPictavo;

#endif
