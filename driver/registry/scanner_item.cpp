/*
 * Brings a device record from raw storage to its defaults and takes it apart again.
 * InternalInitializeItem fills in the tables, marks the synchronisation objects invalid and then
 * creates them; when a creation fails it runs InternalDeleteItem itself, so the caller has only
 * the storage left to free. InternalDeleteItem leaves the transport object, the model object and
 * the record's own memory to its caller.
 */
#include "registry/scanner_item.h"

#include <cstring>

#include "prepare/background_lines.h"
#include "registry/jpeg_default_tables.h"

namespace {

constexpr uint8_t kDefaultPadding[6] = {220, 220, 220, 220, 0, 0};
// The weights sum to 1, so a weighted sum keeps neutral greys: 200 in each channel gives 59.8 +
// 117.4 + 22.8 = 200.
constexpr double kGreyWeights[3] = {0.299, 0.587, 0.114};

void CopyHuffman(KsHuffmanTable* out, const KsHuffmanSpec& spec)
{
    std::memcpy(out->byCounts, spec.counts, sizeof(out->byCounts));
    std::memset(out->byValues, 0, sizeof(out->byValues));
    // valueCount must not exceed the 256 bytes of byValues; a table of 12 values leaves the other
    // 244 at zero.
    std::memcpy(out->byValues, spec.values, spec.valueCount);
}

void ClearBackground(CScannerManagerScannerItem* item)
{
    KsBackgroundState& b = item->Background;
    delete[] b.pBuffer;
    b.pBuffer = nullptr;
    // Points into pBuffer, so it is cleared but not deleted.
    b.pRear = nullptr;
    b.dwSideSize = 0;
    b.dwStoredPixels = 0;
    for (int32_t& marker : b.lMarker)
        marker = -1;
}

void MarkLocksInvalid(CScannerManagerScannerItem* item)
{
    InitialInvalidKsMutex(&item->Background.mtxBackground);
    InitialInvalidKsCondition(&item->Background.condBackground);
    InitialInvalidKsCriticalSection(&item->csCancel);
    InitialInvalidKsMutex(&item->mtxPageMode);
    InitialInvalidKsCondition(&item->condPageMode);
}

}  // namespace

bool InternalInitializeItem(CScannerManagerScannerItem* item)
{
    // Overwrites whatever the record held, so this is for fresh storage only. The null pNext it
    // leaves is what lets AddItem append the record as the end of the chain.
    std::memset(static_cast<void*>(item), 0, sizeof(*item));
    std::memcpy(item->byPaddingColor, kDefaultPadding, sizeof(kDefaultPadding));
    std::memcpy(item->dGreyWeight, kGreyWeights, sizeof(kGreyWeights));
    std::memcpy(item->byLuminanceQuant, KsStdLuminanceQuant, sizeof(item->byLuminanceQuant));
    std::memcpy(item->byChrominanceQuant, KsStdChrominanceQuant, sizeof(item->byChrominanceQuant));
    CopyHuffman(&item->LuminanceAC, KsStdLuminanceAC);
    CopyHuffman(&item->LuminanceDC, KsStdLuminanceDC);
    CopyHuffman(&item->ChrominanceAC, KsStdChrominanceAC);
    CopyHuffman(&item->ChrominanceDC, KsStdChrominanceDC);
    for (int32_t& marker : item->Background.lMarker)
        marker = -1;
    InitialInvalidKsThread(&item->Reader.hReadThread);
    for (KsPipelineThread& thread : item->Resources.Thread)
        InitialInvalidKsThread(&thread.hThread);

    MarkLocksInvalid(item);
    // The chain stops at the first failure. If the critical section fails, the last two objects
    // are never created, yet InternalDeleteItem destroys all five, so each must have been marked
    // invalid beforehand.
    const bool ok = CreateKsMutex(&item->Background.mtxBackground) &&
                    CreateKsCondition(&item->Background.condBackground) &&
                    CreateKsCriticalSection(&item->csCancel) && CreateKsMutex(&item->mtxPageMode) &&
                    CreateKsCondition(&item->condPageMode);
    if (!ok)
        InternalDeleteItem(item);
    return ok;
}

void InternalDeleteItem(CScannerManagerScannerItem* item)
{
    DestroyKsMutex(&item->Background.mtxBackground);
    DestroyKsCondition(&item->Background.condBackground);
    DestroyKsCriticalSection(&item->csCancel);
    DestroyKsMutex(&item->mtxPageMode);
    DestroyKsCondition(&item->condPageMode);
    delete[] item->pHostImage;
    item->pHostImage = nullptr;
    item->dwHostImageLength = 0;
    delete[] item->pGammaTable;
    item->pGammaTable = nullptr;
    item->wGammaBytesPerHead = 0;
    // The background lines kept for the padding colours go with the device.
    DoClearBackground(item);
    ClearBackground(item);
}
