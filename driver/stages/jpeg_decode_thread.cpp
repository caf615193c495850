/*
 * Collects the compressed data of a page in a JFIF buffer and holds back its page information and
 * end packet until the release unit arrives. Only then is the page decoded, strip by strip, and
 * written out as raw lines followed by the held packets and the release unit. One Decoder serves
 * the whole job on one thread; in duplex it changes sides after each page, or in lockstep gathers
 * both sides and decodes them one after the other. A failure is passed on as an error marker in
 * the data stream, while a failed pipe read or write ends the thread.
 */
#include "stages/jpeg_decode_thread.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "jfif_writer.h"
#include "jpeg_wrapper/pictavo.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "reader/status_list.h"
#include "registry/scanner_item.h"
#include "reader/padding_lines.h"
#include "stages/stage_context.h"
#include "stages/stage_dump.h"
#include "stages/stage_packets.h"

namespace {

constexpr int kFeatureJpegReencode = 64;
constexpr int kFeatureAddJpegHeader = 68;
constexpr uint32_t kInquiryJpegHeader = 96;
constexpr uint16_t kFixedLength = 0x0002;
constexpr int32_t kMultiFeed = -3101;
constexpr uint32_t kMcuLines = 16;
constexpr uint32_t kMaxJpegLines = 65535;  // JFIF heights and decode positions are 16-bit

// In lockstep duplex (mode 0) the rear side's JPEG arrives as bare bytes
// beside the front's packets, the same count for every data packet, and
// the sheet's page information and end packets are the front's. The
// decoder then collects both streams and turns the sheet into the two
// per-side page streams of the other duplex modes, front page first, so
// that the chain and encode stages see every duplex job alike.
class Decoder {
public:
    explicit Decoder(CScannerManagerScannerItem* item);
    ~Decoder()
    {
        KSJFIFFree(&m_jfif);
        KSJFIFFree(&m_rearJfif);
    }
    // Lockstep implies duplex, so the rear pipes are required there too.
    bool Ready() const { return m_in[0] != nullptr && m_out[0] != nullptr && (!m_duplex || (m_in[1] && m_out[1])); }
    void Run();

private:
    bool Data(const PipePacketHeader& h);
    bool PageInfo(const PipePacketHeader& h);
    bool Release(const PipePacketHeader& h, CExtPipe* countedInput);
    bool ReleaseSheet(const PipePacketHeader& h);
    bool Forward(const PipePacketHeader& h);
    int Accumulate(CExtPipe* in, const PipePacketHeader& h, JFIF& jfif, bool* ok);
    void SetFields(JFIF& jfif);
    bool ShouldDecode(const PipePacketHeader& h);
    bool DecodePage();
    bool DecodeStrips(uint32_t imageLines, uint32_t padding);
    bool WriteData(const uint8_t* data, uint64_t n);
    bool WriteMarker(int32_t status);
    void EndPage();
    void ClearJfif(JFIF& jfif);
    BGPADDINGTYPE PaddingType();

