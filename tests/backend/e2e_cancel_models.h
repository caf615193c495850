// The two models the cancel tests drive through backend_cancel_probe, with
// the options of a small grey feeder page each: a ZOD50 and a KG20 whose
// sheets are an inch long, `sheets` of them in the feeder.
#ifndef KS_TESTS_E2E_CANCEL_MODELS_H
#define KS_TESTS_E2E_CANCEL_MODELS_H

#include <string>
#include <vector>

struct CancelModel {
  const char* name;
  std::string device;
  std::vector<std::string> options;
};

inline std::vector<CancelModel> CancelModels(int sheets) {
  const std::string n = std::to_string(sheets);
  return {
      {"ZOD50", "ZOD50,sheets=" + n, {"source=ADF Front", "mode=Gray", "resolution=100", "br-x=100", "br-y=120"}},
      {"KG20", "KG20,sheets=" + n + ",sheet_length=300", {"source=ADF Front", "mode=Gray", "resolution=300",
                                                          "br-x=50", "br-y=50.8"}},
  };
}

#endif
