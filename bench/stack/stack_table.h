// The closing table of the whole-stack benchmark: per case the medians of
// its repetitions and the ratios to its driver-only baseline.
#ifndef KS_BENCH_STACK_STACK_TABLE_H
#define KS_BENCH_STACK_STACK_TABLE_H

#include <ostream>
#include <string>

#include "stack_cases.h"

// The rows of the baselines: raw, device JPEG with the backend's request
// (the JPEG cases' baseline), device JPEG as sent (shown only).
extern const char* const kBaselineRaw;
extern const char* const kBaselineJpeg;
extern const char* const kBaselineJpegAsSent;

// Keeps one repetition's figures under `row`, set against `baseline` (empty
// for a baseline row itself). Rows print in the order first kept.
void KeepFigures(const std::string& row, const CaseFigures& f, const std::string& baseline);
void PrintStackTable(std::ostream& out);
// One line: the images a minute of `row` as a share of those of `against`
// (aim: at least 0.6); nothing when either row has no figures.
void PrintRateRatio(std::ostream& out, const std::string& row, const std::string& against);
// One line: the CPU time an image and the memory (the peak above the
// resident size at the job's start) of `row` as multiples of those of
// `against` (aim: at most 2 each), when `against` is the same page at twice
// the resolution: false (and a line that says so) when its images do not
// hold four times the bytes of those of `row`. True when either row has no
// figures.
bool PrintCostShare(std::ostream& out, const std::string& row, const std::string& against);

#endif