    // Declared first because the initialisers of the pipe arrays and of m_lockstep call into it;
    // m_duplex likewise has to stay ahead of m_lockstep.
    StageContext m_ctx;
    CExtPipe* m_in[2];
    CExtPipe* m_out[2];
    // Index of the page stream being handled. In lockstep it stays 0 while packets are read and is
    // 1 only while ReleaseSheet writes the rear page.
    int m_side = 0;
    bool m_duplex;
    bool m_headerFlag;
    bool m_lockstep;
    JFIF m_jfif{};
    JFIF m_rearJfif{};
    NIDATA m_ni{};
    PipePacketHeader m_infoHeader{};
    PipeImageInformation m_info{};
    bool m_hasInfo = false;
    PipePacketHeader m_endHeader{};
    bool m_hasEnd = false;
    bool m_fieldsSet = false;
    // Outlives the page: once set, later data is discarded and not decoded, until a release unit
    // gets past ShouldDecode and Release clears it.
    bool m_error = false;
    bool m_pageStarted = false;
    uint32_t m_stripLines = kMcuLines;
    BGPADDINGTYPE m_padType = KS_PAD_FRONT;
    // Counts from 1. In duplex an odd number means a front page and an even one a rear page, which
    // the scan type, the padding type and the choice of side all depend on.
    int m_page = 1;
    char m_dumpName[128] = {};
};

Decoder::Decoder(CScannerManagerScannerItem* item)
    : m_ctx(item),
      m_in{m_ctx.Pipe(KS_PIPE_DEVICE_FRONT), m_ctx.Pipe(KS_PIPE_DEVICE_REAR)},
      m_out{m_ctx.Pipe(KS_PIPE_JPEG_DECODE_FRONT), m_ctx.Pipe(KS_PIPE_JPEG_DECODE_REAR)},
      m_duplex(item->Job.dwDuplex != 0),
      m_lockstep(m_duplex && m_ctx.LockstepDuplex())
{
    CScanner* model = item->pScanner;
    const uint8_t b96 = model->GetInquiryLength() > kInquiryJpegHeader ? model->InquiryBytes()[kInquiryJpegHeader] : 0;
    // The header is added when the feature is present or when the low two bits of the inquiry byte
    // are anything but 1. Inquiry data too short to hold the byte reads as 0, which also turns the
    // flag on.
    m_headerFlag = model->GetFeature(static_cast<Device_Features>(kFeatureAddJpegHeader)) || (b96 & 3) != 1;
    ClearJfif(m_jfif);
    ClearJfif(m_rearJfif);
    StageDumpName(m_dumpName, sizeof(m_dumpName), "%s-JpegDecodeSrc%03d.jpg", m_ctx.Serial(), m_page);
    StageDumpStart(m_dumpName);
}

void Decoder::ClearJfif(JFIF& jfif)
{
    KSJFIFFree(&jfif);
    // An open or over-long page length is not a JFIF height; the writer
    // learns it from the page information instead.
    jfif.nWidth = static_cast<int>(std::min<uint32_t>(uint32_t(m_ctx.d.PixelNum), kMaxJpegLines));
    jfif.nHeight = m_ctx.d.LineNum <= kMaxJpegLines ? static_cast<int>(m_ctx.d.LineNum) : 0;
    // Shared by both JFIF records, so clearing either one resets it; ReleaseSheet saves and
    // restores it for that reason.
    m_fieldsSet = false;
}

bool Decoder::WriteData(const uint8_t* data, uint64_t n)
{
    // With n equal to 0 this still sends a packet, which is how DecodePage reports an empty page.
    PipePacketHeader h = MakePacketHeader(KS_PACKET_IMAGE_DATA);
    h.bADFStatus = 1;
    h.dwSize = h.dwEffectiveSize = static_cast<uint32_t>(n);
    return WritePacket(m_out[m_side], h, data, h.dwSize);
}

// The return value tells only whether the pipe took the marker. The failure itself is kept in
// m_error, which makes Release leave out the page information.
bool Decoder::WriteMarker(int32_t status)
{
    PipePacketHeader h = MakePacketHeader(KS_PACKET_IMAGE_DATA);
    h.bADFStatus = 1;
    h.lStatusLong = status;
    m_error = true;
    return WritePacket(m_out[m_side], h, nullptr, 0);
}

bool Decoder::Data(const PipePacketHeader& h)
{
    if (!m_pageStarted) {
        m_pageStarted = true;
        if (m_duplex)
            m_ni.InImage.ScanType = m_page % 2 == 1 ? 1 : 3;
        StageDumpName(m_dumpName, sizeof(m_dumpName), "%s-JpegDecodeSrc%03d.jpg", m_ctx.Serial(), m_page);
        StageDumpStart(m_dumpName);
    }
    DbgPrintf(2, "JpegDecodeThread: Get Image Packet size=%d", int(h.dwSize));
    DbgPrintf(2, "JpegDecodeThread: Effective size=%d", int(h.dwEffectiveSize));
    DbgPrintf(2, "JpegDecodeThread: Is Last Image Packet=%d", int(h.blLastImagePacket));
    // The payload has to be taken off the pipe even when it is not wanted, or the next header
    // would be read from the middle of it. In lockstep the rear pipe holds the same number of
    // bytes for this packet.
    if (m_error || m_ctx.discard)
        return DiscardPayload(m_in[m_side], h.dwSize) && (!m_lockstep || DiscardPayload(m_in[1], h.dwSize));
    // Two kinds of failure are kept apart: ok turns false when a pipe read fails and ends the
    // thread, while result holds a JFIF error that becomes a marker and lets the job go on.
    bool ok = true;
    int result = Accumulate(m_in[m_side], h, m_jfif, &ok);
    if (m_lockstep && ok) {
        // The rear bytes beside this packet are taken even when the front
        // failed, so that both streams stay in step.
        if (result == JTJMSG_Ok)
            result = Accumulate(m_in[1], h, m_rearJfif, &ok);
        else
            ok = DiscardPayload(m_in[1], h.dwSize);
    }
    if (!ok)
        return false;
    if (result == JTJMSG_Ok)
        return true;
    DbgPrintf(1, "JpegDecodeThread: KSJFIF error=%d", result);
    // The marker copies the packet's own header and changes only the size and status, so its other
    // fields reach the next stage unchanged.
    PipePacketHeader marker = h;
    marker.dwSize = 0;
    marker.lStatusLong = static_cast<int32_t>(AnalyzeKSJFIFWriterErr(result));
    m_error = true;
    return WritePacket(m_out[m_side], marker, nullptr, 0);
}

int Decoder::Accumulate(CExtPipe* in, const PipePacketHeader& h, JFIF& jfif, bool* ok)
{
    bool fits = true;
    *ok = ReadPayload(in, h.dwSize, m_ctx.buffer, &fits);
    // The returned code means nothing after a failed read, so callers have to test ok before
    // looking at it.
    if (!*ok)
        return JTJMSG_Ok;
    // The effective size is capped by what was read: a packet of 4096 bytes that claims 5000
    // contributes 4096.
    const uint32_t effective = std::min(uint32_t(h.dwEffectiveSize), uint32_t(h.dwSize));
    return fits ? KSJFIFWrite(&jfif, m_ctx.buffer.data(), static_cast<int>(effective), 0) : JTJMSG_MemoryException;
}

void Decoder::SetFields(JFIF& jfif)
{
    const SCANPARAMETER_UNION& d = m_ctx.d;
    jfif.nBitPerPixel = d.BitsPerPixel;
    // The cap is one above the 16-bit limit, so an oversized value stays out of range and still
    // fits an int: 70000 becomes 65536, not a valid-looking 65535.
    jfif.nWidth = static_cast<int>(std::min<uint32_t>(uint32_t(m_info.dwImageWidth), kMaxJpegLines + 1));
    jfif.nHeight = static_cast<int>(std::min<uint32_t>(uint32_t(m_info.dwImageHeight), kMaxJpegLines + 1));
    jfif.nResolutionX = d.XRes;
    jfif.nResolutionY = d.YRes;
    jfif.nSampling = d.ScanMode == 0x03000004 ? 3 : d.ScanMode == 0x04000004 ? 1 : 0;
    // Both tables are pointers into m_info, so m_info has to keep its contents until DecodePage
    // completes the header. In lockstep the front and rear records point to the same tables.
    jfif.pLumaTable = m_info.byLuminanceQuant;
    jfif.pChromaTable = m_info.byChrominanceQuant;
}

bool Decoder::PageInfo(const PipePacketHeader& h)
{
    bool fits = true;
    if (!ReadPayload(m_in[m_side], h.dwSize, m_ctx.scratch, &fits))
        return false;
    if (!fits || h.dwSize != KS_PAGE_INFO_SIZE) {
        DbgPrintf(1, "JpegDecodeThread: lStatusLong=%d", int(KS_STAGE_FAILURE));
        m_error = true;
        return true;
    }
    // Kept for Release, which sends the page information after the decoded lines although it
    // arrived before the page was decoded.
    m_infoHeader = h;
    std::memcpy(&m_info, m_ctx.scratch.data(), sizeof(m_info));
    m_hasInfo = true;
    // Strips are whole MCU rows within the strip size; at least one row, so
    // that a bytes-per-line figure larger than a strip never stalls decoding.
    const uint32_t bpl = m_info.dwBytesPerLine;
    // With a strip size of 1000000 and 7650 bytes per line, 130 lines fit and are rounded down to
    // 128, eight MCU rows. Zero bytes per line gives 0 here and therefore 16 lines.
    const uint32_t lines = bpl ? m_ctx.item->Resources.dwJpegStripSize / bpl : 0;
    m_stripLines = std::max(kMcuLines, lines - lines % kMcuLines);
    if (!m_error && m_headerFlag) {
        SetFields(m_jfif);
        if (m_lockstep)
            SetFields(m_rearJfif);
        m_fieldsSet = true;
    }
    return true;
}

bool Decoder::ShouldDecode(const PipePacketHeader& h)
{
    // A page that began after the cancel was seen had its data discarded:
    // decoding the empty page would turn the cancel into a decode failure
    // that the job end reports.
    if (m_ctx.discard)
        return false;
    if (h.lStatusLong == 0)
        return !m_error;
    // Bits 4 and 5 of ExtParam0 select the reaction; only the value 1 lets a multi-feed page
    // through.
    const uint32_t reaction = (m_ctx.a.ExtParam0 >> 4) & 3;
    // The page must be complete enough to decode: its end packet has arrived and, where a header
    // is to be added, its fields are filled in. m_error is not consulted, because an end packet
    // with a nonzero status sets it as well.
    if (h.lStatusLong == kMultiFeed && reaction == 1 && (m_fieldsSet || !m_headerFlag) && m_hasEnd) {
        DbgPrintf(1, "JpegDecodeThread: ignore multi-feed error");
        return true;
    }
    return false;
}

BGPADDINGTYPE Decoder::PaddingType()
{
    if (m_duplex)
        return m_page % 2 == 1 ? KS_PAD_FRONT : KS_PAD_REAR;
    // Any other scan method keeps the current type, which starts as KS_PAD_FRONT.
    switch (m_ctx.d.ScanMethod) {
    case 0: m_padType = KS_PAD_FLATBED; break;
    case 1: m_padType = KS_PAD_FRONT; break;
    case 5: m_padType = KS_PAD_REAR; break;
    default: break;
    }
    return m_padType;
}

// Writes imageLines decoded lines and then padding lines, at most m_stripLines per packet.
// DecodePage guarantees that imageLines fits in 16 bits, as the decode position requires, and that
// there is at least one line to write.
bool Decoder::DecodeStrips(uint32_t imageLines, uint32_t padding)
{
    DbgPrintf(1, "JpegDecodeThread: Start decode page (%d) ------->>> Jpeg Decode Lines = %d", m_page,
              int(m_stripLines));
    const BGPADDINGTYPE type = PaddingType();
    KS_InquiryData_UNION inquiry;
    m_ctx.item->pScanner->GetInquiryData(&inquiry);
    const uint64_t target = uint64_t(imageLines) + padding;
    // The page information supplies the line length only until the first strip is decoded; from
    // then on the decoder's own figure is used. A page made up of padding alone keeps the first
    // value.
    uint64_t lineBytes = m_info.dwBytesPerLine;
    uint64_t written = 0;
    uint32_t posY = 0, strip = 1;
    m_ni.OutImage.Jpeg.JPEGDecodePosY = 0;
    m_ni.OutImage.Jpeg.JPEGDecodeLines = static_cast<WORD>(m_stripLines);
    while (written < target) {
        uint64_t padHere = 0;
        const uint8_t* data = nullptr;
        void* decoded = nullptr;
        uint64_t lines = 0;
        if (posY < imageLines) {
            lines = std::min<uint32_t>(m_stripLines, imageLines - posY);
            DbgPrintf(2, "JpegDecodeThread: ... decoding %d", int(strip++));
            unsigned long size = static_cast<unsigned long>(m_jfif.nJFIFSize);
            long status = 0;
            m_ni.OutImage.Jpeg.JPEGDecodePosY = static_cast<WORD>(posY);
            const long ret = pPictavo ? pPictavo->Pict_JpegDecoder(m_jfif.pJFIF, &decoded, &m_ni, &size, &status)
                                      : -1;
            if (ret != 0 || decoded == nullptr) {
                DbgPrintf(1, "JpegDecodeThread: lPictRet error=%d , lPictStatus = %d", int(ret), int(status));
                if (decoded != nullptr)
                    pPictavo->Pict_JFreeMemory(decoded);
                // The marker sets m_error, so Release omits the page information but still sends
                // the end packet and release unit.
                return WriteMarker(KS_STAGE_FAILURE);
            }
            if (status != 0)
                DbgPrintf(1, "JpegDecodeThread: Warning!! has pict status = %d", int(status));
            lineBytes = m_ni.InImage.BytesPerLine;
            posY += static_cast<uint32_t>(lines);
            data = static_cast<const uint8_t*>(decoded);
            // Padding first fills up a short last strip. With 128-line strips, 300 image lines and
            // 100 padding lines, the packets hold 128, 128, 44 + 84 and finally 16 lines.
            if (posY == imageLines && padding > 0 && lines < m_stripLines)
                padHere = std::min<uint64_t>(padding, m_stripLines - lines);
        } else {
            padHere = std::min<uint64_t>(padding, m_stripLines);
        }
        const uint64_t bytes = (lines + padHere) * lineBytes;
        bool ok = true;
        // Without padding the decoder's memory is written directly. Otherwise image and padding
        // lines are joined in m_ctx.buffer, so that they leave as one packet.
        if (padHere == 0) {
            ok = WriteData(data, bytes);
        } else if (bytes > KS_STAGE_MAX_PAYLOAD) {
            ok = WriteMarker(KS_STAGE_FAILURE);
            // Ends the loop after this pass, while still letting the decoded strip be freed below.
            written = target;
        } else {
            m_ctx.buffer.resize(std::max<uint64_t>(m_ctx.buffer.size(), bytes));
            if (lines > 0)
                std::memcpy(m_ctx.buffer.data(), data, lines * lineBytes);
            PaddingLines(m_ctx.buffer.data() + lines * lineBytes, static_cast<unsigned int>(padHere * lineBytes), type,
                         &inquiry, m_ctx.d.ScanMode);
            ok = WriteData(m_ctx.buffer.data(), bytes);
        }
        // Only now may the strip be freed, since data points into it during the write or copy
        // above.
        if (decoded != nullptr)
            pPictavo->Pict_JFreeMemory(decoded);
        if (!ok)
            return false;
        written += lines + padHere;
        padding -= static_cast<uint32_t>(padHere);
    }
    DbgPrintf(1, "JpegDecodeThread: End decode <<<-------");
    return true;
}

bool Decoder::DecodePage()
{
    const SCANPARAMETER_UNION& d = m_ctx.d;
    CScanner* model = m_ctx.item->pScanner;
    const bool reencode = model->GetFeature(static_cast<Device_Features>(kFeatureJpegReencode));
    const bool fixed = (d.CtrlMode & kFixedLength) != 0;
    // Without page information the height counts as zero.
    uint32_t imageLines = m_hasInfo ? m_info.dwImageHeight : 0;
    if (reencode && fixed)
        imageLines = std::min(imageLines, uint32_t(d.LineNum));
    // Unless SetFields ran for this page, the sizes are those ClearJfif took from the scan
    // parameters. A line count above 65535 was stored there as 0, so no header is added.
    if (m_headerFlag && m_jfif.nWidth > 0 && m_jfif.nHeight > 0) {
        DbgPrintf(1, "JpegDecodeThread: Need Add JpegHeader");
        const int result = KSJFIFWrite(&m_jfif, nullptr, 0, 1);
        if (result != JTJMSG_Ok) {
            DbgPrintf(1, "JpegDecodeThread: KSJFIF error=%d", result);
            return WriteMarker(static_cast<int32_t>(AnalyzeKSJFIFWriterErr(result)));
        }
    }
    if (m_jfif.pJFIF != nullptr && m_jfif.nJFIFSize > 0)
        StageDumpAppend(m_dumpName, m_jfif.pJFIF, uint64_t(m_jfif.nJFIFSize));
    uint32_t padding = 0;
    // Re-encoding with a fixed length both cuts and pads: for 3300 requested lines, 3000 image
    // lines get 300 of padding and 3500 are cut to 3300. Without a fixed length a page is only
    // cut, and a fixed length without re-encoding leaves the height alone.
    if (reencode && fixed) {
        if (d.LineNum > imageLines) {
            padding = d.LineNum - imageLines;
            DbgPrintf(1, "JpegDecodeThread: Need do padding lines = %d", int(padding));
        }
    } else if (!fixed) {
        imageLines = std::min(imageLines, uint32_t(d.LineNum));
    }
    // Only image lines are limited, because padding is never passed through the 16-bit decode
    // position.
    if (imageLines > kMaxJpegLines)
        return WriteMarker(KS_STAGE_FAILURE);
    if (imageLines == 0 && padding == 0)
        return WriteData(nullptr, 0);
    return DecodeStrips(imageLines, padding);
}

void Decoder::EndPage()
{
    if (pPictavo != nullptr) {
        unsigned long size = 0;
        long status = 0;
        // This call without a source receives m_ni as the last strip left it, so it has to come
        // before the memset.
        pPictavo->Pict_JpegDecoder(nullptr, nullptr, &m_ni, &size, &status);
    }
    std::memset(&m_ni, 0, sizeof(m_ni));
    ClearJfif(m_jfif);
}

// Closes one page on the current output in a fixed order: image data, page information, end
// packet, release unit. The last two are sent even when the page was not decoded, so that the next
// stage still sees the page end.
bool Decoder::Release(const PipePacketHeader& h, CExtPipe* countedInput)
{
    bool ok = true;
    if (!ShouldDecode(h)) {
        ClearJfif(m_jfif);
        m_error = true;
    } else {
        // Cleared before decoding, so that afterwards it shows whether this very page failed,
        // including a multi-feed page let through despite an earlier error.
        m_error = false;
        ok = DecodePage();
        EndPage();
        if (ok && !m_error && m_hasInfo)
            ok = WritePacket(m_out[m_side], m_infoHeader, reinterpret_cast<const uint8_t*>(&m_info),
                             KS_PAGE_INFO_SIZE);
    }
    if (ok && m_hasEnd)
        ok = WritePacket(m_out[m_side], m_endHeader, nullptr, 0);
    if (ok)
        ok = WritePacket(m_out[m_side], h, nullptr, 0);
    m_ctx.CopyCancel();
    MovePageCount(countedInput, m_out[m_side]);
    m_hasInfo = m_hasEnd = m_pageStarted = false;
    return ok;
}

// Both pages of a lockstep sheet: the front page, then the rear page with
// the front's page information and end packet. The rear device pipe counts
// no pages in this form.
bool Decoder::ReleaseSheet(const PipePacketHeader& h)
{
    // The first Release clears the three flags, yet the rear page needs the same values, so they
    // are saved beforehand.
    const PipePacketHeader infoHeader = m_infoHeader, endHeader = m_endHeader;
    const PipeImageInformation info = m_info;
    const bool hasInfo = m_hasInfo, hasEnd = m_hasEnd, fieldsSet = m_fieldsSet;
    if (!Release(h, m_in[0]))
        return false;
    // Release works only on m_jfif, so the rear data is swapped in. The front record, already
    // cleared, becomes the rear buffer for the next sheet.
    std::swap(m_jfif, m_rearJfif);
    m_infoHeader = infoHeader;
    m_endHeader = endHeader;
    m_info = info;
    m_hasInfo = hasInfo;
    m_hasEnd = hasEnd;
    m_fieldsSet = fieldsSet;
    m_side = 1;
    // Run adds one more after the sheet, so each sheet uses two numbers and the next front page is
    // odd again: 1 and 2, then 3 and 4.
    ++m_page;
    // EndPage may have wiped m_ni, and the rear page never passes through the page-start branch of
    // Data that normally sets the type.
    m_ni.InImage.ScanType = 3;
    const bool ok = Release(h, nullptr);
    m_side = 0;
    return ok;
}

// A packet the decoder does not interpret passes on; in lockstep duplex a
// copy goes to the rear page too, as the device reader does in the modes
// with a stream per side.
bool Decoder::Forward(const PipePacketHeader& h)
{
    if (!m_lockstep)
        return ForwardPacket(m_in[m_side], m_out[m_side], h, m_ctx.scratch);
    // The payload exists only once, on the front pipe, so it is read into scratch and written from
    // there to both outputs.
    bool fits = true;
    if (!ReadPayload(m_in[0], h.dwSize, m_ctx.scratch, &fits))
        return false;
    if (!fits)
        return WritePacket(m_out[0], ErrorMarker(h, KS_STAGE_FAILURE), nullptr, 0) &&
               WritePacket(m_out[1], ErrorMarker(h, KS_STAGE_FAILURE), nullptr, 0);
    return WritePacket(m_out[0], h, m_ctx.scratch.data(), h.dwSize) &&
           WritePacket(m_out[1], h, m_ctx.scratch.data(), h.dwSize);
}

void Decoder::Run()
{
    PipePacketHeader h;
    while (ReadHeader(m_in[m_side], &h)) {
        bool ok = true;
        if (IsImageData(h)) {
            ok = Data(h);
        } else if (h.dwPacketType == KS_PACKET_PAGE_INFO) {
            ok = PageInfo(h);
        } else if (IsEndPacket(h)) {
            // End packets carry no payload; anything that came with one is
            // dropped so that the held header stays a whole packet.
            m_endHeader = h;
            m_endHeader.dwSize = 0;
            m_hasEnd = true;
            // Blocks decoding at the release unit, except for a multi-feed that ShouldDecode lets
            // through.
            if (h.lStatusLong != 0)
                m_error = true;
            ok = DiscardPayload(m_in[m_side], h.dwSize);
        } else if (IsReleaseUnit(h)) {
            PipePacketHeader release = h;
            release.dwSize = 0;
            if (m_lockstep) {
                ok = DiscardPayload(m_in[0], h.dwSize) && ReleaseSheet(release);
                ++m_page;
                // One release unit covers both pages of the sheet, so a finished job can stop here
                // without waiting for a rear one.
                if (!ok || h.blJobFinished)
                    return;
                continue;
            }
            ok = DiscardPayload(m_in[m_side], h.dwSize) && Release(release, m_in[m_side]);
            const bool oddPage = m_page % 2 == 1;
            ++m_page;
            // In duplex a job-finished flag on a front page does not end the loop, since its rear
            // page is still to be read: page 1 carries on to the rear side and page 2 stops.
            if (!ok || (h.blJobFinished && !(m_duplex && oddPage)))
                return;
            if (m_duplex)
                m_side = oddPage ? 1 : 0;
            continue;
        } else {
            if (h.lStatusLong != 0) {
                DbgPrintf(1, "JpegDecodeThread: lStatusLong=%d", int(h.lStatusLong));
                m_error = true;
            }
            ok = Forward(h);
        }
        if (!ok)
            return;
    }
}

}  // namespace

void* JpegDecodeThread(void* deviceRecord)
{
    Decoder decoder(static_cast<CScannerManagerScannerItem*>(deviceRecord));
    // If a required pipe is missing, the thread ends without reading or writing a packet.
    if (decoder.Ready())
        decoder.Run();
    return nullptr;
}
