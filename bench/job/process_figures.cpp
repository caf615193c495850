/*
 * Reads CPU time and resident memory from getrusage and from the files under /proc, where a pid of
 * 0 stands for the calling process. The readers of /proc return 0 when the value they look for is
 * not found.
 */
#include "process_figures.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ProcFile(pid_t pid, const char* name)
{
    return (pid == 0 ? std::string("/proc/self/") : "/proc/" + std::to_string(pid) + "/") + name;
}

}  // namespace

double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ProcessCpuSeconds(pid_t pid)
{
    // Fields 14 and 15 of stat, counted after the command's closing
    // parenthesis (the command itself may hold spaces).
    std::ifstream stat(ProcFile(pid, "stat"));
    std::string text;
    std::getline(stat, text);
    // The last parenthesis counts, as the command may contain some itself: in "7 (a) b) S 1" the
    // name is "a) b".
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    // The text now starts at field 3, so eleven fields are skipped to reach 14.
    for (int field = 3; field < 14 && fields >> skip; ++field) {
    }
    long long user = 0, system = 0;
    if (!(fields >> user >> system))
        return 0;
    // The fields are in clock ticks: 250 ticks at 100 per second give 2.5 seconds.
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

namespace {

long StatusKiB(pid_t pid, const std::string& key)
{
    std::ifstream status(ProcFile(pid, "status"));
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return 0;
}

}  // namespace

long PeakRssKiB(pid_t pid) { return StatusKiB(pid, "VmHWM:"); }

long RssKiB(pid_t pid) { return StatusKiB(pid, "VmRSS:"); }

void ResetPeakRss(pid_t pid)
{
    // Writing 5 sets the kernel's peak, VmHWM, back to the current resident size.
    std::ofstream(ProcFile(pid, "clear_refs")) << "5";
}
