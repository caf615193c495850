/*
 * Takes one packet at a time from a side's input pipe and writes the result to its output pipe,
 * through the side's image chain or unchanged when it has none. Pass is the entry: it hands image
 * data to Data and page information to PageInfo, and forwards other packets. Data adds its output
 * bytes to side.total; PageInfo turns that sum into the page's size and height and then clears it,
 * so a page's information has to come after its data. A false result means that the caller has to
 * stop.
 */
#include "stages/chain_stage.h"

#include <cstdio>
#include <cstring>

#include "image/chain/image_process.h"
#include "log/driver_log.h"
#include "pipe/ext_pipe.h"
#include "stages/stage_dump.h"
#include "stages/stage_packets.h"

bool ChainStage::Pass(ChainSide& side, const PipePacketHeader& h, bool* inPage)
{
    if (IsImageData(h)) {
        // A side without a chain keeps no dump here: its data are the
        // input's, dumped where they were written.
        const char* dumpPrefix = side.chain != nullptr ? "IPRaw" : nullptr;
        // A page begins with the first image packet after a packet of another kind, so the chain
        // is not reset between two data packets that follow each other.
        if (!*inPage)
            StartPage(side, dumpPrefix);
        *inPage = true;
        return Data(side, h, dumpPrefix);
    }
    *inPage = false;
    DbgPrintf(2, "ImageProcessThread: Forward Packet (Type=%d)", int(h.dwPacketType));
    if (IsReleaseUnit(h))
        m_ctx.CopyCancel();
    return h.dwPacketType == KS_PACKET_PAGE_INFO ? PageInfo(side, h, 0, false)
                                                 : ForwardPacket(side.in, side.out, h, m_ctx.scratch);
}

void ChainStage::DumpPassThrough(const char* dumpPrefix, const uint8_t* data, uint32_t length, bool start)
{
    if (dumpPrefix == nullptr || !StageDumpOn())
        return;
    char format[64];
    // The doubled percent signs survive this first formatting: the prefix IPRawFront gives
    // "%s-IPRawFront-%03d.raw", which StageDumpName then fills with the serial and the page.
    std::snprintf(format, sizeof(format), "%%s-%s-%%03d.raw", dumpPrefix);
    char name[160];
    StageDumpName(name, sizeof(name), format, m_ctx.Serial(), page);
    if (start)
        StageDumpStart(name);
    else
        StageDumpAppend(name, data, length);
}

void ChainStage::DumpStages(const ChainSide& side, const char* dumpPrefix, bool start)
{
    if (side.chain == nullptr) {
        if (start)
            DumpPassThrough(dumpPrefix, nullptr, 0, true);
        return;
    }
    if (dumpPrefix == nullptr || !StageDumpOn())
        return;
    char format[64];
    // The prefix IPRaw gives "%s-IPRaw%02d-%03d.raw" here, so the file of stage 2 on page 5 ends
    // in "IPRaw02-005.raw".
    std::snprintf(format, sizeof(format), "%%s-%s%%02d-%%03d.raw", dumpPrefix);
    for (DWORD i = 0; i < side.chain->GetStageCount(); ++i) {
        char name[160];
        StageDumpName(name, sizeof(name), format, m_ctx.Serial(), int(i), page);
        if (start) {
            StageDumpStart(name);
            continue;
        }
        DWORD length = 0;
        BYTE* data = nullptr;
        if (side.chain->GetStageResult(i, &length, &data))
            StageDumpAppend(name, data, length);
    }
}

void ChainStage::StartPage(ChainSide& side, const char* dumpPrefix)
{
    if (side.chain != nullptr)
        side.chain->Reset();
    DumpStages(side, dumpPrefix, true);
}

bool ChainStage::Data(ChainSide& side, PipePacketHeader h, const char* dumpPrefix)
{
    DbgPrintf(2, "ImageProcessThread : Get Image Packet size=%d", int(h.dwSize));
    // The payload has to leave the pipe even when it is not wanted, because the next header is
    // read from right behind it.
    if (m_ctx.discard || error)
        return DiscardPayload(side.in, h.dwSize);
    bool fits = true;
    if (!ReadPayload(side.in, h.dwSize, m_ctx.buffer, &fits))
        return false;
    if (!fits) {
        error = true;
        return WritePacket(side.out, ErrorMarker(h, KS_STAGE_FAILURE), nullptr, 0);
    }
    if (side.chain == nullptr) {
        DbgPrintf(2, "ImageProcessThread : No need process, pass data.");
        DumpPassThrough(dumpPrefix, m_ctx.buffer.data(), h.dwSize, false);
        side.total += h.dwSize;
        return WritePacket(side.out, h, m_ctx.buffer.data(), h.dwSize);
    }
    DbgPrintf(2, "ImageProcessThread : Process start");
    BYTE* output = nullptr;
    DWORD length = 0;
    const bool ok = side.chain->Process(m_ctx.buffer.data(), h.dwSize, &output, &length);
    DbgPrintf(2, "ImageProcessThread : Process end");
    if (!ok) {
        error = true;
        h.dwSize = 0;
        // A chain that fails but reports code 0 is given KS_STAGE_FAILURE, so that the marker does
        // not carry a zero taken from the chain.
        h.lStatusLong = side.chain->GetLastError() != 0 ? side.chain->GetLastError() : KS_STAGE_FAILURE;
        return WritePacket(side.out, h, nullptr, 0);
    }
    side.total += length;
    DumpStages(side, dumpPrefix, false);
    // The chain may return more or fewer bytes than it was given, so the header must take the
    // output length or the reader would lose its place in the stream.
    h.dwSize = length;
    return WritePacket(side.out, h, output, length);
}

bool ChainStage::PageInfo(ChainSide& side, const PipePacketHeader& h, uint32_t code, bool iruv)
{
    bool fits = true;
    if (!ReadPayload(side.in, h.dwSize, m_ctx.scratch, &fits))
        return false;
    if (!fits || h.dwSize != KS_PAGE_INFO_SIZE)
        return WritePacket(side.out, ErrorMarker(h, KS_STAGE_FAILURE), nullptr, 0);
    PipeImageInformation info;
    std::memcpy(&info, m_ctx.scratch.data(), sizeof(info));
    const SCANPARAMETER_UNION& a = m_ctx.a;
    info.dwImageWidth = a.PixelNum;
    info.dwImageSize = static_cast<uint32_t>(side.total);
    if (iruv) {
        // Here a pixel is one output byte: 500000 bytes at 1000 pixels make 500 lines. A line
        // length of 3000 covers three channels and becomes 1000, while at 8 to 15 bits it is
        // already that of one channel.
        const bool oneChannel = a.BitsPerPixel >= 8 && a.BitsPerPixel <= 15;
        info.dwImageHeight = a.PixelNum ? static_cast<uint32_t>(side.total / a.PixelNum) : 0;
        info.dwBytesPerLine = oneChannel ? a.BytesPerLine : a.BytesPerLine / 3;
        info.dwImageScanMode = code;
    } else {
        info.dwImageHeight = a.BytesPerLine ? static_cast<uint32_t>(side.total / a.BytesPerLine) : 0;
        info.dwBytesPerLine = a.BytesPerLine;
        info.dwImageScanMode = ImageModeCode(a.ScanMode, a.BitsPerPixel, info.dwImageScanMode);
    }
    side.total = 0;
    return WritePacket(side.out, h, reinterpret_cast<const uint8_t*>(&info), KS_PAGE_INFO_SIZE);
}
