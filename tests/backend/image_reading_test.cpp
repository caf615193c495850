// Reading the image handed out by sane_start: whole images, the two halves
// of a split page, the end of an image, and the I/O-mode questions.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/backend_entry.h"
#include "output/output_conversion.h"
#include "output/split_image.h"
#include "output_page_fixture.h"

namespace {

// Hands out a page of known bytes and reads it back through the SANE entry points, comparing what
// arrives with the matching part of the page. HandOut must run first, since it stores the page,
// sets the split mode and runs the conversion that opens the read window. Reads then use up
// window_remain_size until they report the end. For a split page, ServeSecondSplitHalf opens the
// second half once the first is read, and bIsSplitImage_FirstPart records which half is next.
BYTE Counting(size_t i) { return static_cast<BYTE>(i * 7 + i / 251); }

class ImageReading : public OutputPage {
 protected:
  // A grey page handed out as colour owed, so the conversion leaves its bytes.
  void HandOut(DWORD width, DWORD height, WORD bpp, int split) {
    page = PatternPage(uint64_t{height} * LineBytes(width, bpp), Counting);
    SetPage(width, height, bpp, page);
    s->adv_setting.SplitImage = static_cast<BYTE>(split);
    s->bRemainOutputMode = 0x04;
    Prepare();
    // A failed ASSERT leaves only this helper, not the calling test, and it requires the helper to
    // return void.
    ASSERT_EQ(ConvertOutputImage(s), SANE_STATUS_GOOD);
  }
  // Bytes [from, from + count) of every line of the page.
  std::vector<BYTE> Columns(DWORD line, DWORD lines, DWORD from, DWORD count) const {
    // The expected half is cut straight from the source page, independently of the code that
    // splits it.
    std::vector<BYTE> v;
    for (DWORD y = 0; y < lines; ++y)
      v.insert(v.end(), page.begin() + y * line + from, page.begin() + y * line + from + count);
    return v;
  }
  SANE_Status Read(int max_len, SANE_Int* n) {
    // A zero-length read still gets one byte of storage, so the pointer passed on is not null and
    // only the length is tested.
    buf.assign(max_len > 0 ? max_len : 1, 0);
    return sane_kestova_ds_read(s, buf.data(), max_len, n);
  }

  std::vector<BYTE> page, buf;
};

TEST_F(ImageReading, WholeImageComesInPiecesOfMaxLenThenEndAgainAndAgain) {
  HandOut(100, 100, 8, KS_SPLIT_NONE);
  ASSERT_EQ(s->window_remain_size, 10000u);
  std::vector<BYTE> got;
  // 4096 + 4096 + 1808 makes up the 10000 bytes; the short last piece is still a good read, and
  // the end comes only with the next call.
  for (int expected : {4096, 4096, 1808}) {
    SANE_Int n = 0;
    ASSERT_EQ(Read(4096, &n), SANE_STATUS_GOOD);
    ASSERT_EQ(n, expected);
    got.insert(got.end(), buf.begin(), buf.begin() + n);
  }
  EXPECT_EQ(got, page);
  for (int i = 0; i < 2; ++i) {
    SANE_Int n = -1;
    EXPECT_EQ(Read(4096, &n), SANE_STATUS_EOF);
    // The end must also reset the count, which was set to -1 before, so that a caller adding it up
    // stays correct.
    EXPECT_EQ(n, 0);
  }
}

TEST_F(ImageReading, ReadOfNoBytesInTheMiddleLosesAndRepeatsNothing) {
  HandOut(100, 100, 8, KS_SPLIT_NONE);
  SANE_Int n = 0;
  ASSERT_EQ(Read(3000, &n), SANE_STATUS_GOOD);
  std::vector<BYTE> got(buf.begin(), buf.begin() + n);
  EXPECT_EQ(Read(0, &n), SANE_STATUS_GOOD);
  EXPECT_EQ(n, 0);
  // An empty read leaves the window alone: 10000 - 3000 = 7000 bytes are still to come.
  EXPECT_EQ(s->window_remain_size, 7000u);
  const std::vector<BYTE> rest = ReadAll(4096);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, page);
}

TEST_F(ImageReading, ReadOfNoBytesAtTheEndIsTheEnd) {
  HandOut(10, 10, 8, KS_SPLIT_NONE);
  ReadAll(64);
  SANE_Int n = -1;
  // The same empty read that succeeds in the middle of an image reports the end once nothing is
  // left.
  EXPECT_EQ(Read(0, &n), SANE_STATUS_EOF);
  EXPECT_EQ(s->ip_buffer.pData, s->ip_buffer.pBuffer);
}

TEST_F(ImageReading, BadArgumentsAreRefused) {
  HandOut(10, 10, 8, KS_SPLIT_NONE);
  SANE_Int n = 0;
  BYTE b[4];
  EXPECT_EQ(sane_kestova_ds_read(s, b, -1, &n), SANE_STATUS_INVAL);
  EXPECT_EQ(sane_kestova_ds_read(s, nullptr, 4, &n), SANE_STATUS_INVAL);
  EXPECT_EQ(sane_kestova_ds_read(s, b, 4, nullptr), SANE_STATUS_INVAL);
  EXPECT_EQ(sane_kestova_ds_read(nullptr, b, 4, &n), SANE_STATUS_INVAL);
  // A refused call must not use up any of the 100 bytes.
  EXPECT_EQ(s->window_remain_size, 100u);
}

TEST_F(ImageReading, ReadAfterCancelIsCancelled) {
  HandOut(10, 10, 8, KS_SPLIT_NONE);
  sane_kestova_ds_cancel(s);
  SANE_Int n = -1;
  EXPECT_EQ(Read(64, &n), SANE_STATUS_CANCELLED);
  EXPECT_EQ(n, 0);
}

