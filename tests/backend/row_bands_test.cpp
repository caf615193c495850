// The row-band helper: every row in exactly one band, bands in order and of
// near-equal sizes, small pages on the caller's thread, every band done by
// the time the call returns.
#include "row_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "row_bands_env.h"

namespace {

using Band = std::pair<uint64_t, uint64_t>;

// Gathers the bands as RunRowBands reports them. The callback may run on several threads at once,
// so the lock guards the vector. The result is in order of arrival, not of rows, which is why
// callers sort it first.
std::vector<Band> BandsOf(uint64_t rows, uint64_t bytes) {
  std::mutex m;
  std::vector<Band> bands;
  RunRowBands(rows, bytes, [&](uint64_t first, uint64_t end) {
    std::lock_guard<std::mutex> lock(m);
    bands.emplace_back(first, end);
  });
  return bands;
}

TEST(RowBands, ForcedCountsCoverEveryRowOnceInNearEqualBands) {
  for (unsigned n : {1u, 2u, 3u, 4u, 7u, 16u}) {
    ForcedRowBands forced(n);
    for (uint64_t rows : {1u, 2u, 3u, 5u, 17u, 1000u, 1001u}) {
      std::vector<Band> bands = BandsOf(rows, 1);
      std::sort(bands.begin(), bands.end());
      // Rows limit the count: 16 forced bands over 5 rows give 5 bands of one row, never an empty
      // band.
      const uint64_t want = std::min<uint64_t>(n, rows);
      ASSERT_EQ(bands.size(), want) << n << " bands, " << rows << " rows";
      uint64_t next = 0, least = rows, most = 0;
      for (const Band& b : bands) {
        // Each band starts where the one before it ended, so with the final check of next against
        // rows there is neither a gap nor an overlap.
        ASSERT_EQ(b.first, next) << n << " bands, " << rows << " rows";
        ASSERT_LT(b.first, b.second);
        least = std::min(least, b.second - b.first), most = std::max(most, b.second - b.first);
        next = b.second;
      }
      EXPECT_EQ(next, rows);
      EXPECT_LE(most - least, 1u) << n << " bands, " << rows << " rows";
    }
  }
}

TEST(RowBands, NoRowsNoCall) {
  ForcedRowBands forced(4);
  EXPECT_TRUE(BandsOf(0, 0).empty());
}

TEST(RowBands, SmallPageStaysInOneBandOnTheCallersThread) {
  ForcedRowBands automatic(0);
  const std::thread::id caller = std::this_thread::get_id();
  int calls = 0;
  RunRowBands(5000, 1u << 20, [&](uint64_t first, uint64_t end) {
    ++calls;
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(end, 5000u);
  });
  EXPECT_EQ(calls, 1);
}

TEST(RowBands, BigPageIsDoneWhenTheCallReturns) {
  ForcedRowBands automatic(0);
  // Two bands, or one on a machine with fewer than four hardware threads.
  const uint64_t most = std::max(1u, std::min(2u, std::thread::hardware_concurrency() / 2));
  std::atomic<uint64_t> rows_done{0}, bands{0};
  RunRowBands(3001, 64u << 20, [&](uint64_t first, uint64_t end) {
    // The delay makes an early return visible: the totals below would then be read before the
    // bands had added to them.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    rows_done += end - first;
    ++bands;
  });
  EXPECT_EQ(rows_done.load(), 3001u);
  // hardware_concurrency may return 0 when the count is unknown; the lower limit of 1 covers that
  // too.
  EXPECT_EQ(bands.load(), most);
}

}  // namespace
