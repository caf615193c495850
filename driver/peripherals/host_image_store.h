// The host image the caller hands over piece by piece, kept in the
// per-device record until a host-image job sends it.
#ifndef KS_PERIPHERALS_HOST_IMAGE_STORE_H
#define KS_PERIPHERALS_HOST_IMAGE_STORE_H

#include <cstdint>

struct CScannerManagerScannerItem;

// Releases the stored image; its length becomes 0.
void ReleaseHostImage(CScannerManagerScannerItem* item);
// Appends `size` bytes. 0, -2005 when the total would not fit the 32-bit
// length the device is sent, -2006 when memory runs out (the stored image
// is then unchanged).
long AppendHostImage(CScannerManagerScannerItem* item, const uint8_t* data, uint32_t size);
// The job start's step in host-image mode: sends the stored information
// block (data type 0x9A) and image (data type 0), then releases the image.
// Nothing is sent without the mode flag or a stored image. False leaves
// the reason in the transport's status word.
bool SendPendingHostImage(CScannerManagerScannerItem* item);

#endif
