/*
 * Sends the stored gamma tables to the device, one block per entry of the plan, and can invert the
 * store itself. Sending works on a copy in a single reused block, so the model's adjustment and
 * the inversion for feature 33 never reach the store. DoInvertGammaTable does change the store,
 * which affects every later send.
 */
#include "prepare/gamma_sending.h"

#include <cstring>
#include <new>
#include <vector>

#include "log/driver_log.h"
#include "model/scanner.h"
#include "prepare/gamma_block_plan.h"
#include "prepare/prepare_support.h"
#include "registry/scanner_item.h"
#include "transport/command_block.h"
#include "transport/io_object.h"

namespace {

constexpr uint16_t kDataTypeGamma = 0x81;
constexpr uint32_t kGammaHead = 8;
constexpr int kFeatureInvertGamma = 33;
constexpr uint32_t kInquiryGammaByte = 120;

uint32_t TableSize(const CScannerManagerScannerItem* item)
{
    return item->wGammaBytesPerHead / KS_GAMMA_CHANNELS;
}

// The length field counts the head as well: a 256-byte table gives 264, stored as 0x01 0x08.
void FillHead(uint8_t* block, uint32_t n, uint8_t channel)
{
    std::memset(block, 0, kGammaHead);
    block[2] = 1;
    PutBe16(block + 3, static_cast<uint16_t>(n + kGammaHead));
    block[6] = channel;
    block[7] = 8;
}

}  // namespace

bool DoSendGammaTable(CScannerManagerScannerItem* item)
{
    CScanner* model = item->pScanner;
    SCANPARAMETER_UNION d;
    model->GetNewScanParameter(&d);
    const uint32_t n = TableSize(item);
    // A size of 0 also covers a per-head byte count too small to give each channel one entry.
    if (item->pGammaTable == nullptr || n == 0) {
        PrepareBadRequest(item, "no gamma store");
        return false;
    }
    KsGammaPlan plan{};
    if (!PlanGammaBlocks(model, d, &plan)) {
        PrepareBadRequest(item, "colour filter for gamma");
        return false;
    }
    const bool invert = HasFeature(model, kFeatureInvertGamma);
    std::vector<uint8_t> block;
    try {
        block.resize(n + kGammaHead);
    } catch (const std::bad_alloc&) {
        PrepareOutOfMemory(item, "gamma block");
        return false;
    }
    for (uint32_t i = 0; i < plan.dwCount; ++i) {
        const KsGammaBlock& b = plan.Blocks[i];
        // The head is written anew for every entry because the block is reused and the channel
        // changes.
        FillHead(block.data(), n, b.byDeviceChannel);
        // Tables lie end to end in the store, n bytes each, so table 4 with n = 256 starts at byte
        // 1024.
        std::memcpy(block.data() + kGammaHead, item->pGammaTable + uint64_t(b.byStoreTable) * n, n);
        model->AdjustSendingGammaTable(block.data() + kGammaHead, b.byStoreTable, n, &d);
        // Inversion follows the model's adjustment, which therefore sees the table as stored.
        if (invert)
            for (uint32_t k = 0; k < n; ++k)
                block[kGammaHead + k] = static_cast<uint8_t>(~block[kGammaHead + k]);
        // A failure ends the loop at once; channels sent before it are not taken back.
        if (!item->pIoObject->Send(block.data(), n + kGammaHead, kDataTypeGamma))
            return false;
    }
    return true;
}

bool IsInvertScan(CScannerManagerScannerItem*)
{
    DbgPrintf(1, "IsInvertScan: no inverted scan");
    return false;
}

// The inversion is done in place and undoes itself, so a second call restores the original table.
void DoInvertGammaTable(CScannerManagerScannerItem* item)
{
    // Only 8-bit gamma: a byte-wise NOT of 16-bit entries would not invert them.
    const CScanner* model = item->pScanner;
    // The length test comes first so that byte 120 is read only if the inquiry data reach that
    // far. A high nibble of 0 there means 8-bit gamma.
    const bool eightBit = model->GetInquiryLength() > kInquiryGammaByte &&
                          (model->InquiryBytes()[kInquiryGammaByte] >> 4) == 0;
    if (!eightBit || item->pGammaTable == nullptr)
        return;
    const uint32_t bytes = item->wGammaBytesPerHead;
    for (uint32_t i = 0; i < bytes; ++i)
        item->pGammaTable[i] = static_cast<uint8_t>(~item->pGammaTable[i]);
}
