#include "stages/image_processing_thread.h"

#include "registry/scanner_item.h"

void* ImageProcesingThread(void* deviceRecord)
{
    const KsJobSetup& job = static_cast<CScannerManagerScannerItem*>(deviceRecord)->Job;
    if (job.dwIRUV)
        ImageProcessingThread_SimplexWithIRUV(deviceRecord);
    else if (!job.dwDuplex)
        ImageProcessingThread_Simplex(deviceRecord);
    else if ((job.dwDeviceJpeg && job.dwJpegWithChain) || job.dwEndOfFileMode || job.dwKH30Mode)
        // Where each side has its own packet stream (after the JPEG decode
        // stage, and in the end-of-file and KH30 duplex modes) the sides are
        // processed one page at a time.
        ImageProcessingThread_Duplex_JpegDecode(deviceRecord);
    else
        ImageProcessingThread_Duplex(deviceRecord);
    return nullptr;
}
