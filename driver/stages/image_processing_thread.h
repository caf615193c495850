// The image-processing stage: runs the job's image-process chains over the
// page data. The dispatcher picks one of four variants from the job flags.
#ifndef KS_STAGES_IMAGE_PROCESSING_THREAD_H
#define KS_STAGES_IMAGE_PROCESSING_THREAD_H

// Thread routine (so spelled); the argument is the device record.
void* ImageProcesingThread(void* deviceRecord);

// The variants, each a complete thread body over the device record.
void ImageProcessingThread_Simplex(void* deviceRecord);
void ImageProcessingThread_Duplex(void* deviceRecord);
void ImageProcessingThread_Duplex_JpegDecode(void* deviceRecord);
void ImageProcessingThread_SimplexWithIRUV(void* deviceRecord);

#endif
