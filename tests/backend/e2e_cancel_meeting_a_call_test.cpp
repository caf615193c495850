// A cancel that meets an entry point is answered with
// SANE_STATUS_CANCELLED, by that call when it had not yet made its result,
// else by the frontend's next sane_read or sane_start; a cancel between
// two calls (a GUI frontend's at the end of its scan) settles what is
// owed, and the next sane_start scans. The frontend is
// backend_cancel_probe (cancel_probe.cpp), through libsane, which raises
// its SIGINT inside the call at the trace line the call writes as it
// enters or as it leaves, so the cancel lands where the case says on any
// machine; or its SIGSEGV handler's, when the read writes its length into
// a read-only page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "e2e_cancel_models.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

using Model = CancelModel;

// Each case takes up to three sheets.
std::vector<Model> Models() { return CancelModels(60); }

struct Case {
  const char* spec;
  const char* trapped;  // what the call the cancel met returns
  const char* next;     // the frontend's next sane_read or sane_start
  const char* met;      // the call the cancel's log line names
};

// Beginnings of sane_strstatus's texts, which SANE releases spell apart.
const char* const kCancelled = "Operation was cancel";
const char* const kGood = "Success";

// A call that had not made its result when the cancel came returns it;
// the next call, a new job's start, then scans. One that had, or one that
// cannot report a cancel, leaves it to the next sane_read or sane_start.
const Case kCases[] = {
    {"start:entering", kCancelled, kGood, "sane_start()"},
    {"start:leaving", kGood, kCancelled, "sane_start()"},
    {"read:entering", kCancelled, kGood, "sane_read()"},
    {"read:leaving", kGood, kCancelled, "sane_read()"},
    {"eof:entering", kCancelled, kGood, "sane_read()"},
    {"eof:leaving", "End of file", kCancelled, "sane_read()"},
    // The cancel lands in the read's write of its length.
    {"read:length", kCancelled, kGood, "sane_read()"},
    {"eof:length", kCancelled, kGood, "sane_read()"},
    {"parameters:entering", kGood, kCancelled, "sane_get_parameters()"},
    {"parameters:leaving", kGood, kCancelled, "sane_get_parameters()"},
    {"option:entering", kGood, kCancelled, "sane_control_option()"},
    {"option:leaving", kGood, kCancelled, "sane_control_option()"},
    // A GUI frontend's end-of-scan cancel right after: its next scan works.
    {"eof:leaving:gui", "End of file", "none", "sane_read()"},
    {"start:leaving:gui", kGood, "none", "sane_start()"},
    {"parameters:leaving:gui", kGood, "none", "sane_get_parameters()"},
};

std::string CaseList() {
  std::string list;
  for (const Case& c : kCases) list += (list.empty() ? "" : ",") + std::string(c.spec);
  return list;
}

// The value after `key` in a "name=value ..." line, up to the next field
// (a status text holds blanks, so the field's start ends it, not a blank).
std::string ValueAfter(const std::string& line, const std::string& key) {
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const std::string rest = line.substr(at + key.size());
  static const std::regex kNextField(" [a-z_]+=");
  std::smatch next;
  return std::regex_search(rest, next, kNextField) ? rest.substr(0, next.position(0)) : rest;
}

bool Begins(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

TEST(CancelMeetingACall, EveryCancelThatMetACallIsAnsweredOnceAndTheNextScanWorks) {
  for (const Model& m : Models()) {
    SCOPED_TRACE(m.name);
    const std::string dir = MakeFolder();
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> cmd = {KS_CANCEL_PROBE, "--trap", CaseList()};
    cmd.insert(cmd.end(), m.options.begin(), m.options.end());
    const ProcessResult r = RunUnderEmulator(Devices(dir, {m.device}), cmd, {"SANE_DEBUG_KESTOVA_DS=2"}, 600);
    std::system(("rm -rf '" + dir + "'").c_str());
    const std::vector<std::string> lines = LinesWith(r.output, "TRAP case=");
    ASSERT_EQ(lines.size(), sizeof kCases / sizeof kCases[0]) << r.output;
    for (size_t i = 0; i < lines.size(); ++i) {
      const Case& c = kCases[i];
      SCOPED_TRACE(c.spec);
      std::cout << m.name << ": " << lines[i] << "\n";
      EXPECT_NE(lines[i].find(std::string("case=") + c.spec + " "), std::string::npos) << lines[i];
      EXPECT_NE(lines[i].find(" fired=1"), std::string::npos) << lines[i];
      EXPECT_TRUE(Begins(ValueAfter(lines[i], " trapped="), c.trapped)) << lines[i] << "\n" << r.output;
      EXPECT_TRUE(Begins(ValueAfter(lines[i], " next="), c.next)) << lines[i] << "\n" << r.output;
      EXPECT_NE(r.output.find(std::string("sane_cancel: met ") + c.met), std::string::npos);
    }
    EXPECT_EQ(r.exit_code, 0) << r.output;
    const std::vector<std::string> next = LinesWith(r.output, "NEXT_JOB ");
    ASSERT_EQ(next.size(), 1u) << r.output;
    const std::string bytes = ValueAfter(next[0], "bytes=");
    EXPECT_NE(bytes, "0") << next[0];
    EXPECT_EQ(bytes, ValueAfter(next[0], "expected=")) << next[0];
  }
}

}  // namespace
