/*
 * Works out the type code and byte size of a host image and packs them with its dimensions into a
 * big-endian block. BuildHostImageInfoBlock calls the other two functions and refuses an image
 * whose size does not fit the block's 32-bit field.
 */
#include "peripherals/host_image_info.h"

#include <cstring>

#include "transport/command_block.h"

namespace {

constexpr uint8_t kBlockVersion = 100;

struct DepthCode {
    uint8_t bits;
    uint32_t code;
};

// Modes whose code depends on the depth.
constexpr DepthCode kGreyCodes[] = {{4, 8}, {8, 16}, {16, 32}};                 // mode 2
constexpr DepthCode kColourCodes[] = {{8, 64}, {24, 128}, {32, 256}, {48, 512}};  // mode 4
// Codes of the other modes, by ImageMode.
constexpr uint32_t kFixedCodes[] = {1, 2, 0, 1, 0, 4};

template <size_t N>
uint32_t ByDepth(const DepthCode (&table)[N], uint8_t bits)
{
    for (const DepthCode& entry : table)
        if (entry.bits == bits)
            return entry.code;
    // A depth that the table does not list gives code 0.
    return 0;
}

}  // namespace

// Mode 2 at 8 bits gives 16, mode 5 gives 4 at any depth, and modes from 6 up give 0. Entries 2
// and 4 of kFixedCodes only hold the places of the modes handled above.
uint32_t HostImageTypeCode(uint32_t imageMode, uint8_t bitsPerPixel)
{
    if (imageMode == 2)
        return ByDepth(kGreyCodes, bitsPerPixel);
    if (imageMode == 4)
        return ByDepth(kColourCodes, bitsPerPixel);
    return imageMode < sizeof(kFixedCodes) / sizeof(kFixedCodes[0]) ? kFixedCodes[imageMode] : 0;
}

uint64_t HostImageSize(uint32_t width, uint32_t height, uint8_t bitsPerPixel)
{
    // The 64-bit product lets the caller notice sizes beyond 32 bits: 50000 by 50000 at 24 bits is
    // 7,500,000,000 bytes.
    return uint64_t(height) * (uint64_t(width) * bitsPerPixel / 8);
}

bool BuildHostImageInfoBlock(const SENDIMAGEINFORMATION_VER200& info, uint8_t* block)
{
    const uint64_t size = HostImageSize(info.ImageWidth, info.ImageHeight, info.BitsPerPixel);
    // Tested before the block is touched, so a refusal leaves it unchanged.
    if (size > UINT32_MAX)
        return false;
    // Clears the bytes that are not set below, such as 0 and 1.
    std::memset(block, 0, KS_HOST_IMAGE_BLOCK_SIZE);
    block[2] = kBlockVersion;
    block[3] = uint8_t(KS_HOST_IMAGE_BLOCK_SIZE);
    PutBe32(block + 4, HostImageTypeCode(info.ImageMode, info.BitsPerPixel));
    PutBe32(block + 8, info.ImageWidth);
    PutBe32(block + 12, info.ImageHeight);
    PutBe32(block + 16, uint32_t(size));
    return true;
}
