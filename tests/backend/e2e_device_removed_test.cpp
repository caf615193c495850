// A device removed while a client reads it (here: the launcher's command
// ends while a scan it started in the background goes on) answers that
// client as an unplugged device does: "no device", at once. Before, the
// device's memory was freed under a request in progress (a heap
// use-after-free in the emulator) and the client was aborted by umockdev's
// preload library, or waited for ever.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

struct RemovedCase {
  const char* name;
  const char* device;        // with the trace that shows the client reading
  const char* traceOption;   // launcher option naming the trace, or ""
  const char* readPattern;   // a line of the trace per image read
  const char* scanOptions;
};

const RemovedCase kCases[] = {
    {"KG20", "KG20,sheets=5,trace=TRACE", "", "D>H DATA len=[0-9][0-9][0-9][0-9][0-9][0-9]",
     "--source 'ADF Front' --resolution 300"},
    {"ZOD50", "ZOD50,sheets=5,delay_ms=2,inquiry.51=00:08:97", "--trace", " CMD A8 4B 53 00 00 ",
     "--source 'ADF Duplex' --mode Gray --resolution 200 --autocropdeskew=no"},
};

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class DeviceRemovedUnderClient : public ::testing::TestWithParam<RemovedCase> {};

// One removal under a reading client.
void RemoveUnderClient(const RemovedCase& c) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string trace = dir + "/trace";
  // The command ends once the background scan has had three image reads
  // answered, so the device goes while the client is in its page.
  const std::string script =
      "(scanimage --batch=" + dir + "/p%d.pnm " + c.scanOptions + " > " + dir + "/client.log 2>&1; echo $? > " +
      dir + "/client.rc.part; mv " + dir + "/client.rc.part " + dir + "/client.rc) &\n"
      "n=0; while [ \"$(grep -c '" + c.readPattern + "' " + trace + " 2>/dev/null)\" -lt 3 ] && [ $n -lt 6000 ];"
      " do sleep 0.01; n=$((n+1)); done\n"
      "echo \"reads seen: $(grep -c '" + c.readPattern + "' " + trace + " 2>/dev/null)\"\n";
  std::vector<std::string> devices;
  if (*c.traceOption) devices = {c.traceOption, trace};
  devices.push_back(Replace(c.device, "TRACE", trace));
  const ProcessResult launcher = RunUnderEmulator(Devices(dir, devices), {"sh", "-c", script}, {}, 180);

  EXPECT_EQ(launcher.exit_code, 0) << launcher.output;
  EXPECT_EQ(launcher.output.find("AddressSanitizer"), std::string::npos) << launcher.output;
  EXPECT_EQ(launcher.output.find("runtime error"), std::string::npos) << launcher.output;
  // The removal must have met a client in the middle of its page, or the
  // case shows nothing.
  const std::vector<std::string> seen = LinesWith(launcher.output, "reads seen: ");
  ASSERT_EQ(seen.size(), 1u) << launcher.output;
  EXPECT_GE(std::stoi(seen[0].substr(seen[0].find(": ") + 2)), 3) << launcher.output;

  // A bound that only a hang reaches.
  std::string rc;
  for (int i = 0; i < 1200 && (rc = ReadFile(dir + "/client.rc")).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string client = ReadFile(dir + "/client.log");
  ASSERT_FALSE(rc.empty()) << "the client never ended:\n" << client << launcher.output;
  const int code = std::stoi(rc);
  const std::string both = client + "--- the launcher:\n" + launcher.output;
  EXPECT_NE(code, 0) << both;
  EXPECT_LT(code, 128) << "the client was killed:\n" << both;
  EXPECT_EQ(client.find("Error communicating with ioctl socket"), std::string::npos) << both;
  EXPECT_EQ(client.find("AddressSanitizer"), std::string::npos) << both;
  EXPECT_NE(client.find("Error during device I/O"), std::string::npos) << both;
}

TEST_P(DeviceRemovedUnderClient, TheClientIsToldNoDeviceAndEnds) {
  // Whether a request is being answered at the moment of removal is up to
  // the scheduler: a few rounds make meeting one likely.
  for (int round = 0; round < 3 && !HasFatalFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RemoveUnderClient(GetParam());
  }
}

INSTANTIATE_TEST_SUITE_P(Models, DeviceRemovedUnderClient, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RemovedCase>& info) { return std::string(info.param.name); });

}  // namespace
