// CKG10: the read path. Device lines arrive in chunks of whole line pairs
// into the driver buffer (both sides of a sheet at once in interlaced
// duplex) and reach the caller as they are or converted by the driver.
#include <algorithm>
#include <cstring>
#include <vector>

#include "convert/scale_gray_to_lineart.h"
#include "base/ksmfp_codes.h"
#include "halftone_table.h"
#include "device/ckg10.h"
#include "device/line_helpers.h"
#include "os/debug.h"

namespace {

// Turns caller-sized read requests into device reads and fills the caller's buffer with page data.
// ReadScan adds padding once a page ends short, ReadScanEx cuts surplus pixels off wide lines, and
// _ReadScanEx turns exceptions into error codes around readEngine, which refills the driver buffer
// when it runs dry and then copies or converts from it. Byte counters, end-of-page flags and a
// partly delivered line survive between calls, so StartScan must reset them before a page's first
// read. In interlaced duplex the odd page's reads also store the rear side, which the following
// even page takes from memory.
constexpr std::uint32_t kPageLineMode = 5;  // window image mode of colour
// A read exchange cannot be dropped half-way, so a cancel waits for the
// piece in progress, and what that takes grows with the number of bulk
// transfers the device needs for it: at the smallest grants a device gives
// (4 KiB) a whole chunk of 1 MiB is 256 transfers, most of a second. So a
// piece is at most kGrantsAPiece of the device's grants, and never less than
// kSmallestPiece: a device that gives 16 KiB or more at a time is asked for
// whole chunks, as many exchanges as ever (each costs a command, a status
// and the pauses before their reads), one that gives 4 KiB for 256 KiB.
constexpr std::uint64_t kGrantsAPiece = 64;
constexpr std::uint64_t kSmallestPiece = 64 * 1024;

// Grants of 4 KiB give 64 * 4 KiB = 256 KiB, and 512 bytes give 32 KiB, raised to 64 KiB. From 16
// KiB on the product reaches 1 MiB, so the chunk size becomes the bound.
std::uint64_t PieceLimit(std::uint32_t largestGrant, std::uint64_t chunk) {
    return std::min(chunk, std::max(kSmallestPiece, kGrantsAPiece * largestGrant));
}
constexpr const char* kReadPast = "at CKG10::_ReadScanEx()\nread past the end of the page";

// These values go to the converter as T_wImageMode and differ from the caller's ScanMode: ScanMode
// 2 becomes 1, 4 becomes 2, and 1 becomes 3 or 4.
enum TargetFormat : std::uint16_t { kTLineart = 0, kTGrey = 1, kTColour = 2, kTHalftone = 3, kTErrDiffusion = 4 };

}  // namespace

// Loops over bounded pieces until size bytes are in or the device reports the end of the page, so
// a short count comes back only together with eop. If a piece throws, received still holds what
// came before it.
void CKG10::GetImageFromScanner(std::uint8_t* buffer, std::uint64_t size, std::uint64_t* received, bool* eop) {
    *received = 0;
    *eop = false;
    while (*received < size) {
        const std::uint64_t limit = PieceLimit(m_pKSMFP_Driver->largestReadGrant(), m_qwDriverBufferSize);
        std::uint64_t piece = std::min(size - *received, limit);
        std::uint64_t got = m_pKSMFP_Driver->ReadImage(buffer + *received, piece);
        *received += got;
        // Tested after the piece has been counted, because the read that reports the page's end
        // may carry its last bytes. A failure noted here does not fail the read: it is kept for
        // StopScan, which returns it as its own result.
        if (m_pKSMFP_Driver->lastWarningStatusCode() == ksmfp::kDeviceEndOfPage) {
            *eop = true;
            // Reported when the page ends, after the caller has had it.
            if (m_pKSMFP_Driver->failureAfterPageEnd() != ksmfp::kSuccess)
                m_dwFailureAfterPage = m_pKSMFP_Driver->failureAfterPageEnd();
            m_pKSMFP_Driver->resetLastWarningStatus();
            KSMFP_LOG("  _ReadScanEx.qwRealReadSize = %d", static_cast<int>(got));
            return;
        }
        // A device that grants nothing without ending the page would be
        // asked for ever.
        if (got == 0) KSMFP_THROW(ksmfp::kSystemError, "at CKG10::GetImageFromScanner()\nno image data");
    }
}

