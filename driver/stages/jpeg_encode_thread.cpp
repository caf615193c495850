#include "stages/jpeg_encode_thread.h"

#include <algorithm>
#include <cstring>

#include "jpeg_wrapper/pictavo.h"
#include "log/driver_log.h"
#include "registry/scanner_item.h"
#include "stages/stage_context.h"
#include "stages/stage_dump.h"
#include "stages/stage_packets.h"

namespace {

constexpr long kCropFailedStatus = -1036;

void LogSettings(const NIDATA& ni)
{
    const char* sep = "JpegEncodeThread: =====================================";
    DbgPrintf(1, "%s", sep);
    DbgPrintf(1, "JpegEncodeThread: Ni.InImage.ScanType = %d", ni.InImage.ScanType);
    DbgPrintf(1, "JpegEncodeThread: Ni.InImage.ScanMode = %d", ni.InImage.ScanMode);
    DbgPrintf(1, "JpegEncodeThread: Ni.InImage.BitsPerPixel = %d", ni.InImage.BitsPerPixel);
    DbgPrintf(1, "JpegEncodeThread: Ni.InImage.SamplePerPixel = %d", ni.InImage.SamplePerPixel);
    DbgPrintf(1, "JpegEncodeThread: Ni.InImage.Pixel = %d", int(ni.InImage.Pixel));
    DbgPrintf(1, "JpegEncodeThread: Ni.InImage.Line = %d", int(ni.InImage.Line));
    DbgPrintf(1, "JpegEncodeThread: Ni.InImage.XRes = %d", ni.InImage.XRes);
    DbgPrintf(1, "JpegEncodeThread: Ni.InImage.YRes = %d", ni.InImage.YRes);
    DbgPrintf(1, "JpegEncodeThread: Ni.InImage.BytesPerLine = %d", int(ni.InImage.BytesPerLine));
    DbgPrintf(1, "JpegEncodeThread: Ni.OutImage.OutMode = %d", ni.OutImage.OutMode);
    DbgPrintf(1, "JpegEncodeThread: Ni.OutImage.Gray.Compression = %d", ni.OutImage.Gray.Compression);
    DbgPrintf(1, "JpegEncodeThread: Ni.OutImage.Gray.JPEGQuality = %d", ni.OutImage.Gray.JPEGQuality);
    DbgPrintf(1, "JpegEncodeThread: Ni.OutImage.Color.Compression = %d", ni.OutImage.Color.Compression);
    DbgPrintf(1, "JpegEncodeThread: Ni.OutImage.Color.JPEGQuality = %d", ni.OutImage.Color.JPEGQuality);
    DbgPrintf(1, "%s", sep);
}

// In lockstep duplex (mode 0) the final reader takes a sheet as the front
// page's packets and then the rear page as bare bytes, as many as the
// front's data packets carried. The encoder therefore holds the front page
// until the rear page is encoded, lengthens the shorter JPEG with fill
// bytes before its end marker, and writes the front packets and the rear
// bytes. The form has no rear headers: a rear page that failed fails the
// sheet through an error marker in the front page.
class Encoder {
public:
    explicit Encoder(CScannerManagerScannerItem* item);
    bool Ready() const { return m_in[0] && m_out[0] && (!m_duplex || (m_in[1] && m_out[1])); }
    void Run();

private:
    bool Data(const PipePacketHeader& h);
    bool PageInfo(PipePacketHeader h);
    bool WriteJpeg(CExtPipe* out, const uint8_t* jpeg, uint64_t size);
    bool WriteMarker(int32_t status);
    bool Emit(const PipePacketHeader& h, const uint8_t* payload, uint32_t n);
    bool Forward(const PipePacketHeader& h);
    bool Release(const PipePacketHeader& h);
    bool FlushSheet();
    void ResetCrop();

    struct Held {
        PipePacketHeader h;
        std::vector<uint8_t> data;
        bool jpegHere;  // where the page's JPEG data packets go
    };

