/*
 * Writes the opening lines of a debug log in a fixed order: a marker, the local time, the process
 * number, the system name and release, and the driver's folder with its build time. A value that
 * can't be found is logged as an empty text, so the banner keeps its number of lines.
 */
#include "log/start_banner.h"

#include <sys/utsname.h>
#include <cstdio>
#include <ctime>

#include "log/driver_log.h"
#include "os/ks_thread.h"

namespace {

constexpr DWORD kModulePathSize = 260;

}  // namespace

void KsFormatBannerDate(const struct tm& local, char* out, size_t size)
{
    // The tm fields count years from 1900 and months from 0, so 100 and 0 print as 2000/1. Month
    // and day are not padded, the time is.
    std::snprintf(out, size, "Date: %d/%d/%d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

void DumpSystemEnvironmentToLog()
{
    DbgPrintf(1, "============Debug Start============");

    const time_t now = std::time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    char date[64];
    KsFormatBannerDate(local, date, sizeof(date));
    DbgPrintf(1, "%s", date);

    DbgPrintf(1, "Process ID: %x", GetCurrentKsProcessId());

    struct utsname system = {};
    const bool named = uname(&system) == 0;
    DbgPrintf(1, "%s: Version %s", named ? system.sysname : "", named ? system.release : "");

    // A folder that does not fit the buffer is shown as an empty text.
    char folder[kModulePathSize] = {};
    const DWORD length = GetLLDFilePathLinux(folder, sizeof(folder));
    // 260 bytes hold a folder of up to 259 characters; a result of 260 or more reports the size
    // needed, not text in the buffer.
    if (length == 0 || length >= sizeof(folder))
        folder[0] = '\0';
    // The date and time are those at which this source file was compiled, so they stay the same
    // when only other files are rebuilt.
    DbgPrintf(1, "Driver LLD path (%s) version = %s.%s", folder, __DATE__, __TIME__);
}
