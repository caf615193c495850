// The backend's worker threads take no asynchronous signals: a frontend's
// signal handler (scanimage cancels from its SIGINT handler) must run on
// one of the frontend's threads, never on a worker that the handler then
// waits for. Threads the driver starts from a worker inherit the mask.
#ifndef KS_WORKER_SIGNALS_H
#define KS_WORKER_SIGNALS_H

void BlockAsyncSignalsInThisThread();

#endif
