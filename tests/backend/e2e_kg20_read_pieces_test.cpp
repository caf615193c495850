// How much image the multifunction driver asks the KG20 for in one read
// exchange, read from the emulator's trace of a duplex batch. A cancel has
// to let the exchange in progress run to its end, so at small read grants
// an exchange is only a few dozen grants long; but every exchange costs a
// command, a status and the pauses before their reads, so at the usual
// grants a page is read in whole chunks and takes no more exchanges than
// its size needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

constexpr long kChunk = 1048416;  // the driver's read chunk for this request
constexpr int kSheets = 2;
constexpr const char* kImageRead = " H>D CMD op=0x1000 ";

// The piece each image read exchange of a trace asks for, in order: the
// size in its first command packet. A packet re-sent for the rest of an
// exchange (the device gave less than asked) carries the exchange's check
// code again and is not a piece of its own.
std::vector<long> ImagePieces(const std::string& trace) {
  std::ifstream in(trace);
  std::vector<long> sizes;
  std::string exchange;
  for (std::string line; std::getline(in, line);) {
    if (line.find(kImageRead) == std::string::npos) continue;
    const size_t at = line.find(" size=");
    const size_t check = line.find(" check=");
    if (at == std::string::npos || check == std::string::npos) continue;
    const std::string code = line.substr(check, line.find(' ', check + 1) - check);
    if (code == exchange) continue;
    exchange = code;
    sizes.push_back(std::strtol(line.c_str() + at + 6, nullptr, 10));
  }
  return sizes;
}

struct PieceCase {
  const char* name;
  long grant;   // the emulator's max_grant; 0 for its own
  long piece;   // what every exchange asks for that is not cut short by a chunk's end
  // Every exchange but a page's last asks for a whole chunk.
  bool whole_chunks;
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

class Kg20ReadPieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(Kg20ReadPieces, ExchangesAreAsLongAsTheGrantsAllow) {
  const PieceCase& c = GetParam();
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  std::string device = "KG20,sheets=" + std::to_string(kSheets) + ",trace=" + dir + "/trace";
  if (c.grant > 0) device += ",max_grant=" + std::to_string(c.grant) + ",sheet_length=300";
  const ProcessResult r = RunUnderEmulator(
      Devices(dir, {device}),
      {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm", "--source", "ADF Duplex", "--resolution", "100"}, {},
      300);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(BatchFiles(dir).size(), static_cast<size_t>(2 * kSheets)) << r.output;

  const std::vector<long> pieces = ImagePieces(dir + "/trace");
  ASSERT_FALSE(pieces.empty());
  long largest = 0;
  int shortPieces = 0;
  std::string all;
  for (long size : pieces) {
    EXPECT_GT(size, 0);
    largest = std::max(largest, size);
    shortPieces += size < c.piece ? 1 : 0;
    all += " " + std::to_string(size);
  }
  // Pieces as long as the grants allow, and no longer.
  EXPECT_EQ(largest, c.piece) << "pieces:" << all;
  if (c.whole_chunks) {
    // A short piece ends each side's page; one more may start the batch,
    // before the device's grant is known.
    EXPECT_LE(shortPieces, 2 * kSheets + 1) << "pieces:" << all;
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Grants, Kg20ReadPieces,
                         ::testing::Values(PieceCase{"EmulatorsOwn", 0, kChunk, true},
                                           PieceCase{"Grants16KiB", 16384, kChunk, true},
                                           PieceCase{"Grants4KiB", 4096, 64 * 4096, false}),
                         [](const ::testing::TestParamInfo<PieceCase>& info) { return std::string(info.param.name); });

}  // namespace