TEST_F(ImageReading, VerticalSplitOfColourHandsOutLeftThenRightHalves) {
  HandOut(2000, 3, 24, KS_SPLIT_VERTICAL);
  EXPECT_EQ(s->params_after_ip.bytes_per_line, 3000);
  EXPECT_EQ(s->params_after_ip.pixels_per_line, 1000);
  EXPECT_EQ(s->params_after_ip.lines, 3);
  EXPECT_EQ(s->params_after_ip.format, SANE_FRAME_RGB);
  // A half line is 3000 bytes, so a piece of 7000 can take two of them but not a third.
  EXPECT_EQ(ReadAll(7000), Columns(6000, 3, 0, 3000));
  // The flag drops to 0 once the first half is read to its end, which makes the second half the
  // next one to serve.
  ASSERT_EQ(s->bIsSplitImage_FirstPart, 0);
  ASSERT_EQ(ServeSecondSplitHalf(s), SANE_STATUS_GOOD);
  // Pieces smaller than a half line continue where the last one stopped.
  EXPECT_EQ(ReadAll(1024), Columns(6000, 3, 3000, 3000));
  EXPECT_EQ(s->bIsSplitImage_FirstPart, 1);
}

TEST_F(ImageReading, VerticalSplitOfLineartKeepsWholeBytes) {
  HandOut(1700, 4, 1, KS_SPLIT_VERTICAL);
  // Half of 1700 is 850, which is rounded down to 848 pixels so that both halves begin on a byte:
  // 848 / 8 = 106.
  EXPECT_EQ(s->params_after_ip.pixels_per_line, 848);
  EXPECT_EQ(s->params_after_ip.bytes_per_line, 106);
  EXPECT_EQ(s->params_after_ip.depth, 1);
  EXPECT_EQ(s->window_remain_size, 4u * 106);
  EXPECT_EQ(ReadAll(4096), Columns(213, 4, 0, 106));
  ASSERT_EQ(ServeSecondSplitHalf(s), SANE_STATUS_GOOD);
  // The second half covers bytes 106 to 211 of each 213-byte line, so the last 4 pixels, in byte
  // 212, are in neither half.
  EXPECT_EQ(ReadAll(4096), Columns(213, 4, 106, 106));
}

TEST_F(ImageReading, HorizontalSplitInPiecesSmallerThanALine) {
  HandOut(10, 5, 8, KS_SPLIT_HORIZONTAL);
  EXPECT_EQ(s->params_after_ip.lines, 2);
  EXPECT_EQ(s->params_after_ip.bytes_per_line, 10);
  EXPECT_EQ(ReadAll(3), Columns(10, 2, 0, 10));
  ASSERT_EQ(ServeSecondSplitHalf(s), SANE_STATUS_GOOD);
  EXPECT_EQ(ReadAll(4), std::vector<BYTE>(page.begin() + 20, page.begin() + 40));
}

TEST_F(ImageReading, HorizontalSplitInWholeLinesStopsAtTheHalf) {
  HandOut(10, 6, 8, KS_SPLIT_HORIZONTAL);
  SANE_Int n = 0;
  ASSERT_EQ(Read(25, &n), SANE_STATUS_GOOD);
  // Room for 25 bytes is filled with two whole lines of 10 and not with part of a third. The half
  // has 30 bytes, so 10 remain for the next read.
  EXPECT_EQ(n, 20);
  ASSERT_EQ(Read(25, &n), SANE_STATUS_GOOD);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(Read(25, &n), SANE_STATUS_EOF);
}

TEST_F(ImageReading, ReadingOnAfterTheEndOfAHalfSkipsNoHalf) {
  HandOut(10, 4, 8, KS_SPLIT_HORIZONTAL);
  ReadAll(64);
  SANE_Int n = -1;
  EXPECT_EQ(Read(64, &n), SANE_STATUS_EOF);
  // Reading on past the end must not flip the flag a second time, or the second half would be
  // passed over.
  EXPECT_EQ(s->bIsSplitImage_FirstPart, 0);
  ASSERT_EQ(ServeSecondSplitHalf(s), SANE_STATUS_GOOD);
  EXPECT_EQ(ReadAll(64), std::vector<BYTE>(page.begin() + 20, page.end()));
  EXPECT_EQ(Read(64, &n), SANE_STATUS_EOF);
  EXPECT_EQ(s->bIsSplitImage_FirstPart, 1);
}

TEST_F(ImageReading, IoModeAndSelectDescriptor) {
  SANE_Int fd = 1234;
  // Outside a scan all three calls are invalid, even the blocking mode that is accepted during
  // one.
  s->scanning = SANE_FALSE;
  EXPECT_EQ(sane_kestova_ds_set_io_mode(s, SANE_FALSE), SANE_STATUS_INVAL);
  EXPECT_EQ(sane_kestova_ds_set_io_mode(s, SANE_TRUE), SANE_STATUS_INVAL);
  EXPECT_EQ(sane_kestova_ds_get_select_fd(s, &fd), SANE_STATUS_INVAL);
  s->scanning = SANE_TRUE;
  EXPECT_EQ(sane_kestova_ds_set_io_mode(s, SANE_FALSE), SANE_STATUS_GOOD);
  EXPECT_EQ(sane_kestova_ds_set_io_mode(s, SANE_TRUE), SANE_STATUS_UNSUPPORTED);
  EXPECT_EQ(sane_kestova_ds_get_select_fd(s, &fd), SANE_STATUS_UNSUPPORTED);
  // The caller's descriptor stays untouched when select is not supported.
  EXPECT_EQ(fd, 1234);
}

}  // namespace
