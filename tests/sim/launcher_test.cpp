// The launcher as a user runs it: help, exit codes, USB devices seen by
// lsusb and the network link's TLK.json in the command's HOME.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string launcher() {
    const char* p = std::getenv("KS_SIM_LAUNCHER");
    return p ? p : "kestova-scanner-sim";
}

// Runs the launcher with SANE_CONFIG_DIR as `sane` gives it (unset when empty).
int runCapture(const std::string& args, std::string* out, const std::string& sane = "") {
    std::string cmd = "env -u SANE_CONFIG_DIR " + sane + " ASAN_OPTIONS=detect_leaks=0 " + launcher() + " " + args +
                      " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SimLauncher, HelpDocumentsTheOptions) {
    std::string out;
    ASSERT_EQ(runCapture("--help", &out), 0);
    for (const char* key : {"--device", "--netlink", "--home", "--trace", "--strict", "jam=N", "multifeed=N",
                            "cover_open", "lamp_warming", "busy=N", "disconnect_after", "delay_ms", "ZOD50",
                            "speckles=N", "form=RRGGBB", "background=RRGGBB", "noise=N", "punch_holes=", "patch="})
        EXPECT_NE(out.find(key), std::string::npos) << key;
}

TEST(SimLauncher, ExitsWithTheCommandsCode) {
    std::string out;
    EXPECT_EQ(runCapture("-- sh -c 'exit 7'", &out), 7);
    EXPECT_EQ(runCapture("--bogus -- true", &out), 2);
}

TEST(SimLauncher, LsusbSeesTwoDevices) {
    if (std::system("command -v lsusb >/dev/null 2>&1") != 0) GTEST_SKIP() << "lsusb not installed";
    std::string out;
    ASSERT_EQ(runCapture("--device ZOD50 --device ZOD50,serial=ZOD50EMU0002 -- lsusb -v -d 3f10:0150", &out), 0)
        << out;
    EXPECT_NE(out.find("ZOD50EMU0001"), std::string::npos) << out;
    EXPECT_NE(out.find("ZOD50EMU0002"), std::string::npos) << out;
}

TEST(SimLauncher, NetlinkWritesTlkJsonIntoHome) {
    std::string out;
    ASSERT_EQ(runCapture("--netlink -- sh -c 'cat \"$HOME/Documents/TLK/TLK.json\"'", &out), 0) << out;
    EXPECT_NE(out.find("\"IpAddr\" : \"127.0.0.1\""), std::string::npos) << out;
}

TEST(SimLauncher, StrictFailsOnAViolationAndTheTraceShowsIt) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not installed";
    const char* script = std::getenv("KS_SIM_NETLINK_HOST");
    ASSERT_NE(script, nullptr);
    std::string trace = std::string(::testing::TempDir()) + "/launcher-trace-" + std::to_string(::getpid());
    std::remove(trace.c_str());
    std::string out;
    EXPECT_EQ(runCapture("--netlink --strict --trace " + trace + " -- python3 " + script, &out), 3) << out;
    EXPECT_NE(out.find("status 4b5300"), std::string::npos) << out;
    EXPECT_NE(out.find("status 111102"), std::string::npos) << out;
    FILE* f = std::fopen(trace.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) text += buf;
    std::fclose(f);
    EXPECT_NE(text.find("CMD E6 4B 53 00 00 00 00 00 00 00 00 02 DATA - 0 STATUS 0"), std::string::npos) << text;
    EXPECT_NE(text.find("VIOLATION command E6 with control ID 1111"), std::string::npos) << text;
    std::remove(trace.c_str());
}

TEST(SimLauncher, UnknownDeviceOptionIsRefused) {
    std::string out;
    EXPECT_EQ(runCapture("--device ZOD50,colour=purple -- true", &out), 2);
    EXPECT_NE(out.find("colour"), std::string::npos);
}

// umockdev aborts a process past a fixed number of open files; the system's
// dll.conf starts every backend it lists, which is more than that. With no
// SANE configuration of the caller's, a command under emulated USB gets one
// that lists this backend only, in front of SANE's own folders.
TEST(SimLauncher, UsbCommandGetsASaneConfigurationOfThisBackendOnly) {
    std::string out;
    const std::string show =
        "-- sh -c 'echo \"dirs=$SANE_CONFIG_DIR\"; d=${SANE_CONFIG_DIR%%:*}; "
        "grep -v \"^#\" \"$d/dll.conf\"; echo \"dlld=$(ls -A \"$d/dll.d\" | wc -l)\"'";
    ASSERT_EQ(runCapture("--device ZOD50 " + show, &out), 0) << out;
    EXPECT_NE(out.find("SANE backends limited to kestova_ds"), std::string::npos) << out;
    EXPECT_NE(out.find("/sane.d:\nkestova_ds\ndlld=0\n"), std::string::npos) << out;

    // A configuration the caller gives, and a run without USB, stay as they are.
    out.clear();
    ASSERT_EQ(runCapture("--device ZOD50 -- sh -c 'echo \"dirs=$SANE_CONFIG_DIR\"'", &out, "SANE_CONFIG_DIR=/etc/mine"),
              0);
    EXPECT_NE(out.find("dirs=/etc/mine\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("limited"), std::string::npos) << out;
    out.clear();
    ASSERT_EQ(runCapture("--netlink -- sh -c 'echo \"dirs=$SANE_CONFIG_DIR\"'", &out), 0);
    EXPECT_NE(out.find("dirs=\n"), std::string::npos) << out;
}

// The distribution's SANE configuration as it is: scanimage under an
// emulated USB scanner ends normally instead of being aborted by umockdev.
TEST(SimLauncher, ScanimageListsUnderTheSystemsSaneConfiguration) {
    if (std::system("command -v scanimage >/dev/null 2>&1") != 0) GTEST_SKIP() << "scanimage not installed";
    std::string out;
    EXPECT_EQ(runCapture("--device ZOD50 -- scanimage -L", &out), 0) << out;
    EXPECT_EQ(out.find("overflow"), std::string::npos) << out;
}

}  // namespace
