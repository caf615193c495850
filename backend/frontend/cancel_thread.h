// The backend's cancel thread: it does the rest of each cancel as soon as
// the cancel is asked for, so that a frontend that cancels and stays idle
// (a GUI frontend keeps the device open between scans) does not leave the
// device feeding sheets until its next call. It runs while a handle is open.
#ifndef KS_CANCEL_THREAD_H
#define KS_CANCEL_THREAD_H

// At the open and the close of a handle; the close's job end comes after.
bool StartCancelThread();
void StopCancelThread();

// Async-signal-safe: a sem_post while the thread runs (cancel_posts.h).
void WakeCancelThread();

#endif
