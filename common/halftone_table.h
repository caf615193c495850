// The halftone threshold table: 16 patterns of 8 x 8 thresholds (1024 bytes),
// pattern after pattern, each row by row. The threshold of pattern p at row y,
// column x is byte p * 64 + y * 8 + x.
//
// One definition serves every deliverable; it is reachable under the name each
// of them uses (ksapi's image stages, the backend's exported HTTABLE, ksmfp's
// exported gHalftoneTbl). Which names a library exports is decided by its
// version script.
#ifndef KS_HALFTONE_TABLE_H
#define KS_HALFTONE_TABLE_H

#define KS_HALFTONE_PATTERNS 16
#define KS_HALFTONE_PATTERN_BYTES 64
#define KS_HALFTONE_TABLE_SIZE (KS_HALFTONE_PATTERNS * KS_HALFTONE_PATTERN_BYTES)

#ifdef __cplusplus
extern "C" {
#endif

extern const unsigned char CImageProcess_HalftoneTable[KS_HALFTONE_TABLE_SIZE];
extern const unsigned char HTTABLE[KS_HALFTONE_TABLE_SIZE];
extern const unsigned char gHalftoneTbl[KS_HALFTONE_TABLE_SIZE];

#ifdef __cplusplus
}
#endif

#endif
