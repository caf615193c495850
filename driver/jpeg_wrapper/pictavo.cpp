#include "pictavo.h"

#include "ks_jpeg.h"
#include "log/driver_log.h"

// The crop exports of the library; referenced weakly so that the driver
// links while a build carries no crop driver, in which case the calls report
// the function as not supported. Once the library defines them, the
// reference binds inside ksapi (its own calls are bound locally).
extern "C" long JpegCrop(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulDesJFIFSize,
                         long* pStatus, unsigned long ulSrcJFIFSize, long* plDesStripHeight)
    __attribute__((weak));
extern "C" long JpegCropCont(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulDesJFIFSize,
                             long* pStatus, unsigned long ulSrcJFIFSize, void* pSrcRequest,
                             unsigned long ulSrcRequestJFIFSize, long lSrcRequestLines,
                             long* plDesStripHeight) __attribute__((weak));

CPictavo* pPictavo = nullptr;

namespace {
constexpr long kNotSupported = -4002;
char kInitText[] = "ksapi";
}  // namespace

CPictavo::~CPictavo() { TerminateLib(); }

bool CPictavo::Initialize() {
    DbgPrintf(1, "*** Use Pictavo static library.");
    long ret = InitializeLib(kInitText);
    if (ret != 0) {
        DbgPrintf(1, "*** Pictavo initialize fail lRet = %ld", ret);
        return false;
    }
    // The library writes its own log into the driver's log folder.
    ret = SetDebugMode(GetDebugLevel(), const_cast<char*>(GetDebugSavePath()));
    if (ret != 0) {
        DbgPrintf(1, "*** Pictavo initialize fail lRet = %ld", ret);
        return false;
    }
    return true;
}

long CPictavo::Terminate() { return TerminateLib(); }

long CPictavo::Pict_JpegDecoder(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulJpegSize,
                                long* pStatus) {
    DbgPrintf(1, "=> Pict image - JpegDecoder");
    const long ret = JpegDecoder(pSrc, pDes, pNi, pulJpegSize, pStatus);
    DbgPrintf(1, "<= Pict image - JpegDecoder");
    return ret;
}

long CPictavo::Pict_JpegEncoder(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulJFIFSize,
                                long* pStatus) {
    DbgPrintf(1, "=> Pict image - JpegEncoder");
    const long ret = JpegEncoder(pSrc, pDes, pNi, pulJFIFSize, pStatus);
    DbgPrintf(1, "<= Pict image - JpegEncoder");
    return ret;
}

long CPictavo::Pict_JpegCrop(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulDesJFIFSize,
                             long* pStatus, unsigned long ulSrcJFIFSize, long* plDesStripHeight) {
    DbgPrintf(1, "=> Pict image - JpegCrop");
    const long ret = JpegCrop ? JpegCrop(pSrc, pDes, pNi, pulDesJFIFSize, pStatus, ulSrcJFIFSize,
                                         plDesStripHeight)
                              : kNotSupported;
    DbgPrintf(1, "<= Pict image - JpegCrop");
    return ret;
}

long CPictavo::Pict_JpegCropCont(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulDesJFIFSize,
                                 long* pStatus, unsigned long ulSrcJFIFSize, void* pSrcRequest,
                                 unsigned long ulSrcRequestJFIFSize, long lSrcRequestLines,
                                 long* plDesStripHeight) {
    DbgPrintf(1, "=> Pict image - JpegCropCont");
    const long ret = JpegCropCont ? JpegCropCont(pSrc, pDes, pNi, pulDesJFIFSize, pStatus, ulSrcJFIFSize,
                                                 pSrcRequest, ulSrcRequestJFIFSize, lSrcRequestLines,
                                                 plDesStripHeight)
                                  : kNotSupported;
    DbgPrintf(1, "<= Pict image - JpegCropCont");
    return ret;
}

long CPictavo::Pict_JFreeMemory(void* pBuffer) {
    DbgPrintf(1, "=> Pict image - FreeMemory");
    const long ret = FreeMemory(pBuffer);
    DbgPrintf(1, "<= Pict image - FreeMemory");
    return ret;
}
