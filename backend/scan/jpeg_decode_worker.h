// The decode worker of flat-interface JPEG jobs.
#ifndef KS_JPEG_DECODE_WORKER_H
#define KS_JPEG_DECODE_WORKER_H

void* DoRawJpegDecodeThreadProc(void* unused);

#endif
