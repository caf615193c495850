// The emulator's own delivery rate over the network link: the recorded
// command sequence played through the network peer on 127.0.0.1 by a bare
// client that sends the requests the driver's link sends (the command and
// every bulk-in piece request of an exchange in one send, the status asked
// for once the last piece's reply header is in) and reads the replies,
// doing nothing else. The emulator cannot deliver faster over TCP than
// TCP does; this is what the network job can be set against.
#ifndef KS_BENCH_JOB_NETLINK_REPLAY_H
#define KS_BENCH_JOB_NETLINK_REPLAY_H

#include <cstddef>
#include <memory>
#include <vector>

#include "recorded_link.h"
#include "replay.h"
#include "zod50/scanner_device.h"

// Plays `record` into `device` through a network peer of its own;
// exchanges before `timedFrom` run untimed, as in `Replay`.
ReplayFigures NetworkReplay(std::shared_ptr<emu::zod::ScannerDevice> device,
                            const std::vector<RecordedExchange>& record, size_t timedFrom);

#endif
