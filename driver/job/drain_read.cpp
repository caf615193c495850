#include "job/drain_read.h"

#include <algorithm>

#include "job/page_mode_wake.h"
#include "log/driver_log.h"
#include "pipe/ext_pipe.h"
#include "registry/scanner_item.h"

namespace {

constexpr int kSliceMs = 100;
// Stages between the device reader and the read pipes pass on what they
// hold after the reader has ended, a packet at a time; a pipe that gets
// nothing for this long after that gets nothing more.
constexpr auto kQuietSpell = std::chrono::seconds(5);

bool WrittenByDeviceReader(CScannerManagerScannerItem* item, CExtPipe* pipe)
{
    return pipe == item->Resources.pPipe[KS_PIPE_DEVICE_FRONT] || pipe == item->Resources.pPipe[KS_PIPE_DEVICE_REAR];
}

}  // namespace

bool DrainWatch::Stalled(CScannerManagerScannerItem* item, CExtPipe* pipe, long long need)
{
    // The reader's end is looked at before the pipe: once it has ended,
    // the pipe already holds the last bytes it wrote.
    const bool ended = DeviceReaderEnded(item);
    const long long data = pipe->DataSize();
    if (data >= need || !ended) {
        m_still.Reset();
        return false;
    }
    if (WrittenByDeviceReader(item, pipe))
        return true;
    return m_still.For(static_cast<unsigned long long>(data), kQuietSpell);
}

bool DrainRead(CScannerManagerScannerItem* item, CExtPipe* pipe, uint32_t n, unsigned char* destination)
{
    DrainWatch watch;
    uint32_t left = n;
    while (left != 0) {
        if (pipe == nullptr || pipe->IsAborted())
            return false;
        // Only what is there is taken, so that the wait for the rest stays
        // here, where it can end.
        const long long data = pipe->DataSize();
        if (data > 0) {
            const uint32_t piece = static_cast<uint32_t>(std::min<long long>(left, data));
            if (!pipe->Read(piece, destination))
                return false;
            left -= piece;
            if (destination != nullptr)
                destination += piece;
            watch = DrainWatch{};
            continue;
        }
        if (watch.Stalled(item, pipe, 1)) {
            DbgPrintf(1, "  EndJob: %u bytes of a packet never came, the pipe's writers have ended",
                      static_cast<unsigned>(left));
            return false;
        }
        pipe->WaitDataFor(1, kSliceMs);
    }
    return true;
}
