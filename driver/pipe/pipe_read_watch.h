// What a pipe's read asks while it waits for bytes that have not come for
// a while: whether they still can. A pipe without a watch waits as long as
// its writer takes.
#ifndef KS_PIPE_PIPE_READ_WATCH_H
#define KS_PIPE_PIPE_READ_WATCH_H

class CExtPipe;

class CPipeReadWatch {
public:
    virtual ~CPipeReadWatch() = default;
    // Called by the reading thread without the pipe's lock held. True ends
    // the read as failed: what it waits for can no longer come.
    virtual bool Stalled(CExtPipe* pipe) = 0;
};

#endif
