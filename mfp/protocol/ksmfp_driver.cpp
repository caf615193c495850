// The operations of KSMFP_Driver: one packet per opcode.
#include "protocol/ksmfp_driver.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/ksmfp_codes.h"
#include "base/ksmfp_error.h"
#include "os/debug.h"
#include "usb/usb_io_file.h"

namespace {

// Eight separate characters, not a string literal, so there is no terminator and sizeof gives
// exactly the eight bytes SetCommand copies.
constexpr char kIdCode[8] = {'#', 'V', 'A', 'Z', 'U', '1', '2', '3'};

// An unseeded std::mt19937 starts from a fixed default, so each driver object would otherwise
// produce the same run of check codes.
std::uint32_t seedFromDevice() {
    std::random_device rd;
    return rd();
}

}  // namespace

// The connection is borrowed: the defaulted destructor does not close or delete it, so it has to
// outlive the driver.
KSMFP_Driver::KSMFP_Driver(USBIOFile* io) : m_pUSBIOFile(io), m_checkCodes(seedFromDevice()) {}

// Clears from byte 16 on and leaves the first 16 bytes to the assignments below; exchange() and
// ReadImage() therefore pass a zero-initialised command. Each call draws a new check code, so
// preparing the same command twice gives two different blocks.
void KSMFP_Driver::SetCommand(KSMFP_Command* cmd, std::uint16_t opcode, std::uint16_t cls, std::uint64_t dataSize) {
    std::memset(reinterpret_cast<std::uint8_t*>(cmd) + 16, 0, sizeof *cmd - 16);
    std::memcpy(cmd->IDCode, kIdCode, sizeof kIdCode);
    cmd->DataSize = dataSize;
    cmd->CheckCode = static_cast<std::uint32_t>(m_checkCodes());
    cmd->OPCode = opcode;
    cmd->Class = cls;
    cmd->ReTryCount = 0;
}

// Lays the values out low byte first whatever the host's byte order: code 0x12345678 becomes 78 56
// 34 12 in bytes 4 to 7, and the size fills bytes 8 to 15. The rest stays zero.
// lastWarningStatusCode() reads the same four code bytes back.
void KSMFP_Driver::setWarningStatus(std::uint32_t code, std::uint64_t dataSize) {
    std::memset(m_lastWarning, 0, sizeof m_lastWarning);
    std::memcpy(m_lastWarning, "VAZU", 4);
    for (int i = 0; i < 4; ++i) m_lastWarning[4 + i] = static_cast<std::uint8_t>(code >> (8 * i));
    for (int i = 0; i < 8; ++i) m_lastWarning[8 + i] = static_cast<std::uint8_t>(dataSize >> (8 * i));
}

void KSMFP_Driver::resetLastWarningStatus() { std::memset(m_lastWarning, 0, sizeof m_lastWarning); }

// Each byte is widened to 32 bits before its shift, so a top byte of 0x80 or more does not run
// into the sign bit of an int. After a reset the result is 0, which stands for no warning.
std::uint32_t KSMFP_Driver::lastWarningStatusCode() const {
    return std::uint32_t(m_lastWarning[4]) | std::uint32_t(m_lastWarning[5]) << 8 |
           std::uint32_t(m_lastWarning[6]) << 16 | std::uint32_t(m_lastWarning[7]) << 24;
}

// The old value is handed out before the new one is stored, so a caller can switch locking off for
// a run of exchanges and put it back afterwards. A null `old` skips that.
void KSMFP_Driver::SwitchAutoLockUnLock(bool on, bool* old) {
    if (old) *old = m_bAutoLock;
    m_bAutoLock = on;
}

// DataSize goes in as the full request and comes back as the part that was not moved, so 0 means
// everything went. A failure leaves OutCommand() as an exception and no count is returned.
std::uint64_t KSMFP_Driver::exchange(std::uint16_t opcode, std::uint16_t cls, std::uint64_t size,
                                      std::uint8_t* data) {
    KSMFP_Command cmd {};
    SetCommand(&cmd, opcode, cls, size);
    OutCommand(&cmd, data);
    return cmd.DataSize;
}

