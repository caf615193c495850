// Runs the launcher's command as a child process with the environment the
// emulated devices need, and waits for it.
#ifndef KS_SIM_CHILD_PROCESS_H
#define KS_SIM_CHILD_PROCESS_H

#include <map>
#include <string>
#include <vector>

namespace emu {

// Environment changes: a value replaces the variable; LD_PRELOAD and
// ASAN_OPTIONS are extended rather than replaced.
using EnvironmentChanges = std::map<std::string, std::string>;

// Returns the exit code (128 + signal when the child was killed), or 127
// when the command could not be started. SIGINT and SIGTERM reach the child.
int runChild(const std::vector<std::string>& command, const EnvironmentChanges& env);

}  // namespace emu

#endif
