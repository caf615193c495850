/*
 * Plays a recorded command sequence into a device through a single link, first an untimed lead-in
 * and then the timed rest. Replies land in one scratch buffer that the next read overwrites; only
 * sizes, times and refusals are kept.
 */
#include "replay.h"

#include <chrono>

#include "fronts/inprocess_link.h"
#include "job_run.h"

bool IsImageRead(const RecordedExchange& ex)
{
    return ex.block[0] == 0xA8 && ex.block[3] == 0 && ex.block[4] == 0;
}

namespace {

bool Play(emu::InProcessLink& link, const RecordedExchange& ex, std::vector<uint8_t>& in)
{
    // The buffer only grows, so once the largest read has passed, no further allocation enters the
    // timed span.
    if (in.size() < ex.inSize)
        in.resize(ex.inSize);
    uint8_t status[3] = {};
    return link.exchange(ex.block.data(), ex.inSize ? in.data() : nullptr, ex.inSize,
                         ex.out.empty() ? nullptr : ex.out.data(), uint32_t(ex.out.size()), status);
}

}  // namespace

ReplayFigures Replay(std::shared_ptr<emu::zod::ScannerDevice> device, const std::vector<RecordedExchange>& record,
                     size_t timedFrom)
{
    ReplayFigures f;
    emu::InProcessLink link(std::move(device));
    std::vector<uint8_t> in;
    for (size_t i = 0; i < timedFrom && i < record.size(); ++i)
        Play(link, record[i], in);
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ProcessCpuSeconds();
    for (size_t i = timedFrom; i < record.size(); ++i) {
        // A refusal does not end the replay: the first is kept by its index in the whole record,
        // and the exchange still counts.
        if (!Play(link, record[i], in) && f.error.empty())
            f.error = "exchange " + std::to_string(i) + " refused";
        if (IsImageRead(record[i]))
            f.imageBytes += record[i].inSize;
        ++f.exchanges;
    }
    f.cpuSeconds = ProcessCpuSeconds() - c0;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return f;
}
