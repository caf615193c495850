/*
 * Fills an NIDATA record from waiting raw lines and has JpegEncoder turn them into one JFIF. A
 * separate function works out, from width and MCU height alone, how many lines one chunk may hold.
 * After a failed encode no buffer reaches the caller.
 */
#include "raw_line_encoder.h"

#include <cstring>

#include "../ks_jpeg.h"
#include "nidata.h"

namespace {
// Image mode numbers by channel-sequence code of 32-bit lines.
BYTE colourMode(long channelSeq) {
    if (channelSeq == 2) return NI_MODE_RGBX32;
    if (channelSeq == 5) return NI_MODE_XRGB32;
    return NI_MODE_RGB24;
}
BYTE samplesFor(BYTE mode) { return mode == NI_MODE_RGB24 ? 3 : 4; }
}  // namespace

int32_t jpgPVRawLinesMax(long width, int mcuHeight) {
    const long blocksAcross = (width + 7) / 8;
    if (blocksAcross < 1) return 0;
    // Width 2480 gives 310 blocks across, 65535 / 310 = 211 block rows and so 1688 lines; an MCU
    // height of 16 lowers that to 1680. More than 65535 blocks across give 0.
    long lines = 8 * (65535 / blocksAcross);
    if (mcuHeight > 8) lines -= lines % mcuHeight;
    return static_cast<int32_t>(lines);
}

long jpgPVEncodeRawLines(const RawLines& in, uint8_t qualityByte, void** jfif, unsigned long* size,
                         long* status, long* outWidth, long* outHeight) {
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.BitsPerPixel = static_cast<BYTE>(in.bitsPerPixel);
    if (in.bitsPerPixel == 8) {
        ni.InImage.ScanMode = NI_MODE_GRAY;
        ni.InImage.SamplePerPixel = 1;
        ni.OutImage.OutMode = NI_MODE_GRAY;
        ni.OutImage.Gray.Compression = 2;
        ni.OutImage.Gray.JPEGQuality = qualityByte;
    } else {
        const BYTE mode = colourMode(in.channelSeq);
        ni.InImage.ScanMode = mode;
        ni.InImage.SamplePerPixel = samplesFor(mode);
        ni.OutImage.OutMode = mode;
        ni.OutImage.Color.Compression = 2;
        ni.OutImage.Color.JPEGQuality = qualityByte;
    }
    ni.InImage.Pixel = static_cast<DWORD>(in.width);
    ni.InImage.ScanTypeMaxWidth = static_cast<WORD>(in.width);
    ni.InImage.Line = static_cast<DWORD>(in.lines);
    ni.InImage.BytesPerLine = static_cast<DWORD>(in.stride);
    ni.InImage.XRes = static_cast<WORD>(in.xRes);
    ni.InImage.YRes = static_cast<WORD>(in.yRes);
    *jfif = nullptr;
    *size = 0;
    const long msg = JpegEncoder(const_cast<uint8_t*>(in.data), jfif, &ni, size, status);
    *outWidth = ni.OutImage.ImageWidth;
    *outHeight = ni.OutImage.ImageHeight;
    // The pointer was cleared before the call, so a value here was set by the encoder and has to
    // be released.
    if (msg != 0 && *jfif) {
        FreeMemory(*jfif);
        *jfif = nullptr;
    }
    return msg;
}
