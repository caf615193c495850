#include "usb_batch.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

// The value after `key` in the command's output, or -1.
long ValueAfter(const std::string& output, const std::string& key)
{
    const size_t at = output.rfind(key);
    return at == std::string::npos ? -1 : std::strtol(output.c_str() + at + key.size(), nullptr, 10);
}

}  // namespace

UsbBatchFigures RunUsbBatch(const std::string& prefix, unsigned sheets, unsigned dpi)
{
    UsbBatchFigures f;
    char dir[] = "/tmp/bench_stack_usb_XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        f.error = "no run folder";
        return f;
    }
    // Every page goes to the same file, so the disk holds one page; the
    // shell counts the pages from scanimage's progress lines, gives its
    // peak as time(1) measured it and reads the launcher's (its parent's)
    // before it ends.
    const std::string d = dir;
    std::ostringstream cmd;
    cmd << "SANE_CONFIG_DIR='" << prefix << "/etc/sane.d' LD_LIBRARY_PATH='" << prefix << "/lib/sane' '" << prefix
        << "/bin/kestova-scanner-sim' --home '" << d << "' --device ZOD50,sheets=" << sheets << " -- sh -c '"
        << "dev=$(scanimage -f \"%d%n\" | head -n 1); "
        << "/usr/bin/time -o " << d << "/peak -f %M scanimage -d \"$dev\" --source \"ADF Duplex\" --mode Color "
        << "--resolution " << dpi << " --batch=" << d << "/page.pnm 2> " << d << "/log; "
        << "echo pages $(grep -c \"^Scanned page\" " << d << "/log); echo scanimage-peak $(cat " << d << "/peak); "
        << "grep VmHWM /proc/$PPID/status' 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    std::string output;
    if (FILE* p = popen(cmd.str().c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p) != nullptr)
            output += buf;
        pclose(p);
    }
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::error_code ec;
    std::filesystem::remove_all(d, ec);
    f.launcherPeakKiB = ValueAfter(output, "VmHWM:");
    f.scanimagePeakKiB = ValueAfter(output, "scanimage-peak ");
    f.images = unsigned(std::max(0L, ValueAfter(output, "pages ")));
    if (f.launcherPeakKiB <= 0 || f.scanimagePeakKiB <= 0 || f.images != 2 * sheets)
        f.error = "USB batch: " + output.substr(0, 400);
    return f;
}
