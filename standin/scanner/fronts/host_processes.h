// Which process stands behind each connection to an emulated device node.
// umockdev tells a handler neither who its client is nor when a killed
// client went away (a client killed mid-request stays "connected"), yet the
// kernel releases a process's interface claims the moment it ends. The
// preload library connects one Unix socket per opened device file, so the
// peer credentials of the sockets this process accepted name the host
// processes; a claim whose host process has ended can then be let go.
#ifndef KS_SIM_HOST_PROCESSES_H
#define KS_SIM_HOST_PROCESSES_H

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace emu {

// The process of a connection seen for the first time (call it at the
// connection's first request): the peer of the newest socket accepted since
// the last call; 0 when there is none (the host then stays unknown).
pid_t identifyNewHost();

// True when the process has ended (gone, or a zombie that holds no files).
bool hostEnded(pid_t pid);

// The known processes among `pids` (0 is unknown) other than `self` that
// still run.
size_t runningHosts(const std::vector<pid_t>& pids, pid_t self);

}  // namespace emu

#endif
