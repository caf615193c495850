/* The crop exports of the JPEG codec library: a page handed over strip by
 * strip (raw or JPEG) and taken back whole or in output strips. */
#ifndef KS_JPEG_CROP_EXPORTS_H
#define KS_JPEG_CROP_EXPORTS_H

#include "nidata.h"

#ifdef __cplusplus
extern "C" {
#endif

long JpegCrop(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulDesJFIFSize, long* pStatus,
              unsigned long ulSrcJFIFSize, long* plDesStripHeight);
long JpegCropEx(void* pSrc, void** pDes, NIDATA* pNi, DOCUMENTINFO* pDocInfo, unsigned long* pulDesJFIFSize,
                long* pStatus, unsigned long ulSrcJFIFSize, long* plDesStripHeight);
long JpegCropCont(void* pSrc, void** pDes, NIDATA* pNi, unsigned long* pulDesJFIFSize, long* pStatus,
                  unsigned long ulSrcJFIFSize, void* pSrcRequest, unsigned long ulSrcRequestJFIFSize,
                  long lSrcRequestLines, long* plDesStripHeight);
long JpegCropContEx(void* pSrc, void** pDes, NIDATA* pNi, DOCUMENTINFO* pDocInfo, unsigned long* pulDesJFIFSize,
                    long* pStatus, unsigned long ulSrcJFIFSize, void* pSrcRequest, unsigned long ulSrcRequestJFIFSize,
                    long lSrcRequestLines, long* plDesStripHeight);

#ifdef __cplusplus
}
#endif

#endif
