/* The JFIF writer: assembles the JPEG data a scanner delivers strip by strip
 * into one JPEG (JFIF) stream per page, and supplies the quantisation tables
 * the driver sends to a device before a JPEG scan.
 *
 * The caller zero-fills a JFIF record, sets the fields it knows and calls
 * KSJFIFWrite with each piece of data; a last call with the write-header flag
 * puts the file header in front of the data (the first 1024 bytes of the
 * buffer are kept free for it). KSJFIFFree releases the buffer. */
#ifndef KS_JFIF_WRITER_H
#define KS_JFIF_WRITER_H

#include "ks_base_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the writer and of the table functions. */
typedef enum {
  JTJMSG_Ok = 1,
  JTJMSG_WrongArg = -1,
  JTJMSG_FileError = -2,
  JTJMSG_NotSupport = -3,
  JTJMSG_WrongCallingSequence = -4,
  JTJMSG_MemoryException = -5,
  JTJMSG_Reduplication = -6,
  JTJMSG_Error = -7,
  JTJMSG_InvalidMCUCount = -8
} JTJMSG;

/* Bytes kept free at the buffer's start for the header. */
#define KS_JFIF_HEADER_AREA 1024

typedef struct _JFIFINTERNAL {
  BYTE* pJFIFMem;   /* the allocation (null when the caller supplied pJFIF) */
  int nHasHeader;   /* 1 when the first strip began with its own header */
  int nRSTCount;    /* strips appended while restart markers are on */
  int nHeightPos;   /* buffer offset of the kept frame header's height */
  int nDRINumPos;   /* buffer offset of a kept restart interval, else 0 */
} JFIFINTERNAL;

typedef struct _JFIF {
  BYTE* pJFIF;          /* the data; after the header call the SOI of the stream */
  int nJFIFSize;        /* bytes held; after the header call the stream's size */
  int nJFIFMemSize;     /* size of the buffer */
  int nBitPerPixel;     /* 1 (JBIG), 8 or 24 */
  int nWidth;           /* pixels per line */
  int nHeight;          /* lines of the page */
  int nHeightStrip;     /* lines per strip */
  int nResolutionX;     /* dots per inch, for the JFIF segment */
  int nResolutionY;
  int nSampling;        /* 24 bits: 0 = 1x1, 1 = luma H2V1, 2 = luma H1V2, 3 = luma H2V2 */
  int nDRI;             /* 0: no restart markers between strips; otherwise used, interval computed */
  int nIsZigzagSorted;  /* 0: the tables are in natural order; else in zigzag order */
  BYTE* pLumaTable;     /* 64 bytes, owned by the caller */
  BYTE* pChromaTable;
  int nEncoderColorTransform; /* 1: an Adobe segment instead of the JFIF segment */
  JFIFINTERNAL in;
} JFIF;

int KSJFIFWrite(JFIF* pJFIF, BYTE* pData, int nSize, int nWriteHeader);
void KSJFIFFree(JFIF* pJFIF);

/* Quantisation tables (64 bytes each, natural order). */
int KSJFIFGetQuantTb(int nSizeLevel, int nChannels, int nSampling, int nDocWidth, int nDocHeight,
                     BYTE* pLumaTable, BYTE* pChromaTable);
int KSJFIFGetQuantTbQuality(int nQuality, int nSampling, int nChannels, BYTE* pLumaTable, BYTE* pChromaTable);
int KSJFIFGetQuantTbPV(int nQuality, BYTE* pLumaTable, BYTE* pChromaTable);

/* Restart interval: the MCU count of one strip. */
int KSJFIFGetDRI(int nSampling, int nBitPerPixel, int nWidth, int nStripHeight, int* pnDRI);

/* Writes a 16-bit value big-endian. */
void PutWordBuffer(WORD wValue, BYTE* pOut);

#ifdef __cplusplus
}
#endif

#endif
