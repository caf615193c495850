// Decodes one JPEG band by band from its top, with libjpeg-turbo or the own
// codec; the caller asks for lines in order.
#ifndef KS_JPEG_STRIP_DECODER_H
#define KS_JPEG_STRIP_DECODER_H

#include <cstdint>

class StripDecoder {
public:
    StripDecoder() = default;
    StripDecoder(const StripDecoder&) = delete;
    StripDecoder& operator=(const StripDecoder&) = delete;
    ~StripDecoder() { close(kAtExit); }

    // Opens the JPEG; grey decodes to 8 bits (code 0), colour to 24 bits in
    // R, G, B (code 1).
    long open(const uint8_t* jfif, unsigned long size, long* status);
    // Decodes the next `lines` lines into dst, `stride` bytes apart.
    long read(uint8_t* dst, long lines, long stride, long* status);
    // Releases the decoder: before the JPEG is opened again for the output
    // pass (`kForReopen`) or when the engine ends (`kAtExit`); the two say
    // so in their own words when the own codec's release fails.
    enum CloseReason { kForReopen, kAtExit };
    void close(CloseReason why = kForReopen);

    long bits() const { return bits_; }
    long width() const { return width_; }
    long height() const { return height_; }
    long xRes() const { return xRes_; }
    long yRes() const { return yRes_; }
    long bytesPerPixel() const { return bits_ / 8; }
    long position() const { return posY_; }

private:
    bool useLib_ = false;
    unsigned char libId_ = 0;
    int32_t ownId_ = 0;
    long posY_ = 0;
    long bits_ = 0, width_ = 0, height_ = 0, xRes_ = 0, yRes_ = 0;
};

#endif
