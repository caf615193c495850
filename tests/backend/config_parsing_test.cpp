// The backend's text inputs: model table, usb.ids, TLK.json, driver version
// file, memory-map lines and device names; malformed lines included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "device/device_identity.h"
#include "device/driver_version.h"
#include "discovery/module_path.h"
#include "discovery/model_table.h"
#include "discovery/network_probe.h"
#include "discovery/tlk_info.h"
#include "discovery/usb_ids.h"

namespace {

// Rewinds after writing so that the reader under test starts at the first byte. The caller closes
// the stream, which also removes the temporary file. The text goes through fputs, so it ends at
// the first NUL.
FILE* StreamOf(const std::string& text) {
  FILE* f = tmpfile();
  std::fputs(text.c_str(), f);
  std::rewind(f);
  return f;
}

// One line of the model table and what parsing it must give. For a line that is no entry only the
// return value is compared, so the remaining fields are placeholders.
struct ModelLineCase {
  const char* line;
  bool entry;
  const char* model;
  unsigned vid, pid;
  const char* type;
  const char* display;
};

class ModelTableLine : public ::testing::TestWithParam<ModelLineCase> {};

TEST_P(ModelTableLine, Parses) {
  const ModelLineCase& c = GetParam();
  ModelTableEntry e;
  ASSERT_EQ(ParseModelTableLine(c.line, &e), c.entry) << c.line;
  if (!c.entry) return;
  EXPECT_STREQ(e.model, c.model);
  EXPECT_EQ(e.vid, c.vid);
  EXPECT_EQ(e.pid, c.pid);
  EXPECT_STREQ(e.type, c.type);
  EXPECT_STREQ(e.display, c.display);
}

// Identifiers are hexadecimal with or without 0x, and blanks or tabs separate the fields. A
// missing, empty or unterminated type becomes "Scanner", and the display name then falls back to
// the model: in the second case "Shown" is dropped because the type before it is empty. A missing
// display name also falls back to the model. A leading blank, an empty or unterminated model, or
// an identifier that is absent or not a number refuses the whole line.
INSTANTIATE_TEST_SUITE_P(
    Lines, ModelTableLine,
    ::testing::Values(
        ModelLineCase{"\"ZOD50\" 3F10 0150 \"Document Scanner\" \"ZOD 50\"", true, "ZOD50", 0x3F10, 0x150,
                      "Document Scanner", "ZOD 50"},
        ModelLineCase{"\"ZOD50\"\t0x3f10\t0150\t\"\" \"Shown\"", true, "ZOD50", 0x3F10, 0x150, "Scanner", "ZOD50"},
        ModelLineCase{"\"KG20\" 3F10 0210", true, "KG20", 0x3F10, 0x210, "Scanner", "KG20"},
        ModelLineCase{"\"KG20\" 3F10 0210 \"MFP\"", true, "KG20", 0x3F10, 0x210, "MFP", "KG20"},
        ModelLineCase{"# \"ZOD50\" 3F10 0150", false, "", 0, 0, "", ""},
        ModelLineCase{"", false, "", 0, 0, "", ""},
        ModelLineCase{" \"ZOD50\" 3F10 0150", false, "", 0, 0, "", ""},
        ModelLineCase{"\"ZOD50 3F10 0150", false, "", 0, 0, "", ""},
        ModelLineCase{"\"\" 3F10 0150 \"t\" \"d\"", false, "", 0, 0, "", ""},
        ModelLineCase{"\"ZOD50\" zz 0150", false, "", 0, 0, "", ""},
        ModelLineCase{"\"ZOD50\" 3F10", false, "", 0, 0, "", ""},
        ModelLineCase{"\"ZOD50\" 3F10 0150 \"unterminated", true, "ZOD50", 0x3F10, 0x150, "Scanner", "ZOD50"}));

// 127 characters and a terminator make 128 bytes. The type is still found behind the 300-character
// model, so parsing goes on from the closing quote and not from the place of the cut.
TEST(ModelTableLine, OverlongTextIsCutTo127) {
  const std::string line = "\"" + std::string(300, 'M') + "\" 1 2 \"" + std::string(200, 'T') + "\"";
  ModelTableEntry e;
  ASSERT_TRUE(ParseModelTableLine(line.c_str(), &e));
  EXPECT_EQ(std::strlen(e.model), 127u);
  EXPECT_EQ(std::strlen(e.type), 127u);
}

TEST(ModelTableLookup, FirstMatchWinsAndCommentsAreSkipped) {
  char dir[] = "/tmp/ks_conf_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string path = std::string(dir) + "/DeviceList_kestova_ds.conf";
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("# comment \"X\" 1 2\n\n\"FIRST\" 3F10 0150 \"\" \"Display\"\n\"SECOND\" 3F10 0150 \"T\" \"D\"\n", f);
  std::fclose(f);
  // The lookup finds its folder through this variable. It holds for the whole process, hence the
  // unsetenv at the end, which keeps other tests from looking in a removed folder.
  setenv("SANE_CONFIG_DIR", dir, 1);
  Device_NameInfo info;
  std::memset(&info, 0, sizeof info);
  ASSERT_TRUE(GetConnectedScannerName(&info, 0x3F10, 0x0150));
  EXPECT_STREQ(info.devModelName, "FIRST");
  EXPECT_STREQ(info.devType, "Scanner");
  // The matching entry has an empty type, so its "Display" text is not used and the model name is
  // shown instead.
  EXPECT_STREQ(info.devDisplayName, "FIRST");
  EXPECT_FALSE(GetConnectedScannerName(&info, 0x3F10, 0x0999));
  EXPECT_FALSE(GetConnectedScannerName(nullptr, 0x3F10, 0x0150));
  unsetenv("SANE_CONFIG_DIR");
  unlink(path.c_str());
  rmdir(dir);
}

// The search does not stop at the first hit: 1d6b occurs twice and the later name replaces the
// earlier one. This is the reverse of the model table, where the first entry wins. The indented
// 0001 is a product line and must not be taken for a vendor.
TEST(UsbIds, LowerCaseVendorLinesMatchAndLaterLinesWin) {
  FILE* f = StreamOf(
      "# comment\n"
      "1d6b  Linux Foundation\n"
      "\t0001  1.1 root hub\n"
      "C 00  (Defined at Interface level)\n"
      "ABCD  Upper Case Vendor\n"
      "abcd  Lower Case Vendor\n"
      "1d6b  Renamed Foundation\n");
  std::string name;
  EXPECT_TRUE(FindUsbIdsVendor(f, 0x1d6b, &name));
  EXPECT_EQ(name, "Renamed Foundation");
  // The previous search has read on through the stream, so each new one has to start from the top
  // again.
  std::rewind(f);
  EXPECT_TRUE(FindUsbIdsVendor(f, 0xabcd, &name));
  EXPECT_EQ(name, "Lower Case Vendor");
  std::rewind(f);
  EXPECT_FALSE(FindUsbIdsVendor(f, 0x0001, &name));
  std::fclose(f);
}

// A line needs four characters for the number, so "12" is refused even though its value would fit.
// "1234" without a name is still a match and overwrites the old text with an empty name. In "1z3x"
// the z and the x each give 0, which makes 0x1030.
TEST(UsbIds, OddLines) {
  std::string name = "unchanged";
  EXPECT_FALSE(MatchUsbIdsVendorLine("", 0, &name));
  EXPECT_FALSE(MatchUsbIdsVendorLine("12", 0x12, &name));
  EXPECT_TRUE(MatchUsbIdsVendorLine("1234", 0x1234, &name));
  EXPECT_EQ(name, "");
  // A character other than a digit or a-f counts as 0.
  EXPECT_TRUE(MatchUsbIdsVendorLine("1z3x  Odd", 0x1030, &name));
  EXPECT_EQ(name, "Odd");
}

TEST(UsbIds, MakersVendorNeedsNoDatabase) { EXPECT_EQ(GetVendorName(0x3F10), "Kestova, Inc."); }

// The content of a TLK.json file and the fields expected from it; a key that is absent or
// unreadable is expected as empty text or 0.
struct TlkCase {
  const char* text;
  const char* model;
  const char* serial;
  unsigned vid, pid;
};

class TlkFile : public ::testing::TestWithParam<TlkCase> {};

TEST_P(TlkFile, Reads) {
  FILE* f = StreamOf(GetParam().text);
  TLK_Device_Info info;
  ReadTlkStream(f, &info);
  std::fclose(f);
  EXPECT_STREQ(info.tlkDevModelName, GetParam().model);
  EXPECT_STREQ(info.tlkDevSerialNumber, GetParam().serial);
  EXPECT_EQ(info.tlkDevVID, GetParam().vid);
  EXPECT_EQ(info.tlkDevPID, GetParam().pid);
}

// The reader goes by lines and quoted texts, not by JSON structure: the second case has no braces
// or commas and still gives both identifiers. A repeated key takes its last value. An equals sign
// in place of the colon, an unquoted value or a missing closing quote leaves the field at its
// default.
INSTANTIATE_TEST_SUITE_P(
    Files, TlkFile,
    ::testing::Values(
        TlkCase{"{\n  \"ProductName\" : \"ZOD50\",\n  \"SerialNo\": \"SN1\",\n  \"VID\" : \"3F10\",\n"
                "  \"PID\" : \"0150\"\n}\n",
                "ZOD50", "SN1", 0x3F10, 0x150},
        TlkCase{"\"VID\":\"0x3f10\"\n\"PID\":\"0x150\"\n", "", "", 0x3F10, 0x150},
        TlkCase{"\"SerialNo\": \"A\"\n\"SerialNo\": \"B\"\n", "", "B", 0, 0},
        TlkCase{"\"ProductName\" = \"X\"\n\"Other\": \"Y\"\nno quotes at all\n\"VID\": 3F10\n", "", "", 0, 0},
        TlkCase{"\"ProductName\": \"unterminated\n", "", "", 0, 0}));

// Unlike the texts of the model table, a serial number that is too long is dropped whole. A cut
// one could never equal the real number of a device.
TEST(TlkFile, OverlongValueIsIgnored) {
  const std::string text = "\"SerialNo\": \"" + std::string(200, 'S') + "\"\n";
  FILE* f = StreamOf(text);
  TLK_Device_Info info;
  ReadTlkStream(f, &info);
  std::fclose(f);
  EXPECT_STREQ(info.tlkDevSerialNumber, "");
}

// The record's field may be filled to its last byte without a terminator, so the comparison is
// bounded by the field size. It must also see that a 25-character text is longer than the 24 bytes
// it agrees with, and that "SN12" is only the beginning of "SN123".
TEST(SerialNumbers, ComparedWithinTheRecordField) {
  unsigned char full[24];
  std::memset(full, 'A', sizeof full);  // no terminator in the record
  EXPECT_TRUE(SerialNumbersMatch(full, sizeof full, std::string(24, 'A').c_str()));
  EXPECT_FALSE(SerialNumbersMatch(full, sizeof full, std::string(25, 'A').c_str()));
  const unsigned char shorter[24] = "SN123";
  EXPECT_TRUE(SerialNumbersMatch(shorter, sizeof shorter, "SN123"));
  EXPECT_FALSE(SerialNumbersMatch(shorter, sizeof shorter, "SN12"));
}

// The text is a std::string so that the overlong case can be built from a count.
struct VersionCase {
  std::string text;
  const char* expected;
};

class DriverVersionFile : public ::testing::TestWithParam<VersionCase> {};

TEST_P(DriverVersionFile, FirstLineCut) {
  FILE* f = StreamOf(GetParam().text);
  char out[30];
  ReadDriverVersion(f, out);
  std::fclose(f);
  EXPECT_STREQ(out, GetParam().expected);
}

// The buffer of 30 bytes holds 29 characters and the terminator, so 40 v's come back as 29. An
// empty file gives the word "NULL", the same result as no file at all.
INSTANTIATE_TEST_SUITE_P(Files, DriverVersionFile,
                         ::testing::Values(VersionCase{"1.0.0\nsecond\n", "1.0.0"}, VersionCase{"", "NULL"},
                                           VersionCase{"2.3", "2.3"},
                                           VersionCase{std::string(40, 'v') + "\n", "vvvvvvvvvvvvvvvvvvvvvvvvvvvvv"}));

TEST(DriverVersionFile, MissingFileGivesNull) {
  char out[30];
  ReadDriverVersion(nullptr, out);
  EXPECT_STREQ(out, "NULL");
}

// A line buffer of 2048 bytes takes 2047 characters, so the 3000 x's arrive as 2047 and then 953.
// The newline ends the second piece and adds no empty line of its own.
TEST(LineReader, LongLinesAreCutAndTheRestComesNext) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string first(3000, 'x');
  const std::string text = first + "\nshort\nlast-without-newline";
  ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // With the write end closed the reader meets the end of the data; otherwise it would wait for
  // more. The whole text is about 3000 bytes, which a pipe holds, so writing it before reading
  // does not block.
  close(fds[1]);
  char line[2048], stream[2048];
  // Bytes read ahead stay in the stream buffer and the cursor marks the next one. Both must be
  // passed unchanged from call to call, starting with a null cursor.
  char* cursor = nullptr;
  std::string got[4];
  for (auto& g : got) {
    ASSERT_EQ(PVGetLineFromAFileDescriptor(fds[0], line, sizeof line, stream, sizeof stream, &cursor), 0);
    g = line;
  }
  EXPECT_EQ(got[0], std::string(2047, 'x'));
  EXPECT_EQ(got[1], std::string(3000 - 2047, 'x'));
  EXPECT_EQ(got[2], "short");
  EXPECT_EQ(got[3], "last-without-newline");
  // The last line counts as a line even without a newline; only the call after it reports the end
  // with -1.
  EXPECT_EQ(PVGetLineFromAFileDescriptor(fds[0], line, sizeof line, stream, sizeof stream, &cursor), -1);
  close(fds[0]);
}

