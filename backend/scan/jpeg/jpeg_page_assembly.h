// Long-paper JPEG pages: the driver delivers a long page in several runs of
// JPEG data; the image library's crop engine takes them in and returns the
// whole page (cropped when asked) in strips.
#ifndef KS_JPEG_PAGE_ASSEMBLY_H
#define KS_JPEG_PAGE_ASSEMBLY_H

#include <cstdint>

#include "nidata.h"
#include "pv/pv_wrappers.h"
#include "scan/worker/scan_state.h"
#include "status/status_mapping.h"

struct JpegAssembly {
  NIDATA ni;
  int bJpegOut;  // the page stays JPEG (the job does not decode)
  int bCrop;
  BYTE bRotate, bAOMode;
  AdjCrop adjcrop;  // pixels
  int bBadPixelRemoval;
  BYTE quality;
};

// Sets up the settings of the page from the options and resets the engine.
KsStatus SetUpJpegAssembly(Kestova_Scanner* s, Image_Info* info, JpegAssembly* a, int64_t* detail);
// Hands the run's JPEG data (the last `size` bytes before the write
// position) to the engine.
KsStatus FeedJpegAssembly(ScanTransferBuffer* slot, uint64_t size, JpegAssembly* a, int64_t* detail);
// At the page's end: writes the page's strips from the slot's start, sets
// `info` to the page's geometry and resets the engine.
KsStatus FetchAssembledPage(Kestova_Scanner* s, ScanTransferBuffer* slot, JpegAssembly* a, Image_Info* info,
                            int64_t* detail);

#endif
