// The decode worker of flat-interface JPEG jobs: decodes the waiting page
// slots in the order of their ids and hands them to the consumer.
#ifndef KS_JPEG_DECODE_WORKER_H
#define KS_JPEG_DECODE_WORKER_H

// Thread routine. The argument is the handle, or null for the current one.
void* DoRawJpegDecodeThreadProc(void* handle);

#endif