// Call it only when the driver buffer is used up: the offset goes back to 0 and the new bytes
// overwrite the old ones, so anything undelivered would be lost.
void CKG10::fillDriverBuffer() {
    std::uint64_t chunk = m_qwDriverBufferSize;
    const std::uint64_t rest = m_dwDriverScanRegionSize - m_dwDriver_TotalReadSize;
    // The last chunk is cut to what the page still owes, and the end flag is set before the read,
    // so no further device read follows it. With 2550-byte lines a chunk is 205 pairs, 1045500
    // bytes; a 3300-line page has 8415000 bytes, so eight full chunks leave 51000 bytes, or 20
    // lines, for the ninth.
    if (rest <= chunk) {
        KSMFP_LOG("_ReadScanEx.m_dwDriverScanRegionSize(%d) - m_dwDriver_TotalReadSize(%d)=%d",
                  static_cast<int>(m_dwDriverScanRegionSize), static_cast<int>(m_dwDriver_TotalReadSize),
                  static_cast<int>(rest));
        chunk = rest;
        m_bDriverMeetEOP = 1;
    }
    KSMFP_LOG("  DRIVER_BUFFER_SIZE=%d", static_cast<int>(m_qwDriverBufferSize));
    KSMFP_LOG("  _ReadScanEx.qwReadSize=%d", static_cast<int>(chunk));
    std::uint64_t got = 0;
    bool eop = false;
    std::uint8_t* driver = m_buffers.driver.data();
    if (!m_bInterlaceDuplex) {
        GetImageFromScanner(driver, chunk, &got, &eop);
    } else if (m_dwScanningPageNo & 1) {
        // Front and rear lines arrive mixed, so one chunk per side needs twice the room, and the
        // device is asked for double the amount.
        std::vector<std::uint8_t> both(2 * chunk);
        std::uint64_t pair = 0;
        GetImageFromScanner(both.data(), 2 * chunk, &pair, &eop);
        // The rear buffer holds one side of the page; it cannot overflow
        // because each side is bounded by the page as the front is.
        if (m_buffers.rearFill + chunk > m_buffers.rear.size())
            KSMFP_THROW(ksmfp::kUnknownError, "at CKG10::_ReadScanEx()\nrear side larger than its page");
        // From here got counts one side, not the pair, which keeps the page totals below
        // comparable with a region size that also covers one side.
        got = ksmfp::PackInterlace(both.data(), driver, m_buffers.rear.data() + m_buffers.rearFill, pair,
                                   m_dwDriverBytesPerLine);
        m_buffers.rearFill += got;
    } else {
        // The rear side needs no device exchange. StartScan rewinds rearRead for each page but
        // returns early on even ones, before it would clear rearFill, so the amount stored with
        // the front side is still known here.
        got = std::min(chunk, m_buffers.rearFill - m_buffers.rearRead);
        std::memcpy(driver, m_buffers.rear.data() + m_buffers.rearRead, got);
        m_buffers.rearRead += got;
        // If the front side ended early, the rear store runs out early too, and this is how the
        // even page learns of its end.
        if (got < chunk) eop = true;
    }
    if (eop) m_bDriverMeetEOP = 1;
    if (m_bConvert) {
        std::uint8_t* conv = m_buffers.conversion.data();
        // The conversion buffer holds two chunks, the previous one in the lower half and the
        // newest in the upper. A chunk that comes short ends the page, so the last line of the
        // previous chunk sits directly before the first new line and the converter can look back
        // across the boundary.
        std::memmove(conv, conv + m_qwDriverBufferSize, m_qwDriverBufferSize);
        std::memcpy(conv + m_qwDriverBufferSize, driver, got);
    }
    ksmfp::Debug::SaveRawDataFile(driver, got, m_szRawDumpName, m_dwScanningPageNo);
    m_qwDriverBufferOffset = 0;
    m_dwDriver_TotalReadSize += got;
    m_qwDriverBufferBytes += got;
    KSMFP_LOG("  _ReadScanEx.m_dwDriver_TotalReadSize = %d, Driver_Buffer_Bytes = %d",
              static_cast<int>(m_dwDriver_TotalReadSize), static_cast<int>(m_qwDriverBufferBytes));
}

