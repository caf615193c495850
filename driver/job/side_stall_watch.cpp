/*
 * Ends a duplex job whose two sides block each other. WatchReadPipeSides hangs one SideStallWatch
 * on each read pipe; Stalled looks for a blocked writer on the other side, then times how long the
 * job's summed traffic has stood still, and at the limit records an error and aborts the pipes.
 * Each watch has its own timer, so the two sides measure independently.
 */
#include "job/side_stall_watch.h"

#include <iterator>
#include <memory>

#include "job/job_resources.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "pipe/ext_pipe.h"

namespace {

// How long the job's pipes must stand still before the job counts as
// stuck: far longer than any stage takes over one chunk on a busy machine.
constexpr auto kStandStill = std::chrono::seconds(5);

// The pipes that carry one side on its way to its read pipe.
const KsPipeSlot kFrontSlots[] = {KS_PIPE_DEVICE_FRONT,   KS_PIPE_JPEG_DECODE_FRONT, KS_PIPE_JPEG_ENCODE_FRONT,
                                  KS_PIPE_DEMULTIPLEX_FRONT, KS_PIPE_IMAGE_IN_FRONT, KS_PIPE_IMAGE_OUT_FRONT,
                                  KS_PIPE_READ_FRONT};
const KsPipeSlot kRearSlots[] = {KS_PIPE_DEVICE_REAR,   KS_PIPE_JPEG_DECODE_REAR, KS_PIPE_JPEG_ENCODE_REAR,
                                 KS_PIPE_DEMULTIPLEX_REAR, KS_PIPE_IMAGE_IN_REAR, KS_PIPE_IMAGE_OUT_REAR,
                                 KS_PIPE_READ_REAR};

}  // namespace

bool SideStallWatch::OtherSideWriterWaits(const CExtPipe* pipe) const
{
    const KsPipeSlot* begin = m_side == KS_PIPE_READ_FRONT ? std::begin(kRearSlots) : std::begin(kFrontSlots);
    const KsPipeSlot* end = m_side == KS_PIPE_READ_FRONT ? std::end(kRearSlots) : std::end(kFrontSlots);
    for (const KsPipeSlot* slot = begin; slot != end; ++slot) {
        // A slot for which the job has no pipe is null. Slots that share a pipe ask it twice,
        // which does not change the result.
        CExtPipe* other = m_item->Resources.pPipe[*slot];
        if (other != nullptr && other != pipe && other->WriterWaits())
            return true;
    }
    return false;
}

unsigned long long SideStallWatch::JobTraffic() const
{
    unsigned long long traffic = 0;
    // Walks the destroy list rather than the slots, as several slots can hold one pipe. Both sides
    // count, so movement anywhere in the job speaks against a stall.
    for (CExtPipe* pipe : m_item->Resources.pDestroyList)
        if (pipe != nullptr)
            traffic += pipe->Traffic();
    return traffic;
}

bool SideStallWatch::Stalled(CExtPipe* pipe)
{
    if (!OtherSideWriterWaits(pipe)) {
        // The stand-still must be unbroken: time measured during an earlier wait must not count
        // towards a later one.
        m_still.Reset();
        return false;
    }
    if (!m_still.For(JobTraffic(), kStandStill))
        return false;
    m_still.Reset();
    const bool front = m_side == KS_PIPE_READ_FRONT;
    DbgPrintf(1, "  %s read pipe waits for data while the %s side's pipe is full: the job ends.",
              front ? "Front" : "Rear", front ? "rear" : "front");
    // An earlier error is kept, and the code is in place before the abort takes effect on the
    // other threads.
    if (m_item->LastStatus.LastError == 0)
        m_item->LastStatus.LastError = KS_NEG(VAZU_UNKNOW_ERROR);
    AbortJobPipes(m_item);
    return true;
}

void WatchReadPipeSides(CScannerManagerScannerItem* item)
{
    CExtPipe* front = item->Resources.pPipe[KS_PIPE_READ_FRONT];
    CExtPipe* rear = item->Resources.pPipe[KS_PIPE_READ_REAR];
    // Without two separate read pipes there is no second side that could block this one.
    if (front == nullptr || rear == nullptr || front == rear)
        return;
    front->SetReadWatch(std::make_unique<SideStallWatch>(item, KS_PIPE_READ_FRONT));
    rear->SetReadWatch(std::make_unique<SideStallWatch>(item, KS_PIPE_READ_REAR));
}
