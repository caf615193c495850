// The 36-byte image information block that describes a host image to the
// device (SEND data type 0x9A), built from the caller's description.
#ifndef KS_PERIPHERALS_HOST_IMAGE_INFO_H
#define KS_PERIPHERALS_HOST_IMAGE_INFO_H

#include <cstdint>

#include "ksapi_records.h"

constexpr uint32_t KS_HOST_IMAGE_BLOCK_SIZE = 36;

// The device's image type code for ImageMode 0-5 and the bits per pixel;
// 0 for a depth the mode does not have.
uint32_t HostImageTypeCode(uint32_t imageMode, uint8_t bitsPerPixel);
// height x (width x bits / 8, truncated), in 64 bits.
uint64_t HostImageSize(uint32_t width, uint32_t height, uint8_t bitsPerPixel);
// False when the image size does not fit the block's 32-bit field.
bool BuildHostImageInfoBlock(const SENDIMAGEINFORMATION_VER200& info, uint8_t* block);

#endif