    StageContext m_ctx;
    CExtPipe* m_in[2];
    CExtPipe* m_out[2];
    int m_side = 0;
    bool m_duplex;
    bool m_lockstep;
    bool m_error = false;
    bool m_rearFailed = false;
    std::vector<Held> m_held;
    std::vector<uint8_t> m_jpeg[2];
    bool m_pageStarted = false;
    int m_page = 1;
    NIDATA m_ni{};
    char m_dumpName[128] = {};
};

Encoder::Encoder(CScannerManagerScannerItem* item)
    : m_ctx(item), m_duplex(item->Job.dwDuplex != 0), m_lockstep(m_duplex && m_ctx.LockstepDuplex())
{
    const bool afterChain = item->Job.dwJpegWithChain != 0;
    m_in[0] = m_ctx.Pipe(afterChain ? KS_PIPE_IMAGE_OUT_FRONT : KS_PIPE_JPEG_DECODE_FRONT);
    m_in[1] = m_ctx.Pipe(afterChain ? KS_PIPE_IMAGE_OUT_REAR : KS_PIPE_JPEG_DECODE_REAR);
    m_out[0] = m_ctx.Pipe(KS_PIPE_JPEG_ENCODE_FRONT);
    m_out[1] = m_ctx.Pipe(KS_PIPE_JPEG_ENCODE_REAR);
    FillEncodeSettings(m_ctx.a, &m_ni);
    LogSettings(m_ni);
    StageDumpName(m_dumpName, sizeof(m_dumpName), "%s-JpegEncodeSrc%03d.raw", m_ctx.Serial(), m_page);
    StageDumpStart(m_dumpName);
}

bool Encoder::WriteMarker(int32_t status)
{
    PipePacketHeader h = MakePacketHeader(KS_PACKET_IMAGE_DATA);
    h.bADFStatus = 1;
    h.lStatusLong = status;
    m_error = true;
    return Emit(h, nullptr, 0);
}

bool Encoder::Emit(const PipePacketHeader& h, const uint8_t* payload, uint32_t n)
{
    if (!m_lockstep)
        return WritePacket(m_out[m_side], h, payload, n);
    if (m_side == 0)
        m_held.push_back(Held{h, std::vector<uint8_t>(payload, payload + n), false});
    else if (h.lStatusLong != 0)
        m_rearFailed = true;
    return true;
}

bool Encoder::Forward(const PipePacketHeader& h)
{
    bool fits = true;
    if (!ReadPayload(m_in[m_side], h.dwSize, m_ctx.scratch, &fits))
        return false;
    if (!fits)
        return Emit(ErrorMarker(h, KS_STAGE_FAILURE), nullptr, 0);
    return Emit(h, m_ctx.scratch.data(), h.dwSize);
}

bool Encoder::WriteJpeg(CExtPipe* out, const uint8_t* jpeg, uint64_t size)
{
    const uint32_t piece = m_ctx.TransferSize() ? m_ctx.TransferSize() : 0x100000;
    for (uint64_t at = 0; at < size;) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(piece, size - at));
        PipePacketHeader h = MakePacketHeader(KS_PACKET_IMAGE_DATA);
        h.bADFStatus = 1;
        h.dwSize = h.dwEffectiveSize = n;
        if (!WritePacket(out, h, jpeg + at, n))
            return false;
        at += n;
    }
    return true;
}

// The crop engine writes its results into the record (the output mode gets
// its JPEG bit, the output size fields are set); left there they would
// change how the next page is taken, so every page starts from the job's
// settings again.
void Encoder::ResetCrop()
{
    if (pPictavo != nullptr) {
        long status = 0;
        pPictavo->Pict_JpegCrop(nullptr, nullptr, &m_ni, nullptr, &status, 0, nullptr);
    }
    FillEncodeSettings(m_ctx.a, &m_ni);
}

bool Encoder::Data(const PipePacketHeader& h)
{
    if (!m_pageStarted) {
        m_pageStarted = true;
        if (m_duplex)
            m_ni.InImage.ScanType = m_page % 2 == 1 ? 1 : 3;
        StageDumpName(m_dumpName, sizeof(m_dumpName), "%s-JpegEncodeSrc%03d.raw", m_ctx.Serial(), m_page);
        StageDumpStart(m_dumpName);
    }
    DbgPrintf(2, "JpegEncodeThread: Get Image Packet size=%d", int(h.dwSize));
    DbgPrintf(2, "JpegEncodeThread: Effective size=%d", int(h.dwEffectiveSize));
    DbgPrintf(2, "JpegEncodeThread: Is Last Image Packet=%d", int(h.blLastImagePacket));
    if (m_error || m_ctx.discard)
        return DiscardPayload(m_in[m_side], h.dwSize);
    bool fits = true;
    if (!ReadPayload(m_in[m_side], h.dwSize, m_ctx.buffer, &fits))
        return false;
    if (!fits)
        return WriteMarker(KS_STAGE_FAILURE);
    StageDumpAppend(m_dumpName, m_ctx.buffer.data(), h.dwSize);
    const uint32_t bpl = m_ctx.a.BytesPerLine;
    m_ni.InImage.Line = bpl ? h.dwSize / bpl : 0;
    DbgPrintf(2, "JpegEncodeThread: encode lines = %d", int(m_ni.InImage.Line));
    unsigned long size = 0;
    long status = 0, strip = 0;
    const long ret = pPictavo ? pPictavo->Pict_JpegCrop(m_ctx.buffer.data(), nullptr, &m_ni, &size, &status,
                                                        h.dwSize, &strip)
                              : -1;
    if (ret == 0)
        return true;
    // The stage keeps passing the page's control packets after the marker,
    // so that the readers still see the page and job end.
    DbgPrintf(1, "JpegEncodeThread: lPictRet error=%d , lPictStatus = %d", int(ret), int(status));
    return WriteMarker(KS_STAGE_FAILURE);
}