// Modes 1 to 4 all count as 8-bit grey, whichever channel they stand for. Mode 0 is one bit per
// pixel and is refused, as the converter is given grey or colour sources here.
std::uint16_t CKG10::sourceFormat() const {
    const std::uint16_t mode = m_KSMFP_ScanWindow.ImageMode;
    if (mode >= 1 && mode <= 4) return 1;
    if (mode == kPageLineMode) return 2;
    KSMFP_THROW(ksmfp::kUnknownError, "at CKG10::_ReadScanEx()\nno conversion from lineart");
}

// ScanMode 1 with pattern 0, or a pattern beyond the table, falls back to error diffusion instead
// of failing. Modes not listed, such as 3, throw.
std::uint16_t CKG10::targetFormat() const {
    switch (m_ScanParameter.ScanMode) {
        case 0: return kTLineart;
        case 1:
            // The patterns are the driver's own threshold table, not the
            // device's: the ability record reports no device halftones, so
            // counting against it would turn every halftone into diffusion.
            return (m_ScanParameter.HTPatternNo != 0 && m_ScanParameter.HTPatternNo <= KS_HALFTONE_PATTERNS)
                       ? kTHalftone
                       : kTErrDiffusion;
        case 2: return kTGrey;
        case 4: return kTColour;
        default: KSMFP_THROW(ksmfp::kUnknownError, "at CKG10::_ReadScanEx()\nScanMode");
    }
}

