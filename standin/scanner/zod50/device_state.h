// Inside of the emulated ZOD50: the exchange in progress, the job and sheet
// state, stored settings and the handlers of each command. ScannerDevice
// serialises access; this class assumes one caller at a time.
#ifndef KS_SIM_DEVICE_STATE_H
#define KS_SIM_DEVICE_STATE_H

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zod50/inquiry_profile.h"
#include "pages/jpeg_page_encoder.h"
#include "zod50/nvm_record.h"
#include "pages/page_source.h"
#include "pages/pixel_formatter.h"
#include "zod50/scan_window.h"
#include "zod50/scanner_device.h"
#include "zod50/sense_data.h"
#include "pages/sheet_transfer.h"

namespace emu::zod {

// What the data-in phase hands out: a prefix built by the handler, then a
// slice of page data, then zeros up to the requested length.
struct Reply {
    std::vector<uint8_t> prefix;
    const uint8_t* slice = nullptr;
    size_t sliceLength = 0;
};

class DeviceState {
public:
    explicit DeviceState(const Zod50Options& options);

    ExchangeStart command(const uint8_t* block, size_t len);
    size_t dataIn(uint8_t* buf, size_t len);
    size_t dataOut(const uint8_t* data, size_t len);
    std::array<uint8_t, 3> status();
    void sessionStarted();

    bool open_ = false;
    DataPhase phase_ = DataPhase::None;
    uint64_t length_ = 0, moved_ = 0;

    // Outside events and inspection.
    void pressButton(uint8_t button, uint8_t function);
    bool takeInterruptReport(uint8_t report[8]);
    std::array<uint8_t, 20> takeButtonBlock();
    bool countTransfer();
    void noteViolation(const std::string& text) { violation(text); }
    bool disconnected_ = false;

    Zod50Options options_;
    InquiryProfile profile_;
    NvmRecord nvm_;
    std::shared_ptr<ProtocolTrace> trace_;
    std::vector<std::string> violations_;
    std::vector<uint16_t> gains_;
    std::map<uint16_t, std::vector<uint8_t>> stored_;
    unsigned sheetsLeft_ = 0;

private:
    // Framing.
    void violation(const std::string& text);
    void fail(uint8_t senseKey, uint16_t ascq) { pending_ = Sense::condition(senseKey, ascq); }
    void reject(uint16_t ascq, const std::string& why);
    std::vector<uint8_t> typedReply(size_t length) const;
    void runCommand();

    // Commands (device_state.cpp).
    void inquiry();
    void requestSense();
    void setWindow();
    void reserveUnit();
    void releaseUnit();
    void releaseUnitAction(uint8_t link);
    void mediaCheck();
    // READ and SEND by data type (device_reads.cpp, device_sends.cpp).
    void read();
    void send();
    bool checkLength(uint64_t expected);
    void readCalibrationSamples(bool colour);
    void readNvmTag(int tag);
    void sendNvmTag(int tag);
    void sendGamma();
    void sendGains();
    void sendReset();
    void readImprinter(uint16_t type);
    // Sheets and image data (device_image.cpp).
    void feedSheet();
    // Continuous scanning: the READ after a finished sheet feeds the next.
    void feedNextSheetOnRead();
    void readImage();
    std::unique_ptr<SheetTransfer> duplexSheet(unsigned number, size_t minSideBytes, size_t headSideBytes = 0);
    void streamIntoNextSheet(const ReadSlice& end);
    void finishSheet(bool counted);
    SideStream renderSide(unsigned sheet, int side, bool flatbed);
    SideStream encodeSide(std::vector<uint8_t>&& rgb, uint32_t lines);
    uint8_t duplexMode() const;
    void readBackground();
    Sense fileEndSense(const ReadSlice& slice) const;
    Sense pageEndSense(const ReadSlice& slice) const;
    bool hostReadsOnAfterSide(const ScanWindow& w) const;

    std::unique_ptr<PageSource> pages_;
    std::array<uint8_t, 12> block_{};
    uint16_t ctrlId_ = 0;
    std::optional<uint16_t> learnedCtrlId_;
    bool ctrlIdWrong_ = false;
    Reply reply_;
    std::vector<uint8_t> out_;
    bool outOverflow_ = false;
    Sense pending_;  // condition of the exchange in progress
    Sense held_;     // condition REQUEST SENSE reports
    uint8_t statusByte_ = 0;

    // Job.
    bool jobReserved_ = false;
    bool readBack_ = false;
    std::optional<ScanWindow> window_;
    bool continuous_ = false;  // window byte 62 bit 0: the feeder runs on
    GammaTables gamma_;
    QuantTables quant_ = QuantTables::deviceDefault();
    std::unique_ptr<SheetTransfer> sheet_;
    std::unique_ptr<SheetTransfer> ahead_;  // the next sheet, already begun
    unsigned aheadSheet_ = 0;
    unsigned sheetNumber_ = 0;  // sheets fed in this run
    unsigned jobSheets_ = 0;    // sheets fed since the job's reserve
    bool jobSheetsDone() const;
    bool sheetJammed_ = false;
    bool sheetTooLong_ = false;  // the fed sheet is longer than the feeder may take
    bool releaseMultifeedReported_ = false;  // the multi-feed sheet's release answered it
    bool sheetFirstRead_ = false;
    bool skewAtRelease_ = false;  // the skewed sheet's first read held its whole side: its release reports it
    unsigned lampChecksLeft_ = 0;
    unsigned lampOffChecksLeft_ = 0;
    unsigned busyReservesLeft_ = 0;
    unsigned failSendSeen_ = 0;  // SENDs of the failing data type so far
    bool sendFails(uint16_t type);
    Sense lastPage_;
    uint64_t transfers_ = 0;

    // Calibration, buttons, host image, panel.
    unsigned calibrationPassesLeft_ = 0;
    unsigned calibrationBusyPolls_ = 0;
    uint8_t buttonPressed_ = 0, buttonFunction_ = 0;
    std::vector<uint8_t> hostImageInfo_, hostImage_;
};

}  // namespace emu::zod

#endif
