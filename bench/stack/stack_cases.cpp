#include "stack_cases.h"

std::vector<OptionSetting> CaseOptions(const StackCase& c)
{
    std::vector<OptionSetting> o = {
        {"source", "ADF Duplex"}, {"mode", "Color"}, {"resolution", std::to_string(c.dpi)}, {"br-x", "210"}, {"br-y", "297"},
    };
    // Every pass the backend can skip: crop and deskew (bad-pixel removal
    // goes with it) and colour matching.
    if (c.libraryOff)
        o.push_back({"autocropdeskew", "no"});
      if (c.descreen)
        o.push_back({"descreen", "yes"});
    if (c.processingOff) {
        o.push_back({"autocropdeskew", "no"});
        o.push_back({"color-match-type", "None"});
    }
    return o;
}
