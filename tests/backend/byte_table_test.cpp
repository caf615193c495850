// The byte-table helpers against a plain loop of the test's own, on every
// byte value, odd lengths and starts off any vector boundary, with the
// plain loop and with the vector lookup on every instruction set Highway
// compiled and this processor has.
#include "imageops/byte_table.h"

#include <gtest/gtest.h>
#include <hwy/tests/hwy_gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "row_bands_env.h"

namespace {

// A table that hits every row of the lookup and maps values far apart.
void Scrambled(ByteTable& t, unsigned seed) {
  std::mt19937 rng(seed);
  for (int b = 0; b < 256; ++b) t[b] = static_cast<BYTE>(rng());
}

// Every byte value several times over, then noise.
std::vector<BYTE> Input(size_t size) {
  std::vector<BYTE> v(size);
  std::mt19937 rng(7);
  for (size_t i = 0; i < size; ++i) v[i] = i < 1024 ? static_cast<BYTE>(i * 97 + 13) : static_cast<BYTE>(rng());
  return v;
}

// Lengths around the vector widths (16, 32, 64 bytes, two a round) and
// long ones.
const size_t kLengths[] = {0,  1,  2,   3,   5,   9,   15,  16,  17,  31,  32,   33,   34,   35,    63,
                           64, 65, 66,  127, 128, 129, 130, 255, 256, 257, 1000, 4099, 4096, 100003};

void ExpectEveryByteBecomesItsTableEntry() {
  ByteTable table;
  Scrambled(table, 1);
  for (size_t len : kLengths)
    for (size_t start : {0, 1, 5, 13, 31}) {
      std::vector<BYTE> buf = Input(len + start + 8);
      std::vector<BYTE> want = buf;
      for (size_t i = start; i < start + len; ++i) want[i] = table[want[i]];
      ApplyByteTable(buf.data() + start, len, table);
      // The bytes around the range stay as they were.
      ASSERT_EQ(buf, want) << "length " << len << ", start " << start;
    }
}

void ExpectEveryValueThroughEveryTableShape() {
  // All 256 values in one buffer, through tables with constant rows, the
  // identity and its reverse, as well as the noise above.
  std::vector<ByteTable> tables(4);
  for (int b = 0; b < 256; ++b) {
    tables[0][b] = static_cast<BYTE>(b);
    tables[1][b] = static_cast<BYTE>(255 - b);
    tables[2][b] = b < 128 ? 0 : 255;
  }
  Scrambled(tables[3], 2);
  for (const ByteTable& t : tables) {
    std::vector<BYTE> buf(256 * 3 + 7);
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<BYTE>(i);
    ApplyByteTable(buf.data(), buf.size(), t);
    for (size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(buf[i], t[i % 256]) << "value " << i % 256;
  }
}

// The pixel tables have no vector form (three tables do not fit the rows of
// one lookup), so their cases do not repeat per instruction set.
TEST(ByteTable, PixelTablesGoByChannelAndLeaveAPartialPixel) {
  ByteTable r, g, b;
  Scrambled(r, 3);
  Scrambled(g, 4);
  Scrambled(b, 5);
  for (size_t len : kLengths) {
    std::vector<BYTE> buf = Input(len + 1);
    std::vector<BYTE> want = buf;
    const ByteTable* channel[3] = {&r, &g, &b};
    for (size_t j = 0; j + 2 < len; j += 3)
      for (size_t c = 0; c < 3; ++c) want[j + c] = (*channel[c])[want[j + c]];
    ApplyPixelTables(buf.data() + 0, len, r, g, b);
    ASSERT_EQ(buf, want) << "length " << len;
  }
}

// The copy through a table leaves its source alone and writes exactly the
// destination's range, from any start and of any length.
void ExpectCopyThroughATableWritesOnlyTheDestination() {
  ByteTable table;
  Scrambled(table, 4);
  for (size_t len : kLengths)
    for (size_t start : {0, 3, 31}) {
      const std::vector<BYTE> src = Input(len + start + 8);
      std::vector<BYTE> dst(len + start + 8, 0xA5);
      std::vector<BYTE> want = dst;
      for (size_t i = start; i < start + len; ++i) want[i] = table[src[i]];
      CopyThroughByteTable(src.data() + start, dst.data() + start, len, table);
      ASSERT_EQ(dst, want) << "length " << len << ", start " << start;
      ASSERT_EQ(src, Input(len + start + 8));
    }
}

// A piece that starts `phase` bytes into a pixel: its first byte takes the
// table of that channel, and the pieces of a page put end to end give the
// bytes of the one pass over the page.
TEST(ByteTable, PixelCopyInPiecesIsTheWholePass) {
  ByteTable r, g, b;
  Scrambled(r, 5);
  Scrambled(g, 6);
  Scrambled(b, 7);
  const std::vector<BYTE> page = Input(3 * 1000 + 2);
  std::vector<BYTE> want = page;
  for (size_t i = 0; i + 3 <= want.size(); i += 3) {
    want[i] = r[want[i]];
    want[i + 1] = g[want[i + 1]];
    want[i + 2] = b[want[i + 2]];
  }
  for (size_t piece : {1, 2, 4, 5, 32, 100, 1024}) {
    std::vector<BYTE> got(page.size(), 0);
    const size_t whole = page.size() - page.size() % 3;
    for (size_t at = 0; at < whole; at += piece) {
      const size_t n = std::min(piece, whole - at);
      CopyThroughPixelTables(page.data() + at, got.data() + at, n, unsigned(at % 3), r, g, b);
    }
    std::copy(page.begin() + whole, page.end(), got.begin() + whole);
    ASSERT_EQ(got, want) << "pieces of " << piece;
  }
}

// The single-pass cases with the vector lookup, one per instruction set,
// named for it.
class ByteTableAt : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(ByteTableAt);

TEST_P(ByteTableAt, EveryByteBecomesItsTableEntry) { ExpectEveryByteBecomesItsTableEntry(); }
TEST_P(ByteTableAt, EveryValueThroughEveryTableShape) { ExpectEveryValueThroughEveryTableShape(); }
TEST_P(ByteTableAt, CopyThroughATableWritesOnlyTheDestination) { ExpectCopyThroughATableWritesOnlyTheDestination(); }

// The vector lookup switched off for its lifetime: the library's plain loop.
class PlainLookup {
 public:
  PlainLookup() { LimitByteTableLevel(ByteTableLevel::kScalar); }
  ~PlainLookup() { LimitByteTableLevel(ByteTableLevel::kVector); }
  PlainLookup(const PlainLookup&) = delete;
  PlainLookup& operator=(const PlainLookup&) = delete;
};

class ByteTablePlainLoop : public ::testing::Test {
  PlainLookup plain_;
};

TEST_F(ByteTablePlainLoop, EveryByteBecomesItsTableEntry) { ExpectEveryByteBecomesItsTableEntry(); }
TEST_F(ByteTablePlainLoop, EveryValueThroughEveryTableShape) { ExpectEveryValueThroughEveryTableShape(); }
TEST_F(ByteTablePlainLoop, CopyThroughATableWritesOnlyTheDestination) {
  ExpectCopyThroughATableWritesOnlyTheDestination();
}

// Big pages go through the tables in bands on a few threads: forced band
// counts on lengths around the band block (192 bytes) and starts off any
// vector, both helpers, against the plain loop; with the vector lookup on
// every instruction set and with the plain loop.
const unsigned kForcedBands[] = {1, 2, 3, 4, 7, 16};
const size_t kBandLengths[] = {0, 1, 2, 3, 191, 192, 193, 383, 385, 577, 4099, 100003};

void ExpectBandsGiveTheBytesOfThePlainLoop(unsigned bands) {
  ForcedRowBands forced(bands);
  ByteTable table, r, g, b;
  Scrambled(table, 8);
  Scrambled(r, 9);
  Scrambled(g, 10);
  Scrambled(b, 11);
  const ByteTable* channel[3] = {&r, &g, &b};
  for (size_t len : kBandLengths)
    for (size_t start : {0, 1, 13}) {
      const std::vector<BYTE> in = Input(len + start + 5);
      std::vector<BYTE> want = in, buf = in;
      for (size_t i = start; i < start + len; ++i) want[i] = table[want[i]];
      ApplyByteTable(buf.data() + start, len, table);
      ASSERT_EQ(buf, want) << "length " << len << ", start " << start;
      want = in, buf = in;
      for (size_t j = 0; j + 2 < len; j += 3)
        for (size_t c = 0; c < 3; ++c) want[start + j + c] = (*channel[c])[want[start + j + c]];
      ApplyPixelTables(buf.data() + start, len, r, g, b);
      ASSERT_EQ(buf, want) << "pixels, length " << len << ", start " << start;
    }
}

class ByteTableInBands : public hwy::TestWithParamTargetAndT<unsigned> {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P_T(ByteTableInBands, ::testing::ValuesIn(kForcedBands));

TEST_P(ByteTableInBands, SameBytesAsThePlainLoop) { ExpectBandsGiveTheBytesOfThePlainLoop(GetParam()); }

class ByteTablePlainLoopInBands : public ::testing::TestWithParam<unsigned> {
  PlainLookup plain_;
};

TEST_P(ByteTablePlainLoopInBands, SameBytesAsThePlainLoop) { ExpectBandsGiveTheBytesOfThePlainLoop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Forced, ByteTablePlainLoopInBands, ::testing::ValuesIn(kForcedBands));

// A page big enough to be split on its own (a colour A4 page at 300 dpi is
// some 26 MB; this is above the least banded size), an odd length.
TEST(ByteTable, BigPageInAutomaticBandsMatchesThePlainLoop) {
  ForcedRowBands automatic(0);
  ByteTable table, r, g, b;
  Scrambled(table, 12);
  Scrambled(r, 13);
  Scrambled(g, 14);
  Scrambled(b, 15);
  const size_t len = (9u << 20) + 7;
  const std::vector<BYTE> in = Input(len);
  std::vector<BYTE> want = in, buf = in;
  for (size_t i = 0; i < len; ++i) want[i] = table[want[i]];
  ApplyByteTable(buf.data(), len, table);
  ASSERT_EQ(buf, want);
  want = in, buf = in;
  const ByteTable* channel[3] = {&r, &g, &b};
  for (size_t j = 0; j + 2 < len; j += 3)
    for (size_t c = 0; c < 3; ++c) want[j + c] = (*channel[c])[want[j + c]];
  ApplyPixelTables(buf.data(), len, r, g, b);
  ASSERT_EQ(buf, want);
}

TEST(ByteTable, ComposedTableIsTheTwoPassesInOrder) {
  ByteTable inner, outer, composed;
  Scrambled(inner, 6);
  Scrambled(outer, 7);
  ComposeByteTables(outer, inner, composed);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(composed[v], outer[inner[v]]) << v;
  // The result may be the inner table itself.
  ByteTable in_place;
  std::copy(std::begin(inner), std::end(inner), in_place);
  ComposeByteTables(outer, in_place, in_place);
  EXPECT_TRUE(std::equal(std::begin(composed), std::end(composed), in_place));
}

TEST(ByteTable, IdentityIsRecognisedOnlyWhenWhole) {
  ByteTable t;
  for (int b = 0; b < 256; ++b) t[b] = static_cast<BYTE>(b);
  EXPECT_TRUE(IsIdentityTable(t));
  t[255] = 254;
  EXPECT_FALSE(IsIdentityTable(t));
}

}  // namespace