// Converts into target[bytes..size); returns the bytes made.
std::uint64_t CKG10::convertInto(std::uint8_t* target, std::uint64_t size, std::uint64_t bytes) {
    SCALE_GRAYTOLINEART_PARAMETER p {};
    p.S_dwPixelNum = m_KSMFP_ScanWindow.Width;
    p.S_dwLineNum = m_KSMFP_ScanWindow.Length;
    p.S_wImageMode = sourceFormat();
    p.S_pbyBuffer = m_buffers.conversion.data();
    p.S_dwBufferSize = static_cast<std::uint32_t>(m_qwDriverBufferSize);
    p.S_dwBufferBytes = static_cast<std::uint32_t>(m_qwDriverBufferBytes);
    // Page line number of the first line in the newest chunk. With 410 lines of 2550 bytes per
    // chunk, after the second fill it is (2091000 - 1045500) / 2550 = 410.
    p.S_iBaseLine = static_cast<std::int32_t>((m_dwDriver_TotalReadSize - m_qwDriverBufferBytes) / m_dwDriverBytesPerLine);
    p.T_dwPixelNum = m_ScanParameter.PixelNum;
    p.T_dwLineNum = m_ScanParameter.LineNum;
    p.T_wImageMode = targetFormat();
    p.T_pbyBuffer = target;
    p.T_dwBufferSize = static_cast<std::uint32_t>(size);
    p.T_dwBufferBytes = static_cast<std::uint32_t>(bytes);
    p.T_iBaseLine = static_cast<std::int32_t>(m_qwAppConvertedLines);
    KSMFP_LOG("_ReadScanEx.p.T_iBaseLine = %d", p.T_iBaseLine);
    p.lXRate = m_lXRate;
    p.lYRate = m_lYRate;
    if (ksmfp::Debug::on()) {
        KSMFP_LOG("  ============AAAAAAAAA============");
        KSMFP_LOG("  p.lXRate = %d", static_cast<int>(p.lXRate));
        KSMFP_LOG("  p.lYRate = %d", static_cast<int>(p.lYRate));
        KSMFP_LOG("  p.S_dwBufferBytes = %d", static_cast<int>(p.S_dwBufferBytes));
        KSMFP_LOG("  p.S_dwBufferSize = %d", static_cast<int>(p.S_dwBufferSize));
        KSMFP_LOG("  p.S_dwLineNum = %d", static_cast<int>(p.S_dwLineNum));
        KSMFP_LOG("  p.S_dwPixelNum = %d", static_cast<int>(p.S_dwPixelNum));
        KSMFP_LOG("  p.S_iBaseLine = %d", p.S_iBaseLine);
        KSMFP_LOG("  p.S_pbyBuffer = %d", static_cast<int>(reinterpret_cast<std::uintptr_t>(p.S_pbyBuffer)));
        KSMFP_LOG("  p.S_wImageMode = %d", p.S_wImageMode);
        KSMFP_LOG("  p.T_dwBufferBytes = %d", static_cast<int>(p.T_dwBufferBytes));
        KSMFP_LOG("  p.T_dwBufferSize = %d", static_cast<int>(p.T_dwBufferSize));
        KSMFP_LOG("  p.T_dwLineNum = %d", static_cast<int>(p.T_dwLineNum));
        KSMFP_LOG("  p.T_dwPixelNum = %d", static_cast<int>(p.T_dwPixelNum));
        KSMFP_LOG("  p.T_iBaseLine = %d", p.T_iBaseLine);
        KSMFP_LOG("  p.T_pbyBuffer = %d", static_cast<int>(reinterpret_cast<std::uintptr_t>(p.T_pbyBuffer)));
        KSMFP_LOG("  p.T_wImageMode = %d", p.T_wImageMode);
        KSMFP_LOG("  ============AAAAAAAAA============");
    }
    std::uint32_t made = 0, error = 0;
    bool exhausted = false;
    if (!ScaleGrayToLineartCopy(&p, &made, &exhausted, &error))
        KSMFP_THROW(error, "at CKG10::_ReadScanEx()\nScaleGrayToLineartCopy");
    // Until this point the chunk's full byte count stays in place. Progress inside it is tracked
    // by m_qwAppConvertedLines, so lowering the count per call would shift the source base line.
    if (exhausted) m_qwDriverBufferBytes = 0;  // the next round reads a chunk
    // Nothing made although lines are owed and the source is not used up:
    // no further round could make progress either.
    if (made == 0 && !exhausted) KSMFP_THROW(ksmfp::kUnknownError, "at CKG10::_ReadScanEx()\nno conversion progress");
    // Lines count when they are made, not when they are delivered, so a line waiting in the carry
    // is not converted a second time.
    m_qwAppConvertedLines += made / m_dwAppBytesPerLine;
    return made;
}

// One call does one step, and readEngine repeats it. For 300-byte lines and a request of 1000, up
// to three lines go straight to the caller, then a fourth is made aside and gives 100 bytes; its
// other 200 open the next read.
void CKG10::deliverConverted(std::uint8_t* dst, std::uint64_t n, std::uint64_t& placed) {
    const std::uint64_t room = n - placed;
    if (m_buffers.carryLeft() == 0 && room >= m_dwAppBytesPerLine) {
        std::uint64_t made = convertInto(dst, n, placed);
        placed += made;
        m_dwApp_TotalReadSize += made;
        KSMFP_LOG("_ReadScanEx.dwTransferBytes = %d,m_dwApp_TotalReadSize=%d ", static_cast<int>(made),
                  static_cast<int>(m_dwApp_TotalReadSize));
        return;
    }
    if (m_buffers.carryLeft() == 0) {
        // Less than a line of room: the line is made aside and handed out
        // in parts, so that nothing overruns the caller's buffer.
        m_buffers.carry.assign(m_dwAppBytesPerLine, 0);
        m_buffers.carryOffset = 0;
        std::uint64_t made = convertInto(m_buffers.carry.data(), m_dwAppBytesPerLine, 0);
        // Shrunk to what was really made. If that is nothing, the chunk was exhausted, the carry
        // is empty, and readEngine fetches the next chunk or ends the page.
        m_buffers.carry.resize(made);
        if (made == 0) return;
    }
    std::uint64_t take = std::min(room, m_buffers.carryLeft());
    std::memcpy(dst + placed, m_buffers.carry.data() + m_buffers.carryOffset, take);
    m_buffers.carryOffset += take;
    placed += take;
    m_dwApp_TotalReadSize += take;
    if (m_buffers.carryLeft() == 0) m_buffers.dropCarry();
}

