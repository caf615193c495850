// The automatic document feeder: an input tray of sheets, the sheet in the
// paper path, and the paper faults set for the run.
#ifndef KS_EMU_MFP_FEEDER_H
#define KS_EMU_MFP_FEEDER_H

#include <cstdint>
#include <deque>

#include "mfp_options.h"

namespace emu::mfp {

struct Sheet {
    unsigned number = 0;  // 1-based, in the order the sheets were loaded
    uint32_t length = 0;  // 1/300 inch
    bool multifeed = false;
    bool jamInside = false;
};

class Feeder {
public:
    enum class Pick { Picked, Empty, CoverOpen, Jammed };

    explicit Feeder(const FeederSetup& setup);

    bool paperPresent() const { return !tray_.empty(); }
    size_t sheetsInTray() const { return tray_.size(); }
    // Moves the first sheet into the paper path. A sheet that jams on pick
    // is lost in the feeder, so the next pick takes the sheet after it.
    Pick pick(Sheet& sheet);
    // Empties the tray; returns how many sheets went out.
    unsigned withdrawAll();
    unsigned withdrawn() const { return withdrawn_; }

private:
    std::deque<Sheet> tray_;
    unsigned jamOnPick_;
    bool coverOpen_;
    unsigned withdrawn_ = 0;
};

}  // namespace emu::mfp

#endif
