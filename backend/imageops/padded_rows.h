// Line buffers for the neighbourhood filters: a source row with virtual
// pixels beyond both ends, so that a window can read one or two pixels
// past the edges.
#ifndef KS_IMAGEOPS_PADDED_ROWS_H
#define KS_IMAGEOPS_PADDED_ROWS_H

#include <cstdlib>

#include "device/scanner_handle.h"

// Virtual pixels before the row's first pixel.
constexpr int kPaddedLead = 1;

// How the filter fills the virtual pixels: the source column of virtual
// columns -1, W and W + 1 (each clamped into the row).
struct RowPadding {
  int right_first_back;   // W + 0 takes column W - right_first_back
  int right_second_back;  // W + 1 takes column W - right_second_back
};

class PaddedRows {
 public:
  PaddedRows(const Image_Info& info, int count);
  ~PaddedRows();
  PaddedRows(const PaddedRows&) = delete;
  PaddedRows& operator=(const PaddedRows&) = delete;

  bool ok() const { return ok_; }
  // Buffer k (0 oldest); byte (x, c) of the row is at Sample(k, x, c).
  const BYTE* Row(int k) const { return rows_[k]; }
  BYTE Sample(int k, long x, int c) const { return rows_[k][(x + kPaddedLead) * samples_ + c]; }
  // Drops the oldest buffer and reads `src_row` into the newest.
  void Push(const BYTE* src_row, const RowPadding& pad);
  // Reads `src_row` into every buffer.
  void FillAll(const BYTE* src_row, const RowPadding& pad);
  int samples() const { return samples_; }

 private:
  void Load(BYTE* buffer, const BYTE* src_row, const RowPadding& pad) const;
  static constexpr int kMaxRows = 4;
  BYTE* rows_[kMaxRows] = {};
  int count_;
  int samples_;
  DWORD width_;
  bool ok_ = true;
};

#endif