void KSMFP_Driver::exchangeOut(std::uint16_t opcode, std::uint16_t cls, std::uint64_t size, const void* data) {
    // Host-to-device data are only read by the exchange.
    exchange(opcode, cls, size, static_cast<std::uint8_t*>(const_cast<void*>(data)));
}

void KSMFP_Driver::SendGeneralCommand(std::uint16_t opcode, std::uint16_t cls, std::uint64_t size,
                                      std::uint8_t* data) {
    KSMFP_LOG("      void KSMFP_Driver::SendGeneralCommand");
    exchange(opcode, cls, size, data);
}

void KSMFP_Driver::TestUint() { exchange(0x00, 0, 0, nullptr); }
void KSMFP_Driver::ResetDevice() { exchange(0x10, 0, 0, nullptr); }
void KSMFP_Driver::ReserveUint() { exchange(0x16, 0, 0, nullptr); }

// The counter moves on before the exchange, so it has advanced even when the exchange throws.
// ReadImage() hands it to the raw dump along with the name, which tells pages of equal size apart.
void KSMFP_Driver::ReleaseUnit() {
    ++m_dwPageCounter;
    exchange(0x17, 0, 0, nullptr);
}

// Starts the page count of a new scanning session at 0.
void KSMFP_Driver::SwitchToPCScanningMode() {
    m_dwPageCounter = 0;
    exchange(0x18, 0, 0, nullptr);
}

void KSMFP_Driver::ReleasePCScanningMode() { exchange(0x19, 0, 0, nullptr); }
void KSMFP_Driver::WithdrawAllPaperInADF() { exchange(0x1A, 0, 0, nullptr); }

// The name comes from the size stored by the last SendScanWindow(), so the window has to be sent
// first; a width of 2480 and a length of 3508 give "Raw2480x3508".
void KSMFP_Driver::Scan(std::uint16_t side) {
    std::snprintf(m_szRawDumpName, sizeof m_szRawDumpName, "Raw%dx%d", static_cast<int>(m_dwWidth),
                  static_cast<int>(m_dwLength));
    exchange(0x1B, side, 0, nullptr);
}

// The structure goes out as it lies in memory, so its field order and packing are the wire format.
void KSMFP_Driver::SendScanWindow(const KSMFP_ScanWindow* window) {
    m_dwWidth = window->Width;
    m_dwLength = window->Length;
    exchangeOut(0x24, 0, sizeof *window, window);
}

