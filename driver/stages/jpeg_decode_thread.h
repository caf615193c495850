// The JPEG decode stage: collects the JPEG data of a page, completes its
// JFIF header where needed, and decodes it strip by strip into raw lines,
// padding pages shorter than a fixed-length request.
#ifndef KS_STAGES_JPEG_DECODE_THREAD_H
#define KS_STAGES_JPEG_DECODE_THREAD_H

// Thread routine; the argument is the device record.
void* JpegDecodeThread(void* deviceRecord);

#endif
