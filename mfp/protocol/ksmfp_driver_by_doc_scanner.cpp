/*
 * Carries the driver's operations over ten-byte-style command blocks instead of packets, and turns
 * the answers into the forms the packet interface gives. Operations build a block and pass it to
 * DoIo(), which runs command, data and status in that order and fetches sense data when the device
 * reports a check condition. An end of page is not an error there: it leaves a residue that
 * ReadImage() subtracts. SendScanWindow() stores the size and image mode that Scan() and
 * calibrate() use later, so it comes before them. The inquiry bytes kept by runInquiry() feed the
 * device information, the capabilities and the choice of gamma format.
 */
#include "protocol/ksmfp_driver_by_doc_scanner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/ksmfp_codes.h"
#include "base/ksmfp_error.h"
#include "flat_records.h"
#include "os/debug.h"
#include "protocol/doc_scanner_calibration.h"
#include "protocol/doc_scanner_window.h"
#include "usb/usb_io_file.h"

namespace {

// The two status bytes DoIo() can go on from; any other value ends the exchange with an exception.
constexpr std::uint8_t kStatusGood = 0;
constexpr std::uint8_t kStatusCheckCondition = 2;
constexpr std::uint8_t kOpRead = 0x28, kOpSend = 0x2A;
// Goes into bytes 4 and 5 of the read and send blocks as 0A 0D. Gamma tables are the exception:
// they put the channel there.
constexpr std::uint16_t kQualifier = 0x0A0D;
constexpr std::uint8_t kTypeImage = 0x00, kTypeCalibrationFormat = 0x60, kTypeGreyLines = 0x61,
                       kTypeColourLines = 0x62, kTypeDarkLines = 0x66, kTypeNvram = 0x69, kTypeGamma = 0x81,
                       kTypeCalibrationValues = 0x82, kTypeLight = 0xA0;
// The image mode that makes calibrate() have the format answer parsed for colour.
constexpr std::uint16_t kColourMode = 5;

// Grey samples are brought to the target of the channel the window scans:
// red for the red channel, blue for the blue one, green otherwise.
unsigned greyTargetOf(std::uint16_t imageMode) { return imageMode == 1 ? 0 : imageMode == 3 ? 2 : 1; }
constexpr std::uint32_t kInquiryMax = 138;
constexpr std::uint32_t kTextType = 1, kWordArrayType = 103, kWordType = 3, kDwordType = 4;

// Appends the low `bytes` bytes, lowest first: putLE(out, 300, 2) adds 2C 01. Higher bytes of the
// value are dropped without notice.
void putLE(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A record is a 12-byte header of tag, size and type, then the data without padding. On the wire
// the size stands before the type, the reverse of the parameter order.
void addRecord(std::vector<std::uint8_t>& s, std::uint32_t tag, std::uint32_t type, const std::uint8_t* data,
               std::uint32_t size) {
    putLE(s, tag, 4);
    putLE(s, size, 4);
    putLE(s, type, 4);
    s.insert(s.end(), data, data + size);
}

// Four bytes are marked as a double word and any other width as a word, so the callers pass only 2
// or 4.
void addNumber(std::vector<std::uint8_t>& s, std::uint32_t tag, std::uint64_t v, int bytes) {
    std::vector<std::uint8_t> d;
    putLE(d, v, bytes);
    addRecord(s, tag, bytes == 4 ? kDwordType : kWordType, d.data(), static_cast<std::uint32_t>(d.size()));
}

// Takes up to four bytes; a fifth would shift a 32-bit value by 32, which C++ leaves undefined.
std::uint32_t le(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint32_t(p[i]) << (8 * i);
    return v;
}

// Answers of the size queries (Class 1): the length, little-endian, in the caller's bytes.
void writeLength(std::uint8_t* data, std::uint64_t size, std::uint64_t length) {
    // Fills the whole buffer, zeroes after the eighth byte; the i < 8 test also keeps the shift
    // below 64. A length of 389 (0x185) in a four-byte buffer gives 85 01 00 00.
    for (std::uint64_t i = 0; i < size; ++i) data[i] = i < 8 ? static_cast<std::uint8_t>(length >> (8 * i)) : 0;
}

}  // namespace

// Qualifier and length are stored high byte first, and the length has 24 bits: 0x012345 becomes 01
// 23 45 in bytes 6 to 8. Anything above 0xFFFFFF would lose its top byte, so larger requests must
// be refused beforehand, as ReadImage() does.
KSMFP_Driver_byDocScanner::CommandBlock KSMFP_Driver_byDocScanner::SetReadCmd(std::uint8_t dataType,
                                                                             std::uint16_t qualifier,
                                                                             std::uint32_t length) {
    CommandBlock b {};
    b[0] = kOpRead;
    b[2] = dataType;
    b[4] = static_cast<std::uint8_t>(qualifier >> 8);
    b[5] = static_cast<std::uint8_t>(qualifier);
    b[6] = static_cast<std::uint8_t>(length >> 16);
    b[7] = static_cast<std::uint8_t>(length >> 8);
    b[8] = static_cast<std::uint8_t>(length);
    return b;
}

// Same layout as a read; only the operation byte differs, so a change to the field positions
// belongs in SetReadCmd().
KSMFP_Driver_byDocScanner::CommandBlock KSMFP_Driver_byDocScanner::SetSendCmd(std::uint8_t dataType,
                                                                             std::uint16_t qualifier,
                                                                             std::uint32_t length) {
    CommandBlock b = SetReadCmd(dataType, qualifier, length);
    b[0] = kOpSend;
    return b;
}

namespace {

// Holds the connection for one exchange when the layer locks per exchange.
class Hold {
public:
    // If the connection cannot be seized the constructor throws, and since the object never came
    // to life its destructor does not run: control that was not obtained is not released.
    Hold(USBIOFile* io, bool on) : m_io(io), m_on(on) {
        if (m_on && !m_io->SeizeControl())
            KSMFP_THROW(ksmfp::kDriverBusy, "KSMFP_Driver_byDocScanner::DoIo\n!SeizeControl()");
    }
    // Runs on each way out of DoIo(), exceptions included, so a failed exchange does not keep the
    // connection.
    ~Hold() {
        if (m_on) m_io->ReleaseControl();
    }

private:
    USBIOFile* m_io;
    bool m_on;
};

// A read that delivers nothing is reported as an error, so the 0xFF placeholder does not reach the
// caller as a status.
std::uint8_t readStatusByte(USBIOFile* io) {
    std::uint8_t status = 0xFF;
    std::uint32_t got = 0;
    io->ReadFile(&status, 1, &got);
    if (got != 1) KSMFP_THROW(ksmfp::kSystemError, "KSMFP_Driver_byDocScanner::DoIo\nno status");
    return status;
}

}  // namespace

// Talks to the connection directly and not through DoIo(): it runs inside DoIo(), where the
// connection may already be held, and a second check condition would call it again. The buffer is
// cleared first so no sense from an earlier failure remains. A short answer counts as no sense at
// all.
bool KSMFP_Driver_byDocScanner::requestSense() {
    CommandBlock b {};
    b[0] = 0x03;
    b[4] = ksmfp::kSenseSize;
    std::memset(m_sense, 0, sizeof m_sense);
    connection()->WriteFile(b.data(), b.size());
    std::uint32_t got = 0;
    connection()->ReadFile(m_sense, ksmfp::kSenseSize, &got);
    return readStatusByte(connection()) == kStatusGood && got == ksmfp::kSenseSize;
}

// Returns true when the exchange completed, false when the page ended inside it, and throws for
// the rest. A zero length skips its data phase, and `data` may then be null. The hold covers the
// sense request too, so under automatic locking the sense is fetched before control is released.
bool KSMFP_Driver_byDocScanner::DoIo(const CommandBlock& cdb, std::uint8_t* data, std::uint32_t readLength,
                                     std::uint32_t writeLength) {
    Hold hold(connection(), autoLockOn());
    USBIOFile* io = connection();
    io->WriteFile(cdb.data(), cdb.size());
    if (readLength) {
        std::uint32_t got = 0;
        io->ReadFile(data, readLength, &got);
    }
    if (writeLength) io->WriteFile(data, writeLength);
    const std::uint8_t status = readStatusByte(io);
    if (status == kStatusGood) return true;
    // Anything but a check condition, and a check condition whose sense
    // cannot be read, is a failure of the exchange, not a success.
    if (status != kStatusCheckCondition || !requestSense())
        KSMFP_THROW(ksmfp::kSystemError, "KSMFP_Driver_byDocScanner::DoIo");
    const std::uint32_t code = ksmfp::TranslateSenseData(m_sense);
    // Sense that translates to 0 reports no failure, so the exchange counts as completed.
    if (code == 0) return true;
    if (code == ksmfp::kSenseEndOfPage) {
        // The residue is a big-endian number in sense bytes 4 to 7: 00 00 40 00 means 16384 bytes
        // did not come.
        m_dwResidue = std::uint32_t(m_sense[4]) << 24 | std::uint32_t(m_sense[5]) << 16 |
                      std::uint32_t(m_sense[6]) << 8 | m_sense[7];
        // Leaves the same trace a packet exchange would, so lastWarningStatus() works alike for
        // both kinds of device.
        setWarningStatus(ksmfp::kDeviceEndOfPage, m_dwResidue);
        return false;
    }
    KSMFP_THROW(code, "KSMFP_Driver_byDocScanner::DoIo");
}

// Does nothing: no block is sent and the caller's buffer keeps its contents.
void KSMFP_Driver_byDocScanner::SendGeneralCommand(std::uint16_t, std::uint16_t, std::uint64_t, std::uint8_t*) {}

// An all-zero block is the whole command, since its operation code is 0.
void KSMFP_Driver_byDocScanner::TestUint() { DoIo(CommandBlock {}, nullptr, 0, 0); }

void KSMFP_Driver_byDocScanner::ReserveUint() {
    CommandBlock b {};
    b[0] = 0x16;
    DoIo(b, nullptr, 0, 0);
}

// The page counter advances before the exchange and so also when that throws.
void KSMFP_Driver_byDocScanner::ReleaseUnit() {
    CommandBlock b {};
    b[0] = 0x17;
    ++m_dwPageCounter;
    DoIo(b, nullptr, 0, 0);
}

// Uses the operation code of ReleaseUnit(); byte 5 set to 1 tells the two apart. The page counter
// is left alone.
void KSMFP_Driver_byDocScanner::WithdrawAllPaperInADF() {
    CommandBlock b {};
    b[0] = 0x17;
    b[5] = 1;
    DoIo(b, nullptr, 0, 0);
}

// Side 1 is sent as 0x40 and every other value as 0x80. The dump name uses the size from the last
// window.
void KSMFP_Driver_byDocScanner::Scan(std::uint16_t side) {
    CommandBlock b {};
    b[0] = 0x1B;
    b[5] = side == 1 ? 0x40 : 0x80;
    std::snprintf(m_szRawDumpName, sizeof m_szRawDumpName, "Raw%dx%d", static_cast<int>(m_dwWidth),
                  static_cast<int>(m_dwLength));
    DoIo(b, nullptr, 0, 0);
}

// The image mode is stored before the exchange because calibrate() needs it at the end of this
// call. Bytes per line are updated only after the device has taken the window, so a refused one
// leaves the former value.
void KSMFP_Driver_byDocScanner::SendScanWindow(const KSMFP_ScanWindow* window) {
    m_dwWidth = window->Width;
    m_dwLength = window->Length;
    m_wImageMode = window->ImageMode;
    auto block = ksmfp::buildDocScannerWindow(*window);
    CommandBlock b {};
    b[0] = 0x24;
    // The block length fits in this single byte: 84 is below 256.
    b[8] = static_cast<std::uint8_t>(block.size());
    DoIo(b, block.data(), 0, static_cast<std::uint32_t>(block.size()));
    m_dwBytesPerLine = ksmfp::docScannerBytesPerLine(*window);
    if (m_bCalibration) calibrate();
}

// The buffer is sized from the format the device reported, so `f` must have passed
// calibrationFormatProblem() first. The size must also fit the 24-bit length field.
std::vector<std::uint8_t> KSMFP_Driver_byDocScanner::readCalibrationLines(std::uint8_t dataType,
                                                                         const ksmfp::CalibrationFormat& f) {
    std::vector<std::uint8_t> lines(f.linesSize(), 0);
    const auto size = static_cast<std::uint32_t>(lines.size());
    DoIo(SetReadCmd(dataType, kQualifier, size), lines.data(), size, 0);
    return lines;
}

// Asks the device what calibration it wants, reads the dark and white lines, averages each to
// column values and sends back the resulting block. A failure in any exchange leaves as an
// exception before the values are sent.
void KSMFP_Driver_byDocScanner::calibrate() {
    std::uint8_t format[ksmfp::kCalibrationFormatSize] = {0};
    DoIo(SetReadCmd(kTypeCalibrationFormat, kQualifier, sizeof format), format, sizeof format, 0);
    const ksmfp::CalibrationFormat f = ksmfp::parseCalibrationFormat(format, m_wImageMode == kColourMode);
    // The device can decline, and then no lines are read and nothing is sent.
    if (!f.requested) return;
    // Checked before the reported numbers are used to size buffers and requests.
    if (const char* problem = ksmfp::calibrationFormatProblem(f))
        KSMFP_THROW(ksmfp::kSystemError, (std::string("KSMFP_Driver_byDocScanner::calibrate\n") + problem).c_str());
    // Stays empty when the device has no dark lines, and is passed on that way to
    // buildCalibrationBlock().
    std::vector<std::uint32_t> dark;
    if (f.darkLines) dark = ksmfp::calibrationColumnMeans(readCalibrationLines(kTypeDarkLines, f), f);
    const std::vector<std::uint32_t> white =
        ksmfp::calibrationColumnMeans(readCalibrationLines(f.colour ? kTypeColourLines : kTypeGreyLines, f), f);
    std::vector<std::uint8_t> block = ksmfp::buildCalibrationBlock(white, dark, f, greyTargetOf(m_wImageMode));
    const auto size = static_cast<std::uint32_t>(block.size());
    DoIo(SetSendCmd(kTypeCalibrationValues, kQualifier, size), block.data(), 0, size);
}

// Inquiry byte 92 picks the form: 0x80 or 0x81 means 256 single bytes, anything else 256 words. It
// comes from the last runInquiry(), so the inquiry has to precede this call.
void KSMFP_Driver_byDocScanner::SendGammaTable(std::uint16_t channel, const std::uint16_t table[256]) {
    std::uint8_t bytes[512];
    const bool byteTable = m_inquiry[92] == 0x80 || m_inquiry[92] == 0x81;
    for (int i = 0; i < 256; ++i) {
        if (byteTable) {
            // Keeps the low byte only, so entries for such a device must lie within 0 to 255.
            bytes[i] = static_cast<std::uint8_t>(table[i]);
        } else {
            // High byte first, the reverse of the packet variant: 0x1234 goes out as 12 34.
            bytes[2 * i] = static_cast<std::uint8_t>(table[i] >> 8);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(table[i]);
        }
    }
    const std::uint32_t n = byteTable ? 256 : 512;
    // Channels count from 1 here and from 0 in the block, so channel 1 becomes qualifier 0; a
    // channel of 0 would wrap to 0xFFFF.
    DoIo(SetSendCmd(kTypeGamma, static_cast<std::uint16_t>(channel - 1), n), bytes, 0, n);
}

void KSMFP_Driver_byDocScanner::SendLightControl(std::uint8_t on) {
    DoIo(SetSendCmd(kTypeLight, kQualifier, 1), &on, 0, 1);
}

// The limit is the largest value the block's 24-bit length can hold. When the page ends early, a
// request of 65536 with a residue of 16384 returns 49152. The residue is capped at the request, so
// the subtraction cannot wrap below zero.
std::uint64_t KSMFP_Driver_byDocScanner::ReadImage(std::uint8_t* data, std::uint64_t size) {
    if (size > 0xFFFFFF) KSMFP_THROW(ksmfp::kUnknownError, "KSMFP_Driver_byDocScanner::ReadImage\nsize");
    m_dwResidue = 0;
    bool whole = DoIo(SetReadCmd(kTypeImage, kQualifier, static_cast<std::uint32_t>(size)), data,
                      static_cast<std::uint32_t>(size), 0);
    // The residue says how much of the request did not come.
    std::uint64_t moved = whole ? size : size - std::min<std::uint64_t>(m_dwResidue, size);
    ksmfp::Debug::SaveRawDataFile(data, moved, m_szRawDumpName, m_dwPageCounter);
    return moved;
}

// Asks twice: the first five bytes tell how much follows, the second request fetches it all. A
// byte 4 of 123 gives 5 + 123 = 128 bytes, while 200 would give 205 and is cut to 138, the size of
// the local buffer.
void KSMFP_Driver_byDocScanner::runInquiry() {
    std::uint8_t answer[kInquiryMax] = {0};
    CommandBlock b {};
    b[0] = 0x12;
    b[4] = 5;
    DoIo(b, answer, 5, 0);
    const std::uint32_t length = std::min<std::uint32_t>(5u + answer[4], kInquiryMax);
    b[4] = static_cast<std::uint8_t>(length);
    DoIo(b, answer, length, 0);
    // The stored copy holds what fits; the longest answer is ten bytes more.
    std::memcpy(m_inquiry.data(), answer, std::min<std::size_t>(length, m_inquiry.size()));
}

// Builds seven records from inquiry text and fixed values; tag 6 is not used. The length does not
// depend on the device: 7 headers of 12 bytes plus 57 bytes of data make 141.
std::vector<std::uint8_t> KSMFP_Driver_byDocScanner::deviceInformationStream() const {
    std::vector<std::uint8_t> s;
    addRecord(s, 1, kTextType, m_inquiry.data() + 8, 8);
    addRecord(s, 2, kTextType, m_inquiry.data() + 16, 16);
    addRecord(s, 3, kTextType, reinterpret_cast<const std::uint8_t*>("REZazedu"), 8);
    addRecord(s, 4, kTextType, reinterpret_cast<const std::uint8_t*>("VADezirid"), 9);
    addRecord(s, 5, kTextType, m_inquiry.data() + 32, 4);
    std::vector<std::uint8_t> res;
    // Three 16-bit values, six bytes in all, sent under both tag 7 and tag 8.
    for (std::uint64_t r : {150, 300, 600}) putLE(res, r, 2);
    addRecord(s, 7, kWordArrayType, res.data(), static_cast<std::uint32_t>(res.size()));
    addRecord(s, 8, kWordArrayType, res.data(), static_cast<std::uint32_t>(res.size()));
    return s;
}

// Class 1 asks for the length alone. Other classes get the stream cut to `size`, and bytes of the
// buffer beyond the stream are left untouched.
void KSMFP_Driver_byDocScanner::ReadDeviceInformation(std::uint8_t* data, std::uint16_t cls, std::uint64_t size) {
    runInquiry();
    std::vector<std::uint8_t> s = deviceInformationStream();
    if (cls == 1) {
        writeLength(data, size, s.size());
        return;
    }
    std::memcpy(data, s.data(), std::min<std::uint64_t>(size, s.size()));
}

// The size query is answered without asking the device, because the capability data are two bytes
// long.
void KSMFP_Driver_byDocScanner::ReadDeviceCapability(std::uint8_t* data, std::uint16_t cls, std::uint64_t size) {
    if (cls == 1) {
        if (size) data[0] = 2;
        return;
    }
    if (size < 2)
        KSMFP_THROW(ksmfp::kDeviceOk, "at KSMFP_Driver_byDocScanner::ReadDeviceCapability(qwDataSize < 2)");
    runInquiry();
    // The two capability bytes are the inquiry's vendor-specific bytes 96 and 97.
    data[0] = m_inquiry[96];
    data[1] = m_inquiry[97];
}

void KSMFP_Driver_byDocScanner::ReadLightStatus(std::uint8_t* status) {
    DoIo(SetReadCmd(kTypeLight, kQualifier, 1), status, 1, 0);
}

// The device supplies one byte, ADFStatus; clearing first makes the other fields zero instead of
// leftovers.
void KSMFP_Driver_byDocScanner::ReadMediaStatus(KSMFP_MediaStatus* status) {
    std::memset(status, 0, sizeof *status);
    CommandBlock b {};
    b[0] = 0x08;
    b[4] = 1;
    DoIo(b, &status->ADFStatus, 1, 0);
}

// Rewrites the fixed record as 23 tagged records numbered 0x10001 to 0x10017. Tags are handed out
// by position, so inserting or moving an entry renumbers those after it.
std::vector<std::uint8_t> KSMFP_Driver_byDocScanner::nvramStream(const std::uint8_t rec[128]) const {
    // The device keeps its NVRAM as the flat interface's 128-byte record.
    std::vector<std::uint8_t> s;
    // One byte longer than the field copied into it, so the text ends in a zero even when all 24
    // characters are used.
    std::uint8_t sn[25] = {0};
    std::memcpy(sn, rec + offsetof(NVMDATA, SN), 24);
    addRecord(s, 0x10001, kTextType, sn, sizeof sn);
    addRecord(s, 0x10002, kTextType, rec + offsetof(NVMDATA, FormalName), 16);
    addRecord(s, 0x10003, kTextType, rec + offsetof(NVMDATA, IdentifyInfo), 16);
    const std::size_t counters[7] = {offsetof(NVMDATA, FlatbedScanCount), offsetof(NVMDATA, ADFSingleModeScanCount),
                                     offsetof(NVMDATA, ADFDuplexModeScanCount), offsetof(NVMDATA, PadScanCount),
                                     offsetof(NVMDATA, RollerCount), offsetof(NVMDATA, MultifeedCount),
                                     offsetof(NVMDATA, JamCount)};
    std::uint32_t tag = 0x10004;
    // The seven counters take tags 0x10004 to 0x1000A, in the order of the list.
    for (std::size_t off : counters) addNumber(s, tag++, le(rec + off, 4), 4);
    // Reads six adjacent 16-bit fields starting at LeadingEdgeFlatbed, at offsets 0, 2 and so on
    // up to 10, and so relies on their order in NVMDATA.
    for (int i = 0; i < 6; ++i) addNumber(s, tag++, le(rec + offsetof(NVMDATA, LeadingEdgeFlatbed) + 2 * i, 2), 2);
    // The stored value is multiplied by 60 and widened to four bytes, since a 16-bit value above
    // 1092 would no longer fit: 1093 * 60 is 65580.
    addNumber(s, tag++, std::uint64_t(le(rec + offsetof(NVMDATA, PowerSavingTime), 2)) * 60, 4);
    const std::size_t dates[6] = {offsetof(NVMDATA, BornYear),       offsetof(NVMDATA, BornMonth),
                                  offsetof(NVMDATA, BornDay),        offsetof(NVMDATA, FirstScanYear),
                                  offsetof(NVMDATA, FirstScanMonth), offsetof(NVMDATA, FirstScanDay)};
    for (std::size_t off : dates) addNumber(s, tag++, le(rec + off, 2), 2);
    return s;
}

// Class 1 is answered from a constant without reading the device. That constant must equal the
// length nvramStream() builds: 23 headers of 12 bytes and 113 bytes of data, 389 in all. Adding a
// record or changing a width means changing both.
void KSMFP_Driver_byDocScanner::ReadNVRAM(std::uint8_t* data, std::uint16_t cls, std::uint64_t size) {
    if (cls == 1) {
        writeLength(data, size, kNvramStreamSize);
        return;
    }
    std::uint8_t record[128] = {0};
    DoIo(SetReadCmd(kTypeNvram, kQualifier, sizeof record), record, sizeof record, 0);
    std::vector<std::uint8_t> s = nvramStream(record);
    std::memcpy(data, s.data(), std::min<std::uint64_t>(size, s.size()));
}

// Answers with fixed values and sends nothing. Only the first entry is written, and a count of 0
// leaves `entries` untouched, so it may then be null.
void KSMFP_Driver_byDocScanner::MFPReadFlashRAMInfoArray(KSMFP_FlashRAMInformation* entries, std::uint32_t count) {
    if (count == 0) return;
    std::memset(entries, 0, sizeof *entries);
    entries[0].TotalSize = 250000;
    entries[0].Flag = 3;
}

// Always throws before anything is sent, so a caller cannot take the write as done.
void KSMFP_Driver_byDocScanner::MFPWriteFlashRAMData(const std::uint8_t*, std::uint32_t) {
    KSMFP_THROW(ksmfp::kSystemError, "at KSMFP_Driver::MFPWriteFlashRAMData()");
}