// Delivers exactly the requested bytes unless the page ends first; that is a success with a
// smaller dwEffectiveBytes, not an error.
void CKG10::readEngine(IO_STATUS* io) {
    std::uint64_t n = io->dwRequestedBytes;
    if (ksmfp::Debug::on() && m_dwAppBytesPerLine) {
        KSMFP_LOG("m_dwApp_TotalReadSize=%d, pIO_Status->dwRequestedBytes=%d, m_dwAppBytesPerLine=%d",
                  static_cast<int>(m_dwApp_TotalReadSize), static_cast<int>(n), static_cast<int>(m_dwAppBytesPerLine));
        const std::uint64_t bpl = m_bDiscardPixel ? m_dwDriverBytesPerLine : m_dwAppBytesPerLine;
        int first = static_cast<int>(m_dwApp_TotalReadSize / bpl);
        int last = static_cast<int>((m_dwApp_TotalReadSize + n) / bpl);
        int lines = static_cast<int>(m_dwAppScanRegionSize / bpl);
        KSMFP_LOG("iAppStartLine=%d, iAppEndLine=%d, iAppScanRegionLineNum=%d", first, last, lines);
        KSMFP_LOG("_ReadScanEx.(%d->%d)/(%d) ----> (AppStartLine->AppEndLine)/(AppScanRegionLineNumber)", first, last,
                  lines);
    }
    if (!m_bJobStarted || m_buffers.driver.empty()) KSMFP_THROW(ksmfp::kUnknownError, "at CKG10::_ReadScanEx()\nno page");
    // Every accepted request fits in the remaining region, so the delivered total cannot pass the
    // region size and this unsigned subtraction does not wrap. Once a short read has reported the
    // end, even a request of 0 bytes is refused.
    if (n > m_dwAppScanRegionSize - m_dwApp_TotalReadSize || m_bAppMeetEOP) KSMFP_THROW(ksmfp::kUnknownError, kReadPast);
    if (n != 0 && !io->pBuffer) KSMFP_THROW(ksmfp::kParameterRejected, "at CKG10::_ReadScanEx()\nno buffer");
    std::uint64_t placed = 0;
    while (placed < n) {
        KSMFP_LOG("  _ReadScanEx.App_Buffer_Bytes=%d, APP_BUFFER_SIZE=%d, Driver_Buffer_Bytes=%d",
                  static_cast<int>(placed), static_cast<int>(n), static_cast<int>(m_qwDriverBufferBytes));
        // Both must be empty: a carried line can outlive the chunk it was made from, and ending
        // the page on the chunk alone would drop the rest of that line.
        if (m_qwDriverBufferBytes == 0 && m_buffers.carryLeft() == 0) {
            if (m_bDriverMeetEOP) {
                m_bAppMeetEOP = 1;
                n = placed;
                break;
            }
            fillDriverBuffer();
            // The fill may bring no bytes, for instance when the rear store is used up, so the
            // loop tests again before anything is copied.
            continue;
        }
        if (m_bConvert) {
            deliverConverted(io->pBuffer, n, placed);
            continue;
        }
        std::uint64_t take = std::min(m_qwDriverBufferBytes, n - placed);
        KSMFP_LOG("  _ReadScanEx. dwTransferBytes=%d ", static_cast<int>(take));
        std::memcpy(io->pBuffer + placed, m_buffers.driver.data() + m_qwDriverBufferOffset, take);
        m_qwDriverBufferOffset += take;
        placed += take;
        m_dwApp_TotalReadSize += take;
        m_qwDriverBufferBytes -= take;
    }
    io->dwEffectiveBytes = static_cast<DWORD>(n);
    // With pixels to discard, the bytes passing through here are still full driver-width lines,
    // matching the region size StartScan computes; ReadScanEx narrows them afterwards.
    const std::uint64_t bpl = m_bDiscardPixel ? m_dwDriverBytesPerLine : m_dwAppBytesPerLine;
    io->dwEffectiveLines = static_cast<DWORD>(n / bpl);
    KSMFP_LOG("_ReadScanEx.pIO_Status->dwEffectiveBytes = %d", static_cast<int>(io->dwEffectiveBytes));
    if (m_bAppMeetEOP) KSMFP_LOG("  _ReadScanEx.EOP Line=%u", static_cast<unsigned>(m_dwApp_TotalReadSize / bpl));
}

