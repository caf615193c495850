// The transfer, chunk, page and pipe sizes of a job, worked out from the
// device and application requests and the model's boundaries. All in 64
// bits; values that would make a size or a division zero are refused.
#ifndef KS_JOB_JOB_SIZES_H
#define KS_JOB_JOB_SIZES_H

#include <cstdint>

#include "records/scan_parameter_union.h"

struct KsJobSizeInput {
    SCANPARAMETER_UNION device;
    SCANPARAMETER_UNION application;
    bool lengthUnknown;
    bool continuous;
    bool duplex;
    bool demultiplex;
    bool deviceJpeg;
    bool duplexModeThree;  // device ScanMethod 4 and duplex mode 3
    uint32_t demultiplexBlock;  // bytes
    uint32_t transferSize;      // the model's
    uint32_t lineBoundary;
    uint32_t jpegBoundary;
};

struct KsJobSizes {
    uint32_t dwPipeMemoryUsageDivider;
    uint64_t qwPipeDiskModeHardLimit;
    uint32_t dwBatchScanPageRange[2];
    uint64_t qwBatchScanDisableThreshold;
    uint32_t dwLineBytes;  // L
    int64_t llPageBytes;   // B
    int64_t llApplicationPageBytes;  // A
    uint32_t dwTransferSize;
    uint32_t dwTransferUnit;
    uint32_t dwChunkSize;
    uint32_t dwJpegStripSize;
    int64_t llRearRead;  // R
    int64_t llDeviceMin, llDeviceMax, llStageMin, llStageMax;
};

constexpr int64_t KS_APPLICATION_PAGE_LIMIT = 150000000000LL;
constexpr uint64_t KS_APPLICATION_BUFFER_LIMIT = 52428800;

// 0, or -2005 when a size would be zero (line bytes, transfer unit,
// transfer size, de-multiplex block), or -2006 for a page above the limit.
long ComputeJobSizes(const KsJobSizeInput& in, KsJobSizes* out);

// The pages the front device pipe may hold in a batch job whose cache is a
// memory size: as many as its maximum holds pages at the device page size
// (at least one).
// Raw pages take that size, so the byte limit alone keeps them to that
// count; device JPEG pages are a fraction of it, and without a page limit
// the pipe would read ahead most of a tray. 0 (no limit) for page mode,
// unknown or continuous lengths, and raw transfer.
uint32_t MemoryCachePageLimit(const KsJobSizeInput& in, const KsJobSizes& sizes);

// The application buffer for a block size of 0: the page, or whole device
// lines within 50 MiB when the page reaches that size (adjusted then).
uint64_t DefaultApplicationBlock(uint64_t applicationPage, uint32_t lineBytes, bool* adjusted);
// The block size after the application buffer could not be had.
uint32_t FallbackApplicationBlock(const SCANPARAMETER_UNION& application, uint32_t chunk, bool jpegAlign16);

#endif