// Splits each entry low byte first, so 0x1234 is sent as 34 12 on any host. The channel travels in
// the command's Class field, not in the data.
void KSMFP_Driver::SendGammaTable(std::uint16_t channel, const std::uint16_t table[256]) {
    std::uint8_t bytes[512];
    for (int i = 0; i < 256; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(table[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(table[i] >> 8);
    }
    exchange(0x25, channel, sizeof bytes, bytes);
}

// The value itself is carried in the Class field; no data buffer is passed.
void KSMFP_Driver::SendLightControl(std::uint8_t on) { exchange(0x26, on, 1, nullptr); }
void KSMFP_Driver::SendRawParameter(const KSMFP_RawParameter* param) { exchangeOut(0x27, 0, sizeof *param, param); }
void KSMFP_Driver::MFPSendFlashRAMparam(const KSMFP_FlashRAMOpParam* param) {
    exchangeOut(0x29, 0, sizeof *param, param);
}
void KSMFP_Driver::SendFinish() { exchange(0x2A, 0, 0, nullptr); }
void KSMFP_Driver::EnableScanFunction() { exchange(0x2C, 0, 0, nullptr); }
void KSMFP_Driver::SendTuneScanLength(const KS_TuneScanSet* set) { exchangeOut(0x2D, 0, sizeof *set, set); }
void KSMFP_Driver::ReserveMFP() { exchange(0x30, 0, 0, nullptr); }
void KSMFP_Driver::ReleaseMFP() { exchange(0x31, 0, 0, nullptr); }

// Data that begin with "ECHO" in any letter case go out as class 1 and are cut to those four
// bytes: "echo hello" sends 4 bytes, not 10. The null and size tests come first so that the
// comparison stays inside the caller's buffer.
void KSMFP_Driver::MFPSendApp(const std::uint8_t* data, std::uint32_t size) {
    bool echo = data && size >= 4 && strncasecmp(reinterpret_cast<const char*>(data), "ECHO", 4) == 0;
    exchangeOut(0x40, echo ? 1 : 0, echo ? 4 : size, data);
}

// Low byte first: 0x01020304 is sent as 04 03 02 01.
void KSMFP_Driver::MFPBackupFinish(std::uint32_t value) {
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    exchange(0x44, 0, sizeof bytes, bytes);
}

// As in the other one-byte setters below, the value is widened into the Class field and the buffer
// is null.
void KSMFP_Driver::SendLockStatus(std::uint8_t value) {
    KSMFP_LOG("      void KSMFP_Driver::SendLockStatus(BYTE bLockStatus<0x%x>)", value);
    exchange(0x4B, value, 1, nullptr);
}

void KSMFP_Driver::SendCopyControl(std::uint8_t value) {
    KSMFP_LOG("      void KSMFP_Driver::SendCopyControl(BYTE bCopyControl<0x%x>)", value);
    exchange(0x4C, value, 1, nullptr);
}

void KSMFP_Driver::CopyModeChange(std::uint8_t value) {
    KSMFP_LOG("      void KSMFP_Driver::CopyModeChange(BYTE bCopyMode<0x%x>)", value);
    exchange(0x4D, value, 1, nullptr);
}

void KSMFP_Driver::SendMFPBinding(std::uint8_t value) {
    KSMFP_LOG("      void KSMFP_Driver::SendMFPBinding(BYTE bBindingCommand<0x%x>)", value);
    exchange(0x4E, value, 1, nullptr);
}

void KSMFP_Driver::SendNVMData(const std::uint8_t* data, std::uint64_t size) { exchangeOut(0x50, 0, size, data); }
void KSMFP_Driver::MFPWriteFlashRAMData(const std::uint8_t* data, std::uint32_t size) {
    exchangeOut(0x51, 0, size, data);
}

void KSMFP_Driver::SendMFPPowerOFF(std::uint8_t type) {
    KSMFP_LOG("      void KSMFP_Driver::SendMFPPowerOFF(BYTE bType<0x%x>)", type);
    exchange(0x53, type, 1, nullptr);
}

// Without a connection the answer is 0, the same as before the first read.
std::uint32_t KSMFP_Driver::largestReadGrant() const {
    return m_pUSBIOFile ? m_pUSBIOFile->largestReadGrant() : 0;
}

// The cancel flag is looked at once, before the command is built, so a cancelled call sends
// nothing; a flag set later takes effect at the next call. The command is built here instead of
// through exchange() because its DataSize is still needed after a caught failure.
std::uint64_t KSMFP_Driver::ReadImage(std::uint8_t* data, std::uint64_t size) {
    if (m_pReadCancel && m_pReadCancel->load() != 0)
        KSMFP_THROW(ksmfp::kReadAbort, "at KSMFP_Driver::ReadImage()\ncancelled");
    // Forgets the code of the previous read, so failureAfterPageEnd() speaks for this one.
    m_dwFailureAfterPageEnd = ksmfp::kSuccess;
    KSMFP_Command cmd {};
    SetCommand(&cmd, 0x1000, 0, size);
    try {
        OutCommand(&cmd, data);
    } catch (const KSMFP_Error& e) {
        // The device had sent the page's last bytes and confirmed its end
        // when the exchange failed (it went away while the rest of the
        // request was asked for again): the page is whole.
        if (!m_bPageEndArrived) throw;
        m_dwFailureAfterPageEnd = e.getErrorStatusCode();
        KSMFP_LOG("      failure %u after the end of the page: the page is whole", m_dwFailureAfterPageEnd);
    }
    // DataSize now holds what did not come: a request of 65536 with 25536 left over moved 40000
    // bytes.
    std::uint64_t moved = size - cmd.DataSize;
    // Only what arrived is image data; the rest of the buffer is not.
    ksmfp::Debug::SaveRawDataFile(data, moved, m_szRawDumpName, m_dwPageCounter);
    return moved;
}

void KSMFP_Driver::ReadDeviceInformation(std::uint8_t* data, std::uint16_t cls, std::uint64_t size) {
    exchange(0x1001, cls, size, data);
}

void KSMFP_Driver::ReadDeviceCapability(std::uint8_t* data, std::uint16_t cls, std::uint64_t size) {
    exchange(0x1002, cls, size, data);
}

// The log line reads the byte back, so `status` must not be null.
void KSMFP_Driver::ReadLightStatus(std::uint8_t* status) {
    exchange(0x1003, 0, 1, status);
    KSMFP_LOG("      *pLightStatus<0x%x>", *status);
}

void KSMFP_Driver::ReadMediaStatus(KSMFP_MediaStatus* status) {
    exchange(0x1004, 0, sizeof *status, reinterpret_cast<std::uint8_t*>(status));
}

void KSMFP_Driver::ReadRawFormat(KSMFP_RawFormat* format) {
    exchange(0x1005, 0, sizeof *format, reinterpret_cast<std::uint8_t*>(format));
}

void KSMFP_Driver::ReadRawData(std::uint16_t channel, std::uint8_t* data, std::uint64_t size) {
    exchange(0x1006, channel, size, data);
}

// The four bytes are joined low byte first, and *count is written only after the exchange has
// returned, so a failure leaves it as it was.
void KSMFP_Driver::MFPReadFlashRAMCount(std::uint32_t* count) {
    std::uint8_t bytes[4] = {0};
    exchange(0x1007, 0, sizeof bytes, bytes);
    *count = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
             std::uint32_t(bytes[3]) << 24;
}

// Shares its opcode with the count query and is told apart by class 1. The product is taken in 64
// bits so that a large count cannot wrap; `entries` needs room for `count` elements.
void KSMFP_Driver::MFPReadFlashRAMInfoArray(KSMFP_FlashRAMInformation* entries, std::uint32_t count) {
    exchange(0x1007, 1, std::uint64_t(sizeof *entries) * count, reinterpret_cast<std::uint8_t*>(entries));
}

void KSMFP_Driver::MFPReadPanelInfo(KSMFP_PanelInfo* info) {
    exchange(0x1040, 0, sizeof *info, reinterpret_cast<std::uint8_t*>(info));
}

void KSMFP_Driver::MFPBackupToPC(std::uint8_t* data, std::uint64_t size, std::uint16_t cls) {
    exchange(0x1044, cls, size, data);
}

// The casts shorten the pointer and the size for the log text only; the exchange gets the full
// size.
void KSMFP_Driver::ReadMFPSetting(std::uint8_t* data, std::uint16_t type, std::uint64_t size) {
    KSMFP_LOG("      void KSMFP_Driver::ReadMFPSetting(BYTE *pReadCopySetting<0x%x>,WORD wInformationType<0x%x>,"
              "QWORD qwDataSize<%u>)",
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(data)), type, static_cast<unsigned>(size));
    exchange(0x1045, type, size, data);
}

void KSMFP_Driver::ReadNVRAM(std::uint8_t* data, std::uint16_t cls, std::uint64_t size) {
    exchange(0x1050, cls, size, data);
}

// The count of unmoved bytes that exchange() returns is dropped here, so a caller does not learn
// of a short read from this method.
void KSMFP_Driver::MFPReadFlashRAMData(std::uint8_t* data, std::uint32_t size) { exchange(0x1051, 0, size, data); }
