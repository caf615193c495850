// The device operations carried to document-scanner firmware as 10-byte
// command blocks with a one-byte status and request sense. The driver
// itself always talks the packet protocol; this variant is kept for
// firmware that speaks block commands.
#ifndef KSMFP_DRIVER_BY_DOC_SCANNER_H
#define KSMFP_DRIVER_BY_DOC_SCANNER_H

#include <array>
#include <cstdint>
#include <vector>

#include "protocol/doc_scanner_calibration.h"
#include "protocol/ksmfp_driver.h"
#include "protocol/sense_translation.h"

// Recasts the driver's operations as 10-byte command blocks: SetReadCmd and SetSendCmd build a
// block, and DoIo carries out one exchange with it. The sense bytes and per-page figures live in
// the object, so the operations of one page share them. Operations with an empty body send nothing
// and return at once, which lets a caller keep the call sequence it uses with the packet driver.
class KSMFP_Driver_byDocScanner : public KSMFP_Driver {
public:
    static constexpr std::size_t kCommandBlockSize = 10;
    static constexpr std::size_t kInquirySize = 128;
    static constexpr std::uint64_t kNvramStreamSize = 389;
    using CommandBlock = std::array<std::uint8_t, kCommandBlockSize>;

    // No inquiry is made here, so right after construction the inquiry bytes and all the counters
    // are still zero.
    explicit KSMFP_Driver_byDocScanner(USBIOFile* io) : KSMFP_Driver(io) {}

    // One exchange; false when the device reported the end of the page.
    bool DoIo(const CommandBlock& cdb, std::uint8_t* data, std::uint32_t readLength, std::uint32_t writeLength);
    // Static, like SetSendCmd, so a block can be built without reading or changing any driver
    // state; only DoIo needs the device.
    static CommandBlock SetReadCmd(std::uint8_t dataType, std::uint16_t qualifier, std::uint32_t length);
    static CommandBlock SetSendCmd(std::uint8_t dataType, std::uint16_t qualifier, std::uint32_t length);

    void SendGeneralCommand(std::uint16_t opcode, std::uint16_t cls, std::uint64_t size, std::uint8_t* data) override;
    void ResetDevice() override {}
    void ReserveMFP() override {}
    void ReleaseMFP() override {}
    void SendFinish() override {}
    // No command goes out; the switch only restarts the page count, so pageCounter() counts from
    // the latest switch.
    void SwitchToPCScanningMode() override { m_dwPageCounter = 0; }
    void ReleasePCScanningMode() override {}
    void TestUint() override;
    void ReserveUint() override;
    void ReleaseUnit() override;
    void WithdrawAllPaperInADF() override;
    void Scan(std::uint16_t side) override;
    void SendScanWindow(const KSMFP_ScanWindow* window) override;
    void SendGammaTable(std::uint16_t channel, const std::uint16_t table[256]) override;
    void SendLightControl(std::uint8_t on) override;
    void SendNVMData(const std::uint8_t*, std::uint64_t) override {}
    std::uint64_t ReadImage(std::uint8_t* data, std::uint64_t size) override;
    void ReadDeviceInformation(std::uint8_t* data, std::uint16_t cls, std::uint64_t size) override;
    void ReadDeviceCapability(std::uint8_t* data, std::uint16_t cls, std::uint64_t size) override;
    void ReadLightStatus(std::uint8_t* status) override;
    void ReadMediaStatus(KSMFP_MediaStatus* status) override;
    void ReadNVRAM(std::uint8_t* data, std::uint16_t cls, std::uint64_t size) override;
    // Answers 1 without an exchange, so a caller that sizes its array from the count provides room
    // for one entry.
    void MFPReadFlashRAMCount(std::uint32_t* count) override { *count = 1; }
    void MFPReadFlashRAMInfoArray(KSMFP_FlashRAMInformation* entries, std::uint32_t count) override;
    void MFPSendFlashRAMparam(const KSMFP_FlashRAMOpParam*) override {}
    void MFPReadFlashRAMData(std::uint8_t*, std::uint32_t) override {}
    void MFPWriteFlashRAMData(const std::uint8_t* data, std::uint32_t size) override;

    // Points into the driver object: the 128 bytes must not be freed and are valid only as long as
    // the driver lives.
    const std::uint8_t* inquiry() const { return m_inquiry.data(); }
    std::uint32_t residue() const { return m_dwResidue; }
    std::uint64_t bytesPerLine() const { return m_dwBytesPerLine; }
    std::uint32_t pageCounter() const { return m_dwPageCounter; }
    // Also points into the object; an empty string until a name is written to it.
    const char* rawDumpName() const { return m_szRawDumpName; }

private:
    void runInquiry();
    std::vector<std::uint8_t> deviceInformationStream() const;
    std::vector<std::uint8_t> nvramStream(const std::uint8_t record[128]) const;
    bool requestSense();
    void calibrate();
    std::vector<std::uint8_t> readCalibrationLines(std::uint8_t dataType, const ksmfp::CalibrationFormat& f);

    std::array<std::uint8_t, kInquirySize> m_inquiry {};
    // Sized to what TranslateSenseData takes. While it is all zeros it translates to 0, because a
    // response code of 0 is neither 0x70 nor 0x7F.
    std::uint8_t m_sense[ksmfp::kSenseSize] = {0};
    std::uint32_t m_dwResidue = 0;
    std::uint64_t m_dwBytesPerLine = 0;
    std::uint8_t m_bCalibration = 1;
    char m_szRawDumpName[256] = {0};
    std::uint32_t m_dwPageCounter = 0;
    std::uint32_t m_dwWidth = 0;
    std::uint32_t m_dwLength = 0;
    std::uint16_t m_wImageMode = 0;
};

#endif