// The end of a range is exclusive, so 0x7f00b000 lies outside 7f00a000-7f00b000. The mapping must
// be executable and name a file by path, which rules out the rw-p line and [vdso]. The folder
// keeps its trailing slash.
TEST(MapsLine, FolderOfTheRangeHoldingTheAddress) {
  char folder[320];
  const char* line = "7f00a000-7f00b000 r-xp 00001000 08:01 123  /usr/lib/sane/libsane-kestova_ds.so.1";
  EXPECT_TRUE(FolderOfMapsLine(line, 0x7f00a800, folder, sizeof folder));
  EXPECT_STREQ(folder, "/usr/lib/sane/");
  EXPECT_FALSE(FolderOfMapsLine(line, 0x7f00b000, folder, sizeof folder));
  EXPECT_FALSE(FolderOfMapsLine("7f00a000-7f00b000 rw-p 0 0 0 /x/y", 0x7f00a800, folder, sizeof folder));
  EXPECT_FALSE(FolderOfMapsLine("7f00a000-7f00b000 r-xp 0 0 0 [vdso]", 0x7f00a800, folder, sizeof folder));
  EXPECT_FALSE(FolderOfMapsLine("garbage r-xp /a/b", 0x10, folder, sizeof folder));
}

// The function looks for the mapping that holds the backend's code, which in this test is the test
// program itself. The folder must therefore be a prefix of the program's own path. The returned
// length includes the trailing slash.
TEST(BackendPath, FoundFromThisProcessesMap) {
  char path[256];
  const unsigned n = GetBackendCurrentPath(sizeof path, path);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(path[n - 1], '/');
  // readlink writes no terminator; the zeroed array and the byte held back supply it.
  char exe[512] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  EXPECT_EQ(std::string(exe).rfind(path, 0), 0u) << exe << " vs " << path;
  EXPECT_EQ(GetBackendCurrentPath(0, path), 0u);
}

