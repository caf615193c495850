// The watch on a duplex job's read pipes. Both sides come from one device
// stream, and only the page reader empties the read pipes, one side at a
// time: when it waits for one side while a writer of the other side waits
// for room, and nothing in the job's pipes moves for a while, the device
// sent more of the other side than its pipes hold before this side's
// bytes. Nothing can move again, so the job ends with an error.
#ifndef KS_JOB_SIDE_STALL_WATCH_H
#define KS_JOB_SIDE_STALL_WATCH_H

#include "pipe/pipe_read_watch.h"
#include "pipe/stand_still.h"
#include "registry/scanner_item.h"

class SideStallWatch : public CPipeReadWatch {
public:
    // `side`: the read pipe's slot, KS_PIPE_READ_FRONT or KS_PIPE_READ_REAR.
    SideStallWatch(CScannerManagerScannerItem* item, KsPipeSlot side) : m_item(item), m_side(side) {}

    // Ends the job (its error set, its pipes aborted) once it is stuck.
    bool Stalled(CExtPipe* pipe) override;

private:
    bool OtherSideWriterWaits(const CExtPipe* pipe) const;
    unsigned long long JobTraffic() const;

    CScannerManagerScannerItem* m_item;
    KsPipeSlot m_side;
    StandStill m_still;  // the job's pipe traffic
};

// Puts the watch on each side's read pipe of a duplex job.
void WatchReadPipeSides(CScannerManagerScannerItem* item);

#endif
