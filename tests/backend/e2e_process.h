// Running the real frontends against the installed tree under the emulated
// scanners, with an end to every run.
#ifndef KS_E2E_PROCESS_H
#define KS_E2E_PROCESS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct ProcessResult {
  int exit_code;  // -1 when killed at the time limit
  std::string output;  // standard output and standard error
};

// Runs argv with the extra environment entries ("NAME=value"); killed after
// timeout_seconds.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int timeout_seconds);

// The installed tree and the environment that makes the system's SANE
// frontends load the backend from it (sanitizer runtime preloaded when the
// build uses one).
std::string TestPrefix();
std::vector<std::string> FrontendEnvironment();

// The command line `kestova-scanner-sim <devices> -- <command>`.
std::vector<std::string> EmulatorCommandLine(const std::vector<std::string>& devices,
                                             const std::vector<std::string>& command);

// `kestova-scanner-sim <devices> -- <command>`.
ProcessResult RunUnderEmulator(const std::vector<std::string>& devices, const std::vector<std::string>& command,
                               const std::vector<std::string>& extra_env = {}, int timeout_seconds = 120);

// Lines of the output that contain `needle`.
std::vector<std::string> LinesWith(const std::string& output, const std::string& needle);

// Whether `scanimage -A` lists, for the first device of `device` under the
// emulator, a line holding `needle`; a failure shows the whole listing. The
// image library is built and installed with the backend, so an option of
// its missing means that the backend failed to load it: the test fails.
::testing::AssertionResult ListsOption(const std::string& device, const std::string& needle);

#endif
