// The per-page reader thread: pulls one page out of the final read pipes
// and hands it to the application's image callback block by block.
#ifndef KS_READER_AP_READ_THREAD_H
#define KS_READER_AP_READ_THREAD_H

void* APReadThread(void* deviceRecord);

#endif
