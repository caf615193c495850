/*
 * Collects a host image in the device record and sends it at job start. AppendHostImage joins the
 * pieces in one buffer that the record owns; SendPendingHostImage sends the information block
 * first, then the image, and frees the buffer. A release clears pointer and length together, so
 * the next append starts from nothing.
 */
#include "peripherals/host_image_store.h"

#include <cstring>
#include <new>

#include "ks_status.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {
constexpr uint16_t kInfoType = 0x009A;
constexpr uint16_t kImageType = 0x0000;
constexpr uint32_t kInfoLengthAt = 3;
}  // namespace

void ReleaseHostImage(CScannerManagerScannerItem* item)
{
    delete[] item->pHostImage;
    item->pHostImage = nullptr;
    item->dwHostImageLength = 0;
}

long AppendHostImage(CScannerManagerScannerItem* item, const uint8_t* data, uint32_t size)
{
    if (size == 0)
        return 0;
    if (data == nullptr)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    const uint64_t total = uint64_t(item->dwHostImageLength) + size;
    // With 0xFFFFFFF0 bytes stored, 15 more still fit and 16 more are refused.
    if (total > UINT32_MAX)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    uint8_t* grown = new (std::nothrow) uint8_t[size_t(total)];
    if (grown == nullptr)
        return KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
    if (item->dwHostImageLength != 0)
        std::memcpy(grown, item->pHostImage, item->dwHostImageLength);
    std::memcpy(grown + item->dwHostImageLength, data, size);
    delete[] item->pHostImage;
    item->pHostImage = grown;
    item->dwHostImageLength = uint32_t(total);
    return 0;
}

bool SendPendingHostImage(CScannerManagerScannerItem* item)
{
    if (!item->byHostImageMode || item->pHostImage == nullptr || item->dwHostImageLength == 0)
        return true;
    IoObject* io = item->pIoObject;
    // The block carries its own length in byte 3, which sets how many bytes go out.
    if (!io->Send(item->byHostImageInfo, item->byHostImageInfo[kInfoLengthAt], kInfoType))
        return false;
    if (!io->Send(item->pHostImage, item->dwHostImageLength, kImageType))
        return false;
    // Reached only after both sends succeeded; a failed send leaves the image stored.
    ReleaseHostImage(item);
    return true;
}