// Nine characters of link type are accepted and ten are refused, not cut, since a shortened type
// would name another link. The identifiers are hexadecimal, as in the model table.
TEST(DeviceName, LinkTypeMustFitItsField) {
  DeviceIdentity id;
  EXPECT_TRUE(SplitDeviceName("netscan:3F10:0150", &id));
  EXPECT_STREQ(id.link_type, "netscan");
  EXPECT_EQ(id.vid, 0x3F10u);
  EXPECT_EQ(id.pid, 0x150u);
  EXPECT_TRUE(SplitDeviceName("123456789:1:2", &id));
  EXPECT_FALSE(SplitDeviceName("1234567890:1:2", &id));
  EXPECT_FALSE(SplitDeviceName(std::string(5000, 'n').c_str(), &id));
}

// Both numbers and the libusb prefix are required; leading zeros do not change the value.
TEST(DeviceName, UsbPosition) {
  unsigned bus = 0, address = 0;
  EXPECT_TRUE(ParseUsbPosition("libusb:001:004", &bus, &address));
  EXPECT_EQ(bus, 1u);
  EXPECT_EQ(address, 4u);
  EXPECT_FALSE(ParseUsbPosition("libusb:1", &bus, &address));
  EXPECT_FALSE(ParseUsbPosition("netscan:1:2", &bus, &address));
}

