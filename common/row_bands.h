// Page-sized passes whose rows are independent of each other, run in a few
// bands of rows at once. The threads are started and joined within the
// call, so none outlives it (the libraries holding this may be unloaded
// between pages), and each band writes only its own rows, so the result is
// the same bytes however many bands there are.
#ifndef KS_ROW_BANDS_H
#define KS_ROW_BANDS_H

#include <cstdint>
#include <functional>

// f(first, end) for bands [first, end) that together cover [0, rows) once,
// in order of rows; `bytes` is the size of the data the pass touches. Pages
// below a few megabytes are worth no thread start and stay in one band on
// the caller's thread; bigger ones go in two bands (one where the machine
// has fewer than four hardware threads), the first on the caller's thread.
// Where a thread cannot be started its band runs on the caller's thread.
//
// For tests, KS_ROW_BANDS=n in the environment makes exactly n bands
// (at most one a row, at most 16) whatever the size.
void RunRowBands(uint64_t rows, uint64_t bytes, const std::function<void(uint64_t first, uint64_t end)>& f);

#endif