bool Encoder::PageInfo(PipePacketHeader h)
{
    bool fits = true;
    if (!ReadPayload(m_in[m_side], h.dwSize, m_ctx.scratch, &fits))
        return false;
    if (!fits || h.dwSize != KS_PAGE_INFO_SIZE)
        return WriteMarker(KS_STAGE_FAILURE);
    PipeImageInformation info;
    std::memcpy(&info, m_ctx.scratch.data(), sizeof(info));
    uint64_t jpegSize = 0;
    if (info.dwImageHeight == 0) {
        PipePacketHeader empty = MakePacketHeader(KS_PACKET_IMAGE_DATA);
        empty.bADFStatus = 1;
        if (!Emit(empty, nullptr, 0))
            return false;
    } else if (!m_error && !m_ctx.discard) {
        // A page whose lines were discarded after the cancel has nothing to
        // fetch; the crop engine would fail on it and report the cancel as
        // an encode failure.
        void* jpeg = nullptr;
        unsigned long size = 0;
        long status = 0, height = 0;
        const long ret = pPictavo ? pPictavo->Pict_JpegCrop(nullptr, &jpeg, &m_ni, &size, &status, 0, &height) : -1;
        if (ret != 0 || status == kCropFailedStatus) {
            DbgPrintf(1, "JpegEncodeThread: lPictRet error=%d , lPictStatus = %d", int(ret), int(status));
            DbgPrintf(1, "JpegEncodeThread: encode result , lDesJpegHeight = %d", int(height));
            h.lStatusLong = KS_STAGE_FAILURE;
            m_error = true;
        } else {
            if (status != 0)
                DbgPrintf(1, "JpegEncodeThread: Warning!! has pict status = %d", int(status));
            DbgPrintf(1, "JpegEncodeThread: encode result , lDesJpegHeight = %d", int(height));
            info.dwImageHeight = static_cast<uint32_t>(height);
            jpegSize = size;
            const auto* bytes = static_cast<const uint8_t*>(jpeg);
            if (m_lockstep) {
                m_jpeg[m_side].assign(bytes, bytes + size);
                if (m_side == 0)
                    m_held.push_back(Held{PipePacketHeader{}, {}, true});
            } else if (!WriteJpeg(m_out[m_side], bytes, size)) {
                pPictavo->Pict_JFreeMemory(jpeg);
                return false;
            }
        }
        if (jpeg != nullptr)
            pPictavo->Pict_JFreeMemory(jpeg);
    }
    if (h.lStatusLong != 0 && m_lockstep && m_side == 1)
        m_rearFailed = true;
    info.dwImageSize = static_cast<uint32_t>(jpegSize);
    return Emit(h, reinterpret_cast<const uint8_t*>(&info), KS_PAGE_INFO_SIZE);
}

namespace {

// 0xFF fill bytes may stand before any marker: they lengthen a JPEG
// without changing its image.
void PadBeforeEoi(std::vector<uint8_t>& jpeg, size_t to)
{
    if (jpeg.size() >= to || jpeg.size() < 2)
        return;
    jpeg.insert(jpeg.end() - 2, to - jpeg.size(), 0xFF);
}

}  // namespace

