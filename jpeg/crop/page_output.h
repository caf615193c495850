// The crop driver's page output: the one-shot path for one whole image and
// the page path for the page queued under a crop id.
#ifndef KS_JPEG_PAGE_OUTPUT_H
#define KS_JPEG_PAGE_OUTPUT_H

#include "nidata.h"

long jpgPVJpegCrop(long lDoSetLongPage, long lIsContScan, long lDoDirectJpegOutput, void* pSrc,
                   unsigned long ulSrcJFIFSize, void* pSrcRequest, unsigned long ulSrcRequestJFIFSize,
                   long lSrcRequestLines, void** pDes, unsigned long* pulDesJFIFSize, NIDATA* pNi,
                   DOCUMENTINFO* pDocInfo, long* pStatus);
long jpgPVJpegCropStrip(long lDoSetLongPage, long lIsContScan, void* pSrcRequest, unsigned long ulSrcRequestJFIFSize,
                        long lSrcRequestLines, void** pDes, unsigned long* pulDesJFIFSize, long* plDesStripHeight,
                        NIDATA* pNi, DOCUMENTINFO* pDocInfo, long* pStatus);

#endif
