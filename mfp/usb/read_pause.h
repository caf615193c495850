// The pause the device is given before every bulk read. A cancel ends it
// early, so that a read the caller no longer wants is not slowed down by it:
// with small read grants the pauses are most of the time a page takes.
#ifndef KSMFP_READ_PAUSE_H
#define KSMFP_READ_PAUSE_H

#include <atomic>
#include <cstdint>

namespace ksmfp {

// Waits `ms` milliseconds, or less once `endsOn` (when given) is set; a set
// flag ends the wait within a few milliseconds.
void pauseBeforeRead(unsigned ms, const std::atomic<std::uint8_t>* endsOn);

}  // namespace ksmfp

#endif
