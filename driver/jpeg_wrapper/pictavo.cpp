#include "pictavo.h"

// The crop exports are bound by name like the codec calls. A reference that
// may stay unresolved lets a static link (ksapi itself, or a test of the
// driver's insides) leave the crop driver out of the archive, and every
// page encode would then fail as "not supported".
#include "crop/crop_exports.h"
#include "ks_jpeg.h"
#include "log/driver_log.h"

CPictavo* pPictavo = nullptr;

namespace {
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
    const long ret = JpegCrop(pSrc, pDes, pNi, pulDesJFIFSize, pStatus, ulSrcJFIFSize, plDesStripHeight);
    DbgPrintf(1, "<= Pict image - JpegCrop");
    return ret;
}

long CPictavo::Pict_JpegCropCont(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulDesJFIFSize,
                                 long* pStatus, unsigned long ulSrcJFIFSize, void* pSrcRequest,
                                 unsigned long ulSrcRequestJFIFSize, long lSrcRequestLines,
                                 long* plDesStripHeight) {
    DbgPrintf(1, "=> Pict image - JpegCropCont");
    const long ret = JpegCropCont(pSrc, pDes, pNi, pulDesJFIFSize, pStatus, ulSrcJFIFSize, pSrcRequest,
                                  ulSrcRequestJFIFSize, lSrcRequestLines, plDesStripHeight);
    DbgPrintf(1, "<= Pict image - JpegCropCont");
    return ret;
}

long CPictavo::Pict_JFreeMemory(void* pBuffer) {
    DbgPrintf(1, "=> Pict image - FreeMemory");
    const long ret = FreeMemory(pBuffer);
    DbgPrintf(1, "<= Pict image - FreeMemory");
    return ret;
}
