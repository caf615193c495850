// The JPEG encode stage: turns the raw lines of each page back into one
// JPEG per page and passes it on in transfer-sized packets.
#ifndef KS_STAGES_JPEG_ENCODE_THREAD_H
#define KS_STAGES_JPEG_ENCODE_THREAD_H

#include "nidata.h"

struct SCANPARAMETER_UNION;

// Thread routine; the argument is the device record.
void* JpegEncodeThread(void* deviceRecord);

// The encoder settings of a job, from the application's request.
void FillEncodeSettings(const SCANPARAMETER_UNION& a, NIDATA* ni);

#endif
