// KS_ROW_BANDS set for the life of a test, as it was afterwards.
#ifndef KS_TEST_ROW_BANDS_ENV_H
#define KS_TEST_ROW_BANDS_ENV_H

#include <cstdlib>
#include <string>

class ForcedRowBands {
 public:
  // n == 0: no forced count, the automatic one.
  explicit ForcedRowBands(unsigned n) {
    if (const char* v = std::getenv("KS_ROW_BANDS")) had_ = true, old_ = v;
    if (n) {
      setenv("KS_ROW_BANDS", std::to_string(n).c_str(), 1);
    } else {
      unsetenv("KS_ROW_BANDS");
    }
  }
  ~ForcedRowBands() {
    if (had_) {
      setenv("KS_ROW_BANDS", old_.c_str(), 1);
    } else {
      unsetenv("KS_ROW_BANDS");
    }
  }
  ForcedRowBands(const ForcedRowBands&) = delete;
  ForcedRowBands& operator=(const ForcedRowBands&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

#endif
