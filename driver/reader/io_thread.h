// The device I/O reader thread: the only thread that talks to the scanner
// while a job runs. It prepares the device once, then for every page sets
// the page up, reads its image data in chunks into the device pipes and
// closes the page cycle.
#ifndef KS_READER_IO_THREAD_H
#define KS_READER_IO_THREAD_H

void* IOThread(void* deviceRecord);

#endif