// Lets no KSMFP_Error or failed allocation out to the caller. A stored job error makes the next
// StopScan end the job, though storeJobError leaves out kReadAbort so that a cancel is not taken
// for a device failure.
BOOL CKG10::_ReadScanEx(IO_STATUS* io) {
    if (!hasCommandLayer()) {
        setLastErrors(ksmfp::kNotFoundScanner);
        return FALSE;
    }
    std::uint32_t code = ksmfp::kSuccess;
    try {
        readEngine(io);
    } catch (const KSMFP_Error& e) {
        code = codeOf(e);
    } catch (const std::bad_alloc&) {
        code = ksmfp::kAllocateMemoryFailed;
    }
    clearWarning();
    setLastErrors(code);
    if (code == ksmfp::kSuccess) return TRUE;
    KSMFP_LOG("  _ReadScanEx.catch error = %u", code);
    KSMFP_LOG("_ReadScanEx.return FALSE!! errorcode = %d (%d)", static_cast<int>(lastLongError()),
              static_cast<int>(lastByteError()));
    storeJobError(code);
    return FALSE;
}

BOOL CKG10::ReadScanEx(IO_STATUS* io) {
    KSMFP_LOG("m_bDiscardPixel=%d", m_bDiscardPixel);
    if (!io) {
        setLastErrors(ksmfp::kParameterRejected);
        return FALSE;
    }
    if (!m_bDiscardPixel) return _ReadScanEx(io);
    if (m_dwAppBytesPerLine == 0 || m_dwDriverBytesPerLine == 0) {
        setLastErrors(ksmfp::kUnknownError);
        storeJobError(ksmfp::kUnknownError);
        return FALSE;
    }
    // Rounds down to whole lines. With 300-byte caller lines and 304-byte driver lines, a request
    // of 1000 gives 3 lines: 912 bytes are read and 900 returned.
    const std::uint64_t lines = io->dwRequestedBytes / m_dwAppBytesPerLine;
    KSMFP_LOG("lineNum=%d, pIOStatus->dwRequestedBytes=%d, m_dwAppBytesPerLine=%d", static_cast<int>(lines),
              static_cast<int>(io->dwRequestedBytes), static_cast<int>(m_dwAppBytesPerLine));
    const std::uint64_t want = lines * m_dwDriverBytesPerLine;
    // The inner request is a DWORD, and wider driver lines can push a valid caller count beyond 32
    // bits; the cast below would then silently ask for less.
    if (want > 0xFFFFFFFFull) {
        setLastErrors(ksmfp::kUnknownError);
        storeJobError(ksmfp::kUnknownError);
        return FALSE;
    }
    std::vector<std::uint8_t> wide(want);
    IO_STATUS inner {};
    inner.pBuffer = wide.data();
    inner.dwRequestedBytes = static_cast<DWORD>(want);
    KSMFP_LOG("lineNum=%d, pm_dwDriverBytesPerLine=%d, \tpIOS->dwRequestedBytes=%d", static_cast<int>(lines),
              static_cast<int>(m_dwDriverBytesPerLine), static_cast<int>(want));
    BOOL ret = _ReadScanEx(&inner);
    if (!ret) return ret;
    io->dwEffectiveLines = static_cast<DWORD>(inner.dwEffectiveBytes / m_dwDriverBytesPerLine);
    ksmfp::DiscardRightPixel(wide.data(), io->pBuffer, io->dwEffectiveLines, m_dwDriverBytesPerLine,
                             m_dwAppBytesPerLine);
    io->dwEffectiveBytes = static_cast<DWORD>(io->dwEffectiveLines * m_dwAppBytesPerLine);
    KSMFP_LOG("pIOStatus->dwEffectiveLines(%d) = pIOS->dwEffectiveBytes(%d) / m_dwDriverBytesPerLine(%d)",
              static_cast<int>(io->dwEffectiveLines), static_cast<int>(inner.dwEffectiveBytes),
              static_cast<int>(m_dwDriverBytesPerLine));
    KSMFP_LOG("pIOStatus->dwEffectiveBytes(%d) = pIOStatus->dwEffectiveLines(%d) * m_dwAppBytesPerLine(%d)",
              static_cast<int>(io->dwEffectiveBytes), static_cast<int>(io->dwEffectiveLines),
              static_cast<int>(m_dwAppBytesPerLine));
    return ret;
}

