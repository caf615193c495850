// The scanning side of the device: window, gamma tables and tuning set,
// unit reservation with the sheet it picks, the page of each Scan command
// and its end, and the NVRAM counters a page moves.
#ifndef KS_EMU_MFP_SCAN_UNIT_H
#define KS_EMU_MFP_SCAN_UNIT_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "command_handler.h"
#include "feeder.h"
#include "gamma_tables.h"
#include "nvram_store.h"
#include "page_stream.h"
#include "mfp_scan_window.h"
#include "violation_log.h"

namespace emu::mfp {

class ScanUnit {
public:
    ScanUnit(const FeederSetup& setup, NvramStore& nvram, ViolationLog& violations);

    // Each returns the status code of the command (0 success).
    uint32_t setWindow(const uint8_t* data, const TagStream& deviceInformation);
    void setGamma(unsigned channel, const uint8_t* table) { gamma_.set(channel, table); }
    void setTuning(const uint8_t* data);
    uint32_t reserve();
    // `scanClass` 1 asks for single-sheet mode.
    uint32_t scan(uint32_t scanClass);
    CommandReply readImage(uint64_t asked);
    uint32_t release();
    // WithdrawAllPaperInADF: the paper in the feeder's path goes out
    // unscanned; the tray keeps its sheets.
    void withdrawAll();
    // Aborts the page and the reservation (reset, leaving PC mode).
    void abort();

    uint8_t mediaStatus() const { return feeder_.paperPresent() ? 0x01 : 0x00; }
    const std::optional<ScanWindow>& window() const { return window_; }
    const Feeder& feeder() const { return feeder_; }
    const GammaTables& gamma() const { return gamma_; }
    const std::array<uint16_t, 4>& tuning() const { return tuning_; }
    bool reserved() const { return reserved_; }
    bool pageActive() const { return page_ != nullptr; }
    // The class of the last Scan command of the run.
    uint32_t lastScanClass() const { return lastScanClass_; }

private:
    uint64_t linesPerSide() const;
    // The sheet in the path jams at this read.
    bool jamsNow(uint64_t asked, uint64_t left) const;
    void countPage();

    Feeder feeder_;
    NvramStore& nvram_;
    ViolationLog& violations_;
    std::optional<ScanWindow> window_;
    GammaTables gamma_;
    std::array<uint16_t, 4> tuning_{};  // head, tail, left, right
    bool reserved_ = false;
    std::optional<Sheet> sheet_;        // in the paper path
    std::unique_ptr<PageStream> page_;
    bool scanned_ = false;              // a Scan ran since the reservation
    bool multifeedPending_ = false;
    bool multifeedReported_ = false;
    unsigned readsOfSheet_ = 0;
    bool jammed_ = false;
    bool flatbedCoverOpen_;
    uint64_t flatbedPageLines_;
    uint32_t sheetWidth_;  // 1/300 inch
    unsigned flatbedPages_ = 0;
    uint32_t lastScanClass_ = 0;
};

}  // namespace emu::mfp

#endif
