// Each fault the emulated ZOD50 can be given, through scanimage with the
// backend's log at its default level: the SANE status the frontend
// reports, the pages delivered before it, and the log line that says what
// the status alone cannot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

struct FaultCase {
  const char* device;   // the emulator's device with its fault key
  const char* options;  // scanimage options besides the common ones
  const char* status;   // scanimage's text of the SANE status
  size_t pages;         // whole pages delivered before it
  const char* log;      // a line the backend writes at its default level, or null
};

const char kMultifeedStop[] = "--ultrasonic Enable --stop-scanning-after-multifeed=yes";

const FaultCase kFaults[] = {
    {"ZOD50,no_paper=1", "", "Document feeder out of documents", 0, nullptr},
    {"ZOD50,sheets=3,jam=2", "", "Document feeder jammed", 1, nullptr},
    {"ZOD50,sheets=3,multifeed=2", kMultifeedStop, "Document feeder jammed", 1, nullptr},
    // Detection off: the device's report costs nothing.
    {"ZOD50,sheets=3,multifeed=2", "", "Document feeder out of documents", 3, nullptr},
    {"ZOD50,sheets=3,skew_report=2", "", "Document feeder jammed", 1, nullptr},
    {"ZOD50,sheets=3,cover_open=1", "", "Scanner cover is open", 0, nullptr},
    {"ZOD50,sheets=3,lamp_off=1", "", "Error during device I/O", 0, "the scanner's lamp failed"},
    {"ZOD50,sheets=3,lamp_warming=1", "", "Device busy", 0, nullptr},
    {"ZOD50,sheets=3,busy=1", "", "Device busy", 0, nullptr},
    {"ZOD50,sheets=3,disconnect_after=40", "", "Error during device I/O", 0, nullptr},
    {"ZOD50,sheets=3,delay_ms=2", "", "Document feeder out of documents", 3, nullptr},
};

size_t WholePages(const std::string& dir) {
  size_t whole = 0;
  for (const std::string& path : BatchFiles(dir)) {
    Pnm p;
    std::string why;
    if (ReadPnm(path, &p, &why)) ++whole;
  }
  return whole;
}

TEST(Zod50Faults, EachFaultReachesTheFrontendAsItsStatus) {
  for (const FaultCase& f : kFaults) {
    SCOPED_TRACE(std::string(f.device) + " " + f.options);
    const std::string dir = MakeFolder();
    ASSERT_FALSE(dir.empty());
    const std::string scan = std::string("scanimage --format=pnm --resolution 100 --source 'ADF Front' ") +
                             f.options + " --batch=" + dir + "/p%d.pnm";
    // No SANE_DEBUG_KESTOVA_DS: the log at the level a user runs with.
    const ProcessResult r = RunUnderEmulator(Devices(dir, {f.device}), {"sh", "-c", scan}, {}, 300);
    ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
    EXPECT_EQ(LinesWith(r.output, std::string("sane_start: ") + f.status).size(), 1u) << r.output;
    EXPECT_EQ(WholePages(dir), f.pages) << r.output;
    EXPECT_EQ(BatchFiles(dir).size(), f.pages) << r.output;
    if (f.log) EXPECT_EQ(LinesWith(r.output, f.log).size(), 1u) << r.output;
    std::system(("rm -rf '" + dir + "'").c_str());
  }
}

}  // namespace
