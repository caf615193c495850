// sane_read, sane_set_io_mode and sane_get_select_fd: handing the image
// prepared by sane_start to the frontend. The whole image is in memory when
// sane_start returns, so a read never waits.
#include <algorithm>
#include <cstring>

#include "backend_entry.h"
#include "backend_export.h"
#include "entry_scope.h"
#include "device/scanner_handle.h"
#include "output/owed_tables.h"
#include "output/split_image.h"
#include "sanei/sanei_debug.h"
#include "status/status_mapping.h"

namespace {

// An unsplit image: straight from the read position, through the byte
// tables the image still owes.
SANE_Status ReadWhole(Kestova_Scanner* s, SANE_Byte* buf, DWORD max_len, DWORD* n) {
  *n = std::min(max_len, s->window_remain_size);
  if (*n > 0) {
    const uint64_t at = static_cast<uint64_t>(s->ip_buffer.pData - s->ip_buffer.pBuffer);
    CopyOutImageBytes(s, at, s->ip_buffer.pData, buf, *n);
    s->ip_buffer.pData += *n;
    s->window_remain_size -= *n;
    return SANE_STATUS_GOOD;
  }
  // A read of no bytes in the middle of the image leaves the position alone.
  if (s->window_remain_size > 0) return SANE_STATUS_GOOD;
  s->ip_buffer.pData = s->ip_buffer.pBuffer;
  return SANE_STATUS_EOF;
}

// Where the current line of the half being read starts: the right half of
// a vertical cut lies one half line into the image line.
BYTE* HalfLineStart(const Kestova_Scanner* s) {
  const bool right = s->adv_setting.SplitImage == KS_SPLIT_VERTICAL && !s->bIsSplitImage_FirstPart;
  return s->pSplitImageHead + (right ? s->splitImageInfo.BytesPerLine : 0);
}

// The end of a half hands over to the other half once; reading on after
// the end gives the end again and skips nothing.
SANE_Status EndOfHalf(Kestova_Scanner* s) {
  s->dwRemainBytesInALine = 0;
  if (s->pSplitImageHead) {
    s->bIsSplitImage_FirstPart = !s->bIsSplitImage_FirstPart;
    s->pSplitImageHead = nullptr;
  }
  return SANE_STATUS_EOF;
}

// One half of a split image, line by line: H bytes of every O-byte line.
SANE_Status ReadHalf(Kestova_Scanner* s, SANE_Byte* buf, DWORD max_len, DWORD* n) {
  if (s->window_remain_size == 0) return EndOfHalf(s);
  if (max_len == 0) return SANE_STATUS_GOOD;
  const DWORD half = s->splitImageInfo.BytesPerLine;
  const DWORD whole = s->dwOriginBytesPerLine;
  DWORD& rest = s->dwRemainBytesInALine;
  if (rest > 0) {
    *n = std::min(max_len, rest);
    std::memcpy(buf, HalfLineStart(s) + (half - rest), *n);
    rest -= *n;
    if (rest == 0) s->pSplitImageHead += whole;
  } else if (half > max_len) {
    *n = max_len;
    std::memcpy(buf, HalfLineStart(s), *n);
    rest = half - max_len;
  } else {
    const DWORD lines = std::min(max_len, s->window_remain_size) / half;
    for (DWORD i = 0; i < lines; ++i, s->pSplitImageHead += whole)
      std::memcpy(buf + uint64_t{i} * half, HalfLineStart(s), half);
    *n = lines * half;
  }
  s->window_remain_size -= *n;
  return SANE_STATUS_GOOD;
}

SANE_Status ReadImage(Kestova_Scanner* s, SANE_Byte* buf, DWORD max_len, DWORD* n) {
  if (!SplitsPages(s)) return ReadWhole(s, buf, max_len, n);
  DBG(3, s->adv_setting.SplitImage == KS_SPLIT_HORIZONTAL ? "Split image horizontal\n" : "Split image vertical\n");
  if (s->splitImageInfo.BytesPerLine == 0) return EndOfHalf(s);
  return ReadHalf(s, buf, max_len, n);
}

}  // namespace

extern "C" KS_EXPORT SANE_Status sane_kestova_ds_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_len,
                                                      SANE_Int* length) {
  // A cancel asked for since the last call (the frontend's signal handler
  // may have interrupted the last read) has ended the job, or ends it now,
  // before anything more of the image is handed out. One still owed to the
  // frontend, or one that meets this call before its length is written,
  // ends the call with SANE_STATUS_CANCELLED.
  EntryScope scope(EntryCall::kRead);
  DBG(2, "=>sane_read(), max_len = %d\n", max_len);
  if (length) *length = 0;
  Kestova_Scanner* s = static_cast<Kestova_Scanner*>(handle);
  SANE_Status st = SANE_STATUS_INVAL;
  DWORD n = 0;
  scope.Enter(s);
  if (s && (!s->scanning || CancelOwed())) {
    st = SANE_STATUS_CANCELLED;
  } else if (s && length && max_len >= 0 && (data || max_len == 0)) {
    st = ReadImage(s, data, static_cast<DWORD>(max_len), &n);
    if (CancelOwed()) {
      st = SANE_STATUS_CANCELLED;
      n = 0;
    }
    *length = static_cast<SANE_Int>(n);
  }
  DBG(2, "<=sane_read(), read size = %d, remain size = %u, status = %s\n", static_cast<int>(n),
      s ? s->window_remain_size : 0u, get_error_string(st));
  return static_cast<SANE_Status>(scope.Returns(st));
}

extern "C" KS_EXPORT SANE_Status sane_kestova_ds_set_io_mode(SANE_Handle handle, SANE_Bool non_blocking) {
  DBG(2, "=>sane_set_io_mode()\n");
  const Kestova_Scanner* s = static_cast<const Kestova_Scanner*>(handle);
  // Blocking reads are what every backend offers; non-blocking ones are not.
  SANE_Status st = SANE_STATUS_INVAL;
  if (s && s->scanning) st = non_blocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
  DBG(2, "<=sane_set_io_mode(), status = %s\n", get_error_string(st));
  return st;
}

extern "C" KS_EXPORT SANE_Status sane_kestova_ds_get_select_fd(SANE_Handle handle, SANE_Int*) {
  DBG(2, "=>sane_get_select_fd()\n");
  const Kestova_Scanner* s = static_cast<const Kestova_Scanner*>(handle);
  const SANE_Status st = s && s->scanning ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_INVAL;
  DBG(2, "<=sane_get_select_fd(), status = %s\n", get_error_string(st));
  return st;
}
