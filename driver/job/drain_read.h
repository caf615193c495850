// Reads of the job end's drains, whose waits end once nothing more can
// come into the pipe: the device reader has ended and the pipe stays as it
// is (at once for a pipe the device reader writes itself; after a quiet
// spell for a pipe that stages between them still fill).
#ifndef KS_JOB_DRAIN_READ_H
#define KS_JOB_DRAIN_READ_H

#include <cstdint>

#include "pipe/stand_still.h"

struct CScannerManagerScannerItem;
class CExtPipe;

// Watches one pipe that holds too little for what its drain needs.
class DrainWatch {
public:
    // True when the `need` bytes can no longer come: the device reader has
    // ended, the pipe holds fewer and has not changed for long enough.
    bool Stalled(CScannerManagerScannerItem* item, CExtPipe* pipe, long long need);

private:
    StandStill m_still;  // the pipe's data size
};

// Takes exactly `n` bytes (a null destination discards them) as they come;
// false when the pipe is null or aborted or the bytes can no longer come.
bool DrainRead(CScannerManagerScannerItem* item, CExtPipe* pipe, uint32_t n, unsigned char* destination);

#endif
