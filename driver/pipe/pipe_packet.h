// The unit every pipeline thread writes into a pipe: a 28-byte header in
// host byte order, followed by `dwSize` payload bytes in the same pipe.
#ifndef KS_PIPE_PIPE_PACKET_H
#define KS_PIPE_PIPE_PACKET_H

#include <cstddef>
#include <cstdint>

enum KsPipePacketType : uint32_t {
    KS_PACKET_IMAGE_DATA = 0,    // image bytes; dwSize 0 with a status is an error marker
    KS_PACKET_END_OF_FILE = 1,   // one document of an end-of-file flow ended
    KS_PACKET_END_OF_SCAN = 2,   // the device reported the end of the scan
    KS_PACKET_END_OF_PAGE = 3,   // the page ended normally
    KS_PACKET_RELEASE_UNIT = 4,  // closes one page cycle
    KS_PACKET_PAGE_INFO = 6,     // PipeImageInformation follows
    KS_PACKET_MICR = 7,          // MICR record and data follow
};

// The packets a pipe's page count counts: every writer counts each end
// packet it writes, so every reader and every drain must count off the
// same ones (an end-of-file flow ends a page with several).
inline bool CountsInPageCount(uint32_t packetType)
{
    return packetType >= KS_PACKET_END_OF_FILE && packetType <= KS_PACKET_END_OF_PAGE;
}

#pragma pack(push, 1)
struct PipePacketHeader {
    uint32_t dwPacketType;
    uint8_t bADFStatus;  // bit 0: paper present
    uint8_t byPad0[3];
    uint32_t dwSize;
    uint32_t dwEffectiveSize;
    int32_t lStatusLong;
    int32_t lMessageStatusLong;
    uint8_t blJobFinished;
    uint8_t blLastImagePacket;
    // Lockstep image data: 1 when `lStatusLong` is the rear side's failure
    // (its read failed after the front side had ended its page whole); the
    // front page stands, the rear page fails with the code.
    uint8_t byRearSideStatus;
    uint8_t byPad1;
};

struct PipeImageInformation {
    uint32_t dwImageWidth;
    uint32_t dwImageHeight;
    uint32_t dwImageSize;
    uint16_t wImageJPEGDRI;
    uint32_t dwBytesPerLine;
    uint32_t dwImageScanMode;
    uint8_t byLuminanceQuant[64];
    uint8_t byChrominanceQuant[64];
};
#pragma pack(pop)

static_assert(sizeof(PipePacketHeader) == 28, "packet header is 28 bytes");
static_assert(offsetof(PipePacketHeader, bADFStatus) == 4, "header layout");
static_assert(offsetof(PipePacketHeader, dwSize) == 8, "header layout");
static_assert(offsetof(PipePacketHeader, dwEffectiveSize) == 12, "header layout");
static_assert(offsetof(PipePacketHeader, lStatusLong) == 16, "header layout");
static_assert(offsetof(PipePacketHeader, lMessageStatusLong) == 20, "header layout");
static_assert(offsetof(PipePacketHeader, blJobFinished) == 24, "header layout");
static_assert(offsetof(PipePacketHeader, blLastImagePacket) == 25, "header layout");
static_assert(sizeof(PipeImageInformation) == 150, "page information is 150 bytes");
static_assert(offsetof(PipeImageInformation, wImageJPEGDRI) == 12, "page information layout");
static_assert(offsetof(PipeImageInformation, dwBytesPerLine) == 14, "page information layout");
static_assert(offsetof(PipeImageInformation, dwImageScanMode) == 18, "page information layout");
static_assert(offsetof(PipeImageInformation, byLuminanceQuant) == 22, "page information layout");
static_assert(offsetof(PipeImageInformation, byChrominanceQuant) == 86, "page information layout");

constexpr uint32_t KS_PACKET_HEADER_SIZE = sizeof(PipePacketHeader);
constexpr uint32_t KS_PAGE_INFO_SIZE = sizeof(PipeImageInformation);
constexpr uint32_t KS_MICR_PAYLOAD_SIZE = 104;  // 24-byte record, 80 data bytes

// A header of the given type with every other field 0.
PipePacketHeader MakePacketHeader(uint32_t type);

#endif
