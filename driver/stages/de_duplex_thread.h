// The duplex splitter: the device interleaves front and rear blocks in one
// stream; this thread writes the front blocks (with the headers) to the
// front output and the bare rear blocks to the rear output.
#ifndef KS_STAGES_DE_DUPLEX_THREAD_H
#define KS_STAGES_DE_DUPLEX_THREAD_H

// Thread routine; the argument is the device record.
void* DeDuplexThread(void* deviceRecord);

#endif
