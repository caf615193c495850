// What the backend logs at level 3 when scanimage opens a device and starts
// a scan: every field of the ability and non-volatile records, through both
// driver interfaces, the trace of each start-up call, and the closing trace
// of sane_start, with the call's time for an image and without it for a
// start that fails; and what a failed open leaves in the log. Tables of
// texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

struct LogCase {
  const char* device;  // the emulated device the scan runs on
  const char* text;
  bool lineEnd;  // the text ends its line
};

const LogCase kCases[] = {
    // The newer interface: the device ability record, field by field.
    {"ZOD50", "pVendorName = "},
    {"ZOD50", "pPortType = "},
    {"ZOD50", "BaseRes = "},
    {"ZOD50", "XPAMinLength = "},
    {"ZOD50", "LongPageLengthIndex = "},
    {"ZOD50", "DeviceType = 0x"},
    {"ZOD50", "HalftoneIndex = "},
    {"ZOD50", "UltraSonicSensorCount = "},
    {"ZOD50", "RearADFBackground_B = "},
    {"ZOD50", "ScannerCapability4 = 0x"},
    {"ZOD50", "SlaveResolutionIndex = "},
    // Its non-volatile record, field by field.
    {"ZOD50", "CtrlID = "},
    {"ZOD50", "PadScanCount = 120"},
    {"ZOD50", "BornYear = 2024"},
    {"ZOD50", "SN = ZOD50EMU0001"},
    {"ZOD50", "PowerOffTime = 240"},
    {"ZOD50", "PickupRollerCount = 120"},
    {"ZOD50", "PadLife = 200000"},
    {"ZOD50", "CleanCounter = 0"},
    {"ZOD50", "<==============================sane_start(), status = SANE_STATUS_GOOD, used time:"},
    // A start that fails for want of paper closes with its status alone.
    {"ZOD50,sheets=0", "<==============================sane_start(), status = SANE_STATUS_NO_DOCS", true},
    // The flat interface: the extended ability record and the record of
    // the multifunction model.
    {"KG20", "VendorName = "},
    {"KG20", "ReserveA = "},
    {"KG20", "MaxColorYRes = "},
    {"KG20", "TransparencyMaxLength = "},
    {"KG20", "ExtIndex = "},
    {"KG20", "bBackgroundColor = "},
    {"KG20", "ADFDuplexModeScanCount = "},
    {"KG20", "AutoFeed = "},
    {"KG20", "PrintOutCount = "},
    // Each start-up call of the flat interface between its trace lines.
    {"KG20", "<=InitializeScanner(), ret = 1"},
    {"KG20", "=>GetScannerAbility()"},
    {"KG20", "<=GetScannerAbility(), ret = 1"},
    {"KG20", "=>GetScannerAbilityEx()"},
    {"KG20", "<=GetScannerAbilityEx(), ret = 1"},
    {"KG20", "<==============================sane_start(), status = SANE_STATUS_GOOD, used time:"},
    {"KG20,sheets=0", "<==============================sane_start(), status = SANE_STATUS_NO_DOCS", true},
};

// The whole log of one scanimage run on `device`: a bare model scans one
// sheet and passes; a device with keys of its own scans from its feeder,
// which they leave empty.
std::string ScanLog(const std::string& dir, const std::string& device) {
  std::vector<std::string> cmd = {"scanimage",    "--batch=" + dir + "/p%d.pnm", "--batch-count=1",
                                  "--format=pnm", "--mode",                    "Gray",
                                  "--resolution", "100"};
  const bool bare = device.find(',') == std::string::npos;
  if (!bare) cmd.insert(cmd.end(), {"--source", "ADF Front"});
  const ProcessResult r = RunUnderEmulator(Devices(dir, {bare ? device + ",sheets=1" : device}), cmd,
                                           {"SANE_DEBUG_KESTOVA_DS=3"}, 300);
  EXPECT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  if (bare) EXPECT_EQ(r.exit_code, 0) << r.output;
  return r.output;
}

bool HasLine(const std::string& log, const LogCase& c) {
  const std::string text = c.text;
  for (const std::string& line : LinesWith(log, text))
    if (!c.lineEnd || line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
  return false;
}

TEST(OpenLog, RecordsAndTheStartTraceAreLogged) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  std::map<std::string, std::string> logs;
  for (const LogCase& c : kCases)
    if (!logs.count(c.device)) logs[c.device] = ScanLog(dir, c.device);
  for (const LogCase& c : kCases) {
    const std::string& log = logs[c.device];
    EXPECT_TRUE(HasLine(log, c)) << c.device << ": " << c.text << "\n"
                                 << ::testing::PrintToString(LinesWith(log, "sane_start(), status"));
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// An open that fails: the log shows, in order, the start-up calls that
// passed and then why it failed, and nothing of the calls after it.
TEST(OpenLog, AFailedOpenShowsWhichStepFailed) {
  struct Case {
    const char* name;
    const char* device;
    std::vector<std::string> inOrder;
    std::vector<std::string> absent;
  } cases[] = {
      {"the non-volatile record cannot be read",
       "KG20,error_status=@0x1050",
       {"<=InitializeDriver(), ret = 1", "=>InitializeScanner()", "<=InitializeScanner(), ret = 1",
        "=>GetScannerAbility()", "<=GetScannerAbility(), ret = 1", "=>GetScannerAbilityEx()",
        "<=GetScannerAbilityEx(), ret = 1", "the device's non-volatile record could not be read"},
       {}},
      {"no abilities from the device's self-description",
       "KG20,extra_source=4",
       {"<=InitializeDriver(), ret = 1", "=>InitializeScanner()", "<=InitializeScanner(), ret = 0",
        "did not start: driver status 2999"},
       {"=>GetScannerAbility()", "=>GetScannerAbilityEx()"}},
  };
  const std::string script = "scanimage -d \"$(scanimage -f '%d%n' | head -n 1)\" -n; echo \"open exit=$?\"";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeFolder();
    ASSERT_FALSE(dir.empty());
    const ProcessResult r =
        RunUnderEmulator(Devices(dir, {c.device}), {"bash", "-c", script}, {"SANE_DEBUG_KESTOVA_DS=3"}, 120);
    ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
    EXPECT_TRUE(LinesWith(r.output, "open exit=0").empty()) << r.output;
    size_t at = 0;
    for (const std::string& text : c.inOrder) {
      const size_t found = r.output.find(text, at);
      EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\n" << r.output;
      if (found != std::string::npos) at = found + text.size();
    }
    for (const std::string& text : c.absent) EXPECT_TRUE(LinesWith(r.output, text).empty()) << text;
    std::system(("rm -rf '" + dir + "'").c_str());
  }
}

}  // namespace
