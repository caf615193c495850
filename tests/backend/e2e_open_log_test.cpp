// What the backend logs at level 3 when scanimage opens a device and starts
// a scan: every field of the ability and non-volatile records, through both
// driver interfaces, and the closing trace of sane_start. One table of texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

struct LogCase {
  const char* device;  // the emulated device the scan runs on
  const char* text;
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
    {"KG20", "<==============================sane_start(), status = SANE_STATUS_GOOD, used time:"},
};

std::string ScanLog(const std::string& dir, const std::string& device) {
  const std::vector<std::string> cmd = {"scanimage",    "--batch=" + dir + "/p%d.pnm", "--batch-count=1",
                                        "--format=pnm", "--mode",                    "Gray",
                                        "--resolution", "100"};
  const ProcessResult r = RunUnderEmulator(Devices(dir, {device + ",sheets=1"}), cmd, {"SANE_DEBUG_KESTOVA_DS=3"}, 300);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  return r.output;
}

TEST(OpenLog, RecordsAndTheStartTraceAreLogged) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string zod50 = ScanLog(dir, "ZOD50");
  const std::string kg20 = ScanLog(dir, "KG20");
  for (const LogCase& c : kCases) {
    const std::string& log = std::string(c.device) == "ZOD50" ? zod50 : kg20;
    EXPECT_FALSE(LinesWith(log, c.text).empty()) << c.device << ": " << c.text;
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
