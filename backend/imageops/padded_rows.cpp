/*
 * Keeps a sliding window of up to four source rows, oldest first, each with one virtual pixel
 * before it and two after. FillAll primes every buffer and Push advances the window by one row,
 * both through Load. They may be called only while ok() is true, as a failed allocation leaves a
 * null buffer.
 */
#include "padded_rows.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr DWORD kRowSlack = 48;  // room for the virtual pixels of either end
}

PaddedRows::PaddedRows(const Image_Info& info, int count)
    : count_(std::min(count, kMaxRows)), samples_(info.BitsPerPixel == 24 ? 3 : 1), width_(info.Width) {
  const uint64_t size = std::max<uint64_t>(info.BytesPerLine, uint64_t{width_} * samples_) + kRowSlack;
  for (int k = 0; k < count_; ++k) {
    rows_[k] = static_cast<BYTE*>(std::calloc(size, 1));
    ok_ = ok_ && rows_[k];
  }
}

PaddedRows::~PaddedRows() {
  for (BYTE* row : rows_) std::free(row);
}

void PaddedRows::Load(BYTE* buffer, const BYTE* src_row, const RowPadding& pad) const {
  const uint64_t bytes = uint64_t{width_} * samples_;
  std::memcpy(buffer + kPaddedLead * samples_, src_row, bytes);
  if (width_ == 0) return;
  // A one- or two-pixel row has no column W - 2: clamp into the row.
  auto column = [&](long back) { return std::clamp<long>(static_cast<long>(width_) - back, 0, width_ - 1); };
  // With W = 10 and backs of 1 and 2, columns 10 and 11 repeat columns 9 and 8; column -1 repeats
  // column 0.
  const long sources[3] = {0, column(pad.right_first_back), column(pad.right_second_back)};
  const long targets[3] = {-1, static_cast<long>(width_), static_cast<long>(width_) + 1};
  for (int v = 0; v < 3; ++v)
    std::memcpy(buffer + (targets[v] + kPaddedLead) * samples_, src_row + sources[v] * samples_, samples_);
}

void PaddedRows::Push(const BYTE* src_row, const RowPadding& pad) {
  BYTE* oldest = rows_[0];
  // Only pointers move: the oldest buffer is refilled as the newest.
  std::rotate(rows_, rows_ + 1, rows_ + count_);
  rows_[count_ - 1] = oldest;
  Load(oldest, src_row, pad);
}

void PaddedRows::FillAll(const BYTE* src_row, const RowPadding& pad) {
  for (int k = 0; k < count_; ++k) Load(rows_[k], src_row, pad);
}
