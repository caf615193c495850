// The infrared/ultraviolet splitter: a page that carries both channels
// becomes an infrared page followed by an ultraviolet page; normal pages
// pass through.
#ifndef KS_STAGES_DE_IRUV_THREAD_H
#define KS_STAGES_DE_IRUV_THREAD_H

// Thread routine; the argument is the device record.
void* DeIRUVThread(void* deviceRecord);

#endif