// The lockstep sheet, once its rear page is encoded: the front page's
// packets with the front JPEG, then the rear JPEG as bare bytes of the
// same length.
bool Encoder::FlushSheet()
{
    std::vector<uint8_t>& front = m_jpeg[0];
    std::vector<uint8_t>& rear = m_jpeg[1];
    const bool rearLost = m_rearFailed || (rear.empty() != front.empty());
    PadBeforeEoi(front, rear.size());
    PadBeforeEoi(rear, front.size());
    const PipePacketHeader lost = ErrorMarker(MakePacketHeader(KS_PACKET_IMAGE_DATA), KS_STAGE_FAILURE);
    bool ok = true;
    for (Held& p : m_held) {
        if (p.jpegHere) {
            if (rearLost)
                ok = ok && WritePacket(m_out[0], lost, nullptr, 0);
            ok = ok && WriteJpeg(m_out[0], front.data(), front.size());
            continue;
        }
        if (p.h.dwPacketType == KS_PACKET_PAGE_INFO && p.data.size() == sizeof(PipeImageInformation)) {
            PipeImageInformation info;
            std::memcpy(&info, p.data.data(), sizeof(info));
            info.dwImageSize = static_cast<uint32_t>(front.size());
            std::memcpy(p.data.data(), &info, sizeof(info));
        }
        ok = ok && WritePacket(m_out[0], p.h, p.data.data(), static_cast<uint32_t>(p.data.size()));
    }
    if (ok && !front.empty())
        ok = rear.size() == front.size() ? m_out[1]->Write(static_cast<uint32_t>(rear.size()), rear.data())
                                          : WriteZeros(m_out[1], front.size(), m_ctx.TransferSize());
    m_out[0]->IncreasePageCount();
    m_held.clear();
    front.clear();
    rear.clear();
    m_rearFailed = false;
    return ok;
}

// Page boundary. In lockstep duplex the front page waits for its rear page;
// the sheet leaves at the rear page's release and counts as one page.
bool Encoder::Release(const PipePacketHeader& h)
{
    bool ok = Forward(h);
    m_ctx.CopyCancel();
    ResetCrop();
    if (m_lockstep) {
        if (m_in[m_side] != nullptr)
            m_in[m_side]->DecreasePageCount();
        if (ok && m_side == 1)
            ok = FlushSheet();
    } else {
        MovePageCount(m_in[m_side], m_out[m_side]);
    }
    return ok;
}

void Encoder::Run()
{
    PipePacketHeader h;
    while (ReadHeader(m_in[m_side], &h)) {
        bool ok = true;
        if (IsImageData(h)) {
            ok = Data(h);
        } else if (h.dwPacketType == KS_PACKET_PAGE_INFO) {
            ok = PageInfo(h);
        } else if (IsReleaseUnit(h)) {
            ok = Release(h);
            const bool oddPage = m_page % 2 == 1;
            m_pageStarted = false;
            ++m_page;
            if (!ok || (h.blJobFinished && !(m_duplex && oddPage)))
                return;
            if (m_duplex)
                m_side = oddPage ? 1 : 0;
            continue;
        } else {
            ok = Forward(h);
        }
        if (!ok)
            return;
    }
    ResetCrop();
}

}  // namespace

void FillEncodeSettings(const SCANPARAMETER_UNION& a, NIDATA* ni)
{
    std::memset(ni, 0, sizeof(*ni));
    const uint32_t mode = a.ScanMode;
    const bool colourJpeg = mode == 0x03000004 || mode == 0x04000004 || mode == 0x05000004;
    ni->InImage.ScanType = 1;
    ni->InImage.ScanMode = colourJpeg ? 4 : mode == 0x06000002 ? 2 : 0;
    ni->InImage.BitsPerPixel = a.BitsPerPixel;
    ni->InImage.SamplePerPixel = a.BitsPerPixel >= 8 && a.BitsPerPixel <= 15 ? 1 : 3;
    ni->InImage.Pixel = a.PixelNum;
    ni->InImage.BytesPerLine = a.BytesPerLine;
    ni->InImage.XRes = a.XRes;
    ni->InImage.YRes = a.YRes;
    ni->OutImage.OutMode = colourJpeg ? 0x2004 : mode == 0x06000002 ? 0x2002 : 0x2000;
    ni->OutImage.Gray.Compression = ni->OutImage.Color.Compression = 2;
    const uint8_t quality = mode == 0x03000004 ? 0x3A : mode == 0x04000004 ? 0x1A : 0x0A;
    ni->OutImage.Gray.JPEGQuality = ni->OutImage.Color.JPEGQuality = quality;
}

void* JpegEncodeThread(void* deviceRecord)
{
    Encoder encoder(static_cast<CScannerManagerScannerItem*>(deviceRecord));
    if (encoder.Ready())
        encoder.Run();
    return nullptr;
}
