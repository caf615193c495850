// The automatic document feeder: an input tray of sheets, the sheet in the
// paper path, and the paper faults set for the run.
#ifndef KS_EMU_MFP_FEEDER_H
#define KS_EMU_MFP_FEEDER_H

#include <cstdint>
#include <deque>
#include <string>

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
    // The feeder hands back the paper it holds: the sheets in the tray are
    // not fed, they stay for the next job.
    void withdraw();
    unsigned picked() const { return picked_; }
    unsigned withdrawals() const { return withdrawals_; }

private:
    // Rewrites the report file, when there is one, with the counts.
    void report() const;

    std::deque<Sheet> tray_;
    unsigned jamOnPick_;
    bool coverOpen_;
    std::string reportPath_;
    unsigned picked_ = 0;
    unsigned withdrawals_ = 0;
};

}  // namespace emu::mfp

#endif