void CKG10::EOPPadding(std::uint8_t* buffer, std::uint64_t size) const {
    if (size == 0) return;  // a read of no bytes may come without a buffer
    switch (m_ScanParameter.BitsPerPixel) {
        // One-bit lines have a single padding level, so the middle channel decides: 128 or more
        // gives zero bits, anything lower gives set bits.
        case 1: std::memset(buffer, m_byPadding[1] >= 128 ? 0x00 : 0xFF, size); return;
        case 8: {
            const std::uint16_t mode = m_KSMFP_ScanWindow.ImageMode;
            KSMFP_LOG("  m_KSMFP_ScanWindow.ImageMode=%u", static_cast<unsigned>(mode));
            // Modes 1 and 3 take the first and third channel's padding and the rest the middle
            // one, so padded lines match the gamma table of the channel scanned.
            const std::uint8_t v = mode == 1 ? m_byPadding[0] : mode == 3 ? m_byPadding[2] : m_byPadding[1];
            std::memset(buffer, v, size);
            return;
        }
        case 24:
            // Stops at the last whole pixel, so a size that is no multiple of 3 is not overrun.
            for (std::uint64_t i = 0; i + 3 <= size; i += 3) std::memcpy(buffer + i, m_byPadding, 3);
            return;
        default: return;
    }
}

BOOL CKG10::ReadScan(BYTE*, BYTE* pBuffer, DWORD Count) {
    KSMFP_LOG("  m_bReadScanMeetEOP<%s>,IOStatus.dwRequestedBytes=%d", m_bReadScanMeetEOP ? "true" : "false",
              static_cast<int>(Count));
    if (Count != 0 && !pBuffer) {
        setLastErrors(ksmfp::kParameterRejected);
        return FALSE;
    }
    // After a short page each further call succeeds with padding alone. Passing it on would fail,
    // because readEngine refuses reads once the end has been reported.
    if (m_bReadScanMeetEOP) {
        EOPPadding(pBuffer, Count);
        return TRUE;
    }
    // Cut lines are read whole: a count that is not whole lines would end
    // the page early and lose the lines after it.
    if (m_bDiscardPixel && m_dwAppBytesPerLine && Count % m_dwAppBytesPerLine != 0) {
        setLastErrors(ksmfp::kParameterRejected);
        return FALSE;
    }
    IO_STATUS io {};
    io.pBuffer = pBuffer;
    io.dwRequestedBytes = Count;
    BOOL ret = ReadScanEx(&io);
    KSMFP_LOG("  IOStatus.dwEffectiveBytes=%d,IOStatus.dwRequestedBytes=%d", static_cast<int>(io.dwEffectiveBytes),
              static_cast<int>(io.dwRequestedBytes));
    // A caller that ignores effective counts still gets a full buffer: if 3000 bytes are asked for
    // and the page has 2400 left, the last 600 are padding and later calls take the branch above.
    if (ret && io.dwEffectiveBytes < Count) {
        m_bReadScanMeetEOP = 1;
        EOPPadding(pBuffer + io.dwEffectiveBytes, Count - io.dwEffectiveBytes);
    }
    return ret;
}
