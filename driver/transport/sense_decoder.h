// Turns the device's REQUEST SENSE data into one status code and the page
// information that the device reports at the end of a page or scan.
#ifndef KS_SENSE_DECODER_H
#define KS_SENSE_DECODER_H

#include <cstddef>
#include <cstdint>

constexpr size_t KS_SENSE_LENGTH = 44;

// The page values that come with a condition; all zero without one.
struct KsSenseInformation {
    uint32_t dwSenseInfo;      // valid image bytes of the read that ended
    uint32_t dwImageWidth;
    uint32_t dwImageHeight;
    uint32_t dwImageSize;
    uint16_t wImageJPEGDRI;
    uint32_t dwImageExtra;     // kept, not interpreted
    uint32_t dwImageScanMode;
};

struct KsSenseDecoding {
    bool decoded;        // the response code was one the driver understands
    uint16_t ascAscq;    // ASC * 256 + ASCQ, 0 when not decoded
    int32_t status;      // the resulting status word (negative code or 0)
};

// Decodes `length` received bytes (missing bytes count as 0). When the
// response code is not understood, `previousStatus` stays the status, as the
// device then reported nothing the driver can read.
KsSenseDecoding DecodeSense(const uint8_t* sense, size_t length, int32_t previousStatus,
                            KsSenseInformation* info);

// The code for one sense key, 0 when the key is not a condition by itself.
int32_t SenseKeyToCode(uint8_t senseKey);
// The code for one ASC/ASCQ pair; 0 for the two pairs that defer to the key.
int32_t AscAscqToCode(uint16_t ascAscq);

#endif
