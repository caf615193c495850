// The real SANE frontends (scanimage, saned with the net backend) against
// the installed backend and the emulated scanners.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e_process.h"

namespace {

// Runs scanimage and saned under the scanner emulator and checks the text they print. Each test
// starts one or more frontend processes through RunUnderEmulator, with a list of emulated devices
// and a command line, then picks lines out of the captured output and counts or matches them. The
// listing tests look at device names, the option tests at what scanimage -A shows. What must
// outlast one process, such as configuration files or the device's counters, lies in a temporary
// folder that the test hands to the runs. The expected option set follows the feature mask of the
// installed image library.
const char kUsbLine[] = "' is a Kestova, Inc. ZOD50 Document Scanner";

TEST(ScanimageList, NamesTwoUsbScannersByBusPosition) {
  const ProcessResult r =
      RunUnderEmulator({"ZOD50", "ZOD50,serial=ZOD50EMU0002"}, {"scanimage", "-L"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> lines = LinesWith(r.output, "device `kestova_ds:");
  // This has to stop the test on failure, since lines[0] and lines[1] are read below.
  ASSERT_EQ(lines.size(), 2u) << r.output;
  // The constant starts with the quote that closes the device name, so the name must end right
  // after a single last digit, as in 001:003.
  const std::regex usb("device `kestova_ds:libusb:001:00[0-9]" + std::string(kUsbLine));
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_search(line, usb)) << line;
  // The pattern alone would accept the same name printed twice, and a user could not choose
  // between the scanners then.
  EXPECT_NE(lines[0], lines[1]);
}

// Two scanners on USB and one relayed by the network link, found through the
// TLK.json that the launcher writes into the frontend's HOME.
TEST(ScanimageList, NamesUsbAndNetworkScanners) {
  const ProcessResult r = RunUnderEmulator(
      {"ZOD50", "ZOD50,serial=ZOD50EMU0002", "ZOD50,serial=ZOD50NET0003,link=net"}, {"scanimage", "-L"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> lines = LinesWith(r.output, "device `kestova_ds:");
  ASSERT_EQ(lines.size(), 3u) << r.output;
  EXPECT_EQ(LinesWith(r.output, "device `kestova_ds:libusb:001:00").size(), 2u) << r.output;
  // The closing quote is part of the text, so nothing may follow the product number in the name.
  // With the two USB lines above, this accounts for the three lines found.
  EXPECT_EQ(LinesWith(r.output, "device `kestova_ds:netscan:3F10:0150'").size(), 1u) << r.output;
}

// Declared ahead because the next test uses both helpers, which are defined further down.
std::string MakeFolder();
void WriteFile(const std::string& path, const std::string& text);

TEST(ScanimageList, ProductMissingFromTheModelTableIsNotListed) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  mkdir((dir + "/dll.d").c_str(), 0700);
  // The dll backend takes the names of the backends to load from dll.d. Without this entry the
  // list would be empty whatever the model table said.
  WriteFile(dir + "/dll.d/kestova_ds", "kestova_ds\n");
  // The emulated ZOD50 reports 3F10:0150, and this table holds 3F10 0210 alone, so the scanner is
  // present but matches no row.
  WriteFile(dir + "/DeviceList_kestova_ds.conf", "# only the multifunction model\n\"KG20\" 3F10 0210 \"MFP\" \"KG20\"\n");
  // The folder has no colon after it, so SANE does not go on to its default configuration folders,
  // where a fuller table could be found.
  const ProcessResult r = RunUnderEmulator({"ZOD50"}, {"scanimage", "-L"}, {"SANE_CONFIG_DIR=" + dir});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(LinesWith(r.output, "device `kestova_ds:").empty()) << r.output;
}

TEST(ScanimageOptions, MultifunctionModelThroughTheFlatInterface) {
  const ProcessResult list = RunUnderEmulator({"KG20"}, {"scanimage", "-L"});
  ASSERT_EQ(list.exit_code, 0) << list.output;
  EXPECT_EQ(LinesWith(list.output, "' is a Kestova, Inc. KG20 Multifunction Scanner").size(), 1u) << list.output;
  const ProcessResult options = RunUnderEmulator({"KG20,serial=KG20SERIAL07"}, {"scanimage", "-A"});
  ASSERT_EQ(options.exit_code, 0) << options.output;
  EXPECT_EQ(LinesWith(options.output, "--serial-number <string> [KG20SERIAL07]").size(), 1u) << options.output;
  // The text stops after the version's colon, so the rest of the string is left unchecked.
  EXPECT_EQ(LinesWith(options.output, "--device-info <string> [3F10:0210:1.0.0:").size(), 1u) << options.output;
  // The flat interface has no reverse or pickup roller counters.
  EXPECT_EQ(LinesWith(options.output, "--reverse-roller-count <int> [inactive]").size(), 1u) << options.output;
}

// Which options the image library's features gate (all of them hidden by
// scanimage while the feature is missing).
struct FeatureGate {
  // Tested against the mask that the image library's InitializeLibEx fills in.
  uint32_t bit;
  // Names without the leading dashes, which the test adds. A name may stand in one gate only, or
  // it would be counted as hidden twice.
  std::vector<std::string> options;
};
const FeatureGate kGates[] = {
    {0x2, {"autocropdeskew", "crop-adjust-top", "crop-adjust-bottom", "crop-adjust-left", "crop-adjust-right",
           "bad-pixel-removal", "flatbed-multi-crop", "bg-setting"}},
    {0x40, {"auto-orientation-mode"}},
    {0x80, {"punch-hole-removal"}},
    {0x20, {"blank-page-removal", "blank-page-removal-mode", "blank-page-threshold", "blank-page-image-size"}},
    {0x200000, {"adv-color-dropout", "adv-color-dropout-mode", "adv-color-dropout-threshold",
                "color-dropout-custom-color-red", "color-dropout-custom-color-green",
                "color-dropout-custom-color-blue"}},
    {0x100, {"despeckle", "despeckle-ratio", "despeckle-dotsnumber"}},
    {0x400000, {"form-line-removal", "form-line-removal-line-length"}},
    {0x400, {"bg-color-setting"}},
    {0x8, {"edge-cleanup", "edge-cleanup-color", "edge-cleanup-range", "edge-extend"}},
    {0x2000000, {"book-scan-correction"}},
    {0x800, {"merge-two-sides-mode"}},
    {0x200, {"background-processing", "background-processing-sensitivity", "background-processing-setting",
             "background-processing-fillcolor-gray", "background-processing-fillcolor-r",
             "background-processing-fillcolor-g", "background-processing-fillcolor-b"}},
    {0x80000, {"patch-code-detection"}},
    {0x1, {"gray_doc_type", "gray_doc_threshold"}},
    {0x2000, {"binarization", "binarization-value", "binarization-brightness"}},
    {0x4000, {"multistream-list"}},
};

// Loads the installed image library into the test process and asks it for its feature mask. The
// result is 0 when the library does not load or lacks the entry point, and the caller then expects
// every gated option to be hidden.
uint32_t InstalledImageLibraryMask() {
  const std::string path = TestPrefix() + "/lib/sane/kestova_ds/zizEvidero.so_x64_1.0_kestova_ds";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return 0;
  using Init = long (*)(char*, uint32_t*);
  using Term = long (*)();
  auto init = reinterpret_cast<Init>(dlsym(lib, "InitializeLibEx"));
  auto term = reinterpret_cast<Term>(dlsym(lib, "TerminateLib"));
  uint32_t mask = 0;
  // The function takes a plain char pointer, which a string literal does not convert to, hence an
  // array.
  char unused[] = "";
  if (init) init(unused, &mask);
  // Must come before dlclose, which makes both function pointers invalid. The mask is a local copy
  // and outlives the library.
  if (term) term();
  dlclose(lib);
  return mask;
}

TEST(ScanimageOptions, ShowsEveryOptionTheDeviceAndLibraryOffer) {
  const ProcessResult r = RunUnderEmulator({"ZOD50"}, {"scanimage", "-A"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  std::set<std::string> shown;
  // Captures the bare name and stops at the first character that is no letter, dash or underscore:
  // "    --preview[=(yes|no)] [no]" gives "--preview". One dash is enough, so short options such
  // as -x count too.
  const std::regex option_line("^    (--?[a-z][-a-z_]*)");
  for (const std::string& line : LinesWith(r.output, "    -")) {
    std::smatch m;
    if (std::regex_search(line, m, option_line)) shown.insert(m[1]);
  }
  // 135 options: the count, 20 groups, and 114 named options of which the
  // missing library features hide some.
  size_t groups = 0;
  // A group title is indented by two spaces, starts with a capital and has its only colon at the
  // end of the line, which keeps option lines and their descriptions out.
  const std::regex group_line("^  [A-Z][^:]*:$");
  for (const std::string& line : LinesWith(r.output, ":")) groups += std::regex_match(line, group_line) ? 1 : 0;
  EXPECT_EQ(groups, 20u) << r.output;
  const uint32_t mask = InstalledImageLibraryMask();
  size_t hidden = 0;
  for (const FeatureGate& g : kGates) {
    for (const std::string& name : g.options) {
      const bool expected = (mask & g.bit) != 0;
      // Checks both directions: an option is shown if its bit is set and absent if it is not.
      EXPECT_EQ(shown.count("--" + name) == 1, expected) << name;
      hidden += expected ? 0 : 1;
    }
  }
  // Catches options outside the gate table as well. If bit 0x20 alone were missing, its four blank
  // page options would be hidden and 110 names would have to remain.
  EXPECT_EQ(shown.size(), 114u - hidden) << r.output;
}

struct ShownOption {
  // Part of a line is enough, so a row may leave out the end, as the one for --device-info does.
  const char* text;  // the option's line as scanimage prints it
};

TEST(ScanimageOptions, ConstraintsAndDefaults) {
  const ProcessResult r = RunUnderEmulator({"ZOD50"}, {"scanimage", "-A"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const ShownOption rows[] = {
      {"--mode Lineart|Gray|Color|Auto Color Detection [Color]"},
      {"--resolution 75..1200dpi (in steps of 1) [300]"},
      {"--preview[=(yes|no)] [no]"},
      {"--center-alignment[=(yes|no)] [yes]"},
      {"--ultrasonic-sensitivity Auto|Low|Medium|High [Auto]"},
      {"--stop-scanning-after-multifeed[=(yes|no)] [no] [read-only]"},
      {"--brightness -100..100% (in steps of 1) [0]"},
      {"--gamma-table 0..255,..."},
      {"--scanner-model-name <string> [ZOD50]"},
      {"--device-info <string> [3F10:0150:1.0.0:"},
      {"--get-adf-status <int> [1] [read-only]"},  // the emulated feeder holds paper
      {"--rotate None|90|180|270|Auto Orientation [None] [advanced]"},
      {"--cachemode None|Page Number|Memory Size [Memory Size] [advanced]"},
      // The default on its own step: 2 s is no multiple of SANE_FIX(0.1) from 0.5.
      {"--prefeed-time 0.5..5 (in steps of 0.0999908) [1.99986]"},
      {"--color-match-type None|Document|Photo|Mix [Document] [advanced]"},
      {"--auto-color-front-sensitivity 1..99 (in steps of 1) [37] [read-only]"},
      {"--flip-side-rotation Book|Fanfold [Book]"},
  };
  for (const ShownOption& row : rows) EXPECT_EQ(LinesWith(r.output, row.text).size(), 1u) << row.text;
}

TEST(ScanimageOptions, AdfStatusFollowsTheFeeder) {
  const ProcessResult r = RunUnderEmulator({"ZOD50,no_paper=1"}, {"scanimage", "-A"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(LinesWith(r.output, "--get-adf-status <int> [0] [read-only]").size(), 1u) << r.output;
}

TEST(ScanimageOptions, ValuesSetOnTheCommandLineAreReadBack) {
  // The mode is given in lower case on purpose: it must come back in the spelling of the list,
  // "Gray".
  const ProcessResult r = RunUnderEmulator(
      {"ZOD50"}, {"scanimage", "-A", "--mode", "gray", "--resolution", "200", "--source", "ADF Front", "-x", "100",
                  "--brightness", "10", "--rotate", "180", "--cachemode", "Page Number", "--cachemode-value", "7"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const char* expected[] = {
      "--mode Lineart|Gray|Color|Auto Color Detection [Gray]",
      "--resolution 75..1200dpi (in steps of 1) [200]",
      "[ADF Front]",
      // The width raised onto the 0.01 mm step.
      "-x 0..215.901mm (in steps of 0.00999451) [99.995]",
      "--brightness -100..100% (in steps of 1) [10]",
      "--rotate None|90|180|270|Auto Orientation [180]",
      "--cachemode None|Page Number|Memory Size [Page Number]",
      "--cachemode-value 1..25 (in steps of 1) [7]",
  };
  for (const char* text : expected) EXPECT_EQ(LinesWith(r.output, text).size(), 1u) << text << "\n" << r.output;
}

TEST(ScanimageOptions, InformationComesFromTheDevicesRecords) {
  const ProcessResult r = RunUnderEmulator({"ZOD50,serial=ZOD50SER0042"}, {"scanimage", "-A"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(LinesWith(r.output, "--serial-number <string> [ZOD50SER0042]").size(), 1u) << r.output;
  EXPECT_EQ(LinesWith(r.output, "--padscan-count <int> [120] [read-only]").size(), 1u) << r.output;
}

TEST(ScanimageOptions, ValueOutsideTheListIsRefused) {
  const ProcessResult r = RunUnderEmulator({"ZOD50"}, {"scanimage", "-A", "--mode", "Sepia"});
  EXPECT_NE(r.exit_code, 0) << r.output;
}

std::string MakeFolder() {
  char dir[] = "/tmp/ks_e2e_XXXXXX";
  // mkdtemp replaces the X characters in place, so the template is a writable array. On failure
  // the result is an empty string, which the callers check before they build paths from it.
  return mkdtemp(dir) ? dir : "";
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path);
  // The stream closes when the function returns, so the text is on file before a frontend starts.
  f << text;
}

TEST(ScanimageOptions, CounterResetReachesTheDevicesRecord) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  // All three runs use this same device string, so they share one counter file, and a reset in one
  // run can be seen in the next.
  const std::string device = "ZOD50,nvm_file=" + dir + "/nvm.bin";
  const ProcessResult before = RunUnderEmulator({device}, {"scanimage", "-A"});
  ASSERT_EQ(before.exit_code, 0) << before.output;
  ASSERT_EQ(LinesWith(before.output, "--roller-count <int> [120]").size(), 1u) << before.output;
  const ProcessResult reset = RunUnderEmulator({device}, {"scanimage", "-A", "--reset-roller-count"});
  ASSERT_EQ(reset.exit_code, 0) << reset.output;
  // The same process resets the counter and then lists the options, so the new value shows without
  // reopening the device.
  EXPECT_EQ(LinesWith(reset.output, "--roller-count <int> [0]").size(), 1u) << reset.output;
  EXPECT_EQ(LinesWith(reset.output, "--reset-roller-count [inactive]").size(), 1u) << reset.output;
  // A new session reads the counters from the device again; a count of 0
  // is no valid count, so the option is inactive now.
  const ProcessResult after = RunUnderEmulator({device}, {"scanimage", "-A"});
  ASSERT_EQ(after.exit_code, 0) << after.output;
  EXPECT_EQ(LinesWith(after.output, "--roller-count <int> [inactive]").size(), 1u) << after.output;
  // The reset must leave the neighbouring counter at its starting value.
  EXPECT_EQ(LinesWith(after.output, "--padscan-count <int> [120]").size(), 1u) << after.output;
}

TEST(Saned, ListsTheScannerToTheNetBackendOnLoopback) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  mkdir((dir + "/srv").c_str(), 0700);
  mkdir((dir + "/cli").c_str(), 0700);
  // saned accepts connections only from hosts listed here, and the client comes from loopback.
  WriteFile(dir + "/srv/saned.conf", "127.0.0.1\n");
  // With net as the only backend, the client can reach the scanner through saned alone.
  WriteFile(dir + "/cli/dll.conf", "net\n");
  WriteFile(dir + "/cli/net.conf", "127.0.0.1\nconnect_timeout = 10\n");
  // saned serves one connection on 127.0.0.1 only; the client goes through
  // the net backend and none of the installed tree. The net backend always
  // connects to saned's fixed port, so both run in a network namespace of
  // their own: another run on this machine may hold that port on the host's
  // loopback at the same time.
  const std::string script =
      "ip link set lo up || exit 97; "
      "SANE_CONFIG_DIR=" + dir + "/srv:" + TestPrefix() + "/etc/sane.d setsid saned -l -e -b 127.0.0.1 -d 3 "
      "> " + dir + "/saned.log 2>&1 & S=$!; "
      "for i in $(seq 40); do grep -q 'waiting for control connection' " + dir + "/saned.log && break; sleep 0.25; done; "
      "env -u LD_PRELOAD -u LD_LIBRARY_PATH SANE_CONFIG_DIR=" + dir + "/cli scanimage -L; R=$?; "
      "kill -TERM -- -$S 2>/dev/null; sleep 0.5; kill -KILL -- -$S 2>/dev/null; exit $R";
  // Mapping to root in a new user namespace lets an ordinary user create the network namespace and
  // bring up its loopback, which starts down; exit code 97 marks a failure there. The script waits
  // up to 40 times 0.25 s, 10 s in all, for saned's log line before it starts the client. setsid
  // gives saned a process group of its own, so the kills by negative number reach its children
  // too. R keeps scanimage's exit code past the clean-up.
  const ProcessResult r = RunUnderEmulator({"ZOD50"}, {"unshare", "--user", "--map-root-user", "--net", "bash", "-c", script});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // The net backend puts its own name and the host in front of the device name that saned reports.
  const std::vector<std::string> lines = LinesWith(r.output, "device `net:127.0.0.1:kestova_ds:libusb:");
  ASSERT_EQ(lines.size(), 1u) << r.output;
  EXPECT_NE(lines[0].find(kUsbLine), std::string::npos) << lines[0];
}

}  // namespace