// An identifier that does not fit 32 bits names no device: cut to its low
// bits it would name the listed model 3F10:0150.
TEST(DeviceName, IdentifiersBeyondThirtyTwoBitsAreRefused) {
  DeviceIdentity id;
  EXPECT_FALSE(SplitDeviceName("netscan:100003F10:0150", &id));
  EXPECT_FALSE(SplitDeviceName("netscan:3F10:FFFFFFFFFFFFFFFF0150", &id));
  // -C0F0 wraps to a value whose low 16 bits are 0x10000 - 0xC0F0 = 0x3F10, so a sign must be
  // refused and not converted.
  EXPECT_FALSE(SplitDeviceName("netscan:-C0F0:0150", &id));
  // The largest value that fits 32 bits is still accepted.
  ASSERT_TRUE(SplitDeviceName("netscan:FFFFFFFF:0x150", &id));
  EXPECT_EQ(id.vid, 0xFFFFFFFFu);
  EXPECT_EQ(id.pid, 0x150u);
  ASSERT_TRUE(SplitDeviceName("netscan:zz:1", &id));  // no number: left 0, the rest unread
  EXPECT_EQ(id.vid, 0u);
  EXPECT_EQ(id.pid, 0u);
}

// The C number functions would skip a blank and take a sign, so these forms need a check of their
// own. In the third name the bus is valid and only the address is wrong, yet bus keeps its 7:
// nothing is stored unless both numbers are good.
TEST(DeviceName, UsbPositionIsDecimalDigits) {
  unsigned bus = 7, address = 7;
  EXPECT_FALSE(ParseUsbPosition("libusb:-01:004", &bus, &address));
  EXPECT_FALSE(ParseUsbPosition("libusb: 01:004", &bus, &address));
  EXPECT_FALSE(ParseUsbPosition("libusb:001:+04", &bus, &address));
  EXPECT_EQ(bus, 7u);
  EXPECT_EQ(address, 7u);
}

}  // namespace
