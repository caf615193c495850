/*
 * Resets the information block of an attached imprinter by reading it, patching it and sending it
 * back. ResetImprinterInformation first lets ImprinterAttached decide whether there is anything to
 * do, then learns the block's length from an information read. PatchBlock changes only its own
 * fields, so the rest returns to the device as it was read. A failure at any step ends the work
 * before the block is sent.
 */
#include "nvm/imprinter_nvm_block.h"

#include <cstring>
#include <new>
#include <vector>

#include "general/io_command.h"
#include "interface/inquiry_view.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "nvm/nvm_date.h"
#include "nvm/nvm_layout.h"
#include "registry/scanner_item.h"
#include "transport/command_block.h"

namespace {

constexpr uint32_t kImprinterByte = 97;
constexpr unsigned kImprinterBit = 2;
constexpr uint16_t kStatusType = 0x200;
constexpr uint16_t kInformationType = 0x201;
constexpr uint16_t kBlockType = 0x20B;
constexpr uint32_t kStatusSize = 71;
constexpr uint32_t kPresentByte = 7;
constexpr uint32_t kBlockLengthAt = 7;
constexpr uint32_t kHeader = 7;
constexpr uint32_t kLastPatchedByte = 118;  // the year WORD at 117
constexpr uint32_t kLargestBlock = 0x100000;
constexpr uint32_t kImprinterLife = 112500000;

struct Patch {
    uint32_t offset;
    uint8_t bytes;  // cleared
};
// Offsets count from the start of the whole block, its 7-byte header included. The first entry
// clears bytes 17 to 20.
const Patch kCleared[] = {{17, 4}, {21, 4}, {55, 2}, {57, 2}, {59, 2}};

// The return value tells whether the question could be answered, `attached` what the answer is. A
// device whose inquiry data lacks the bit is not asked for its status and counts as having no
// imprinter.
bool ImprinterAttached(CScannerManagerScannerItem* item, bool* attached)
{
    CScanner* m = item->pScanner;
    *attached = false;
    if (!InquiryView(m->InquiryBytes(), m->GetInquiryLength()).Bit(kImprinterByte, kImprinterBit))
        return true;
    uint8_t status[kStatusSize] = {};
    if (!ReadIOCommand(item, status, sizeof(status), kStatusType))
        return false;
    *attached = (status[kPresentByte] & 1) != 0;
    return true;
}

// Writes up to byte 118 without checks, so the block must have at least 119 bytes. `serial` must
// point to KS_NVM_SN_BYTES bytes.
void PatchBlock(std::vector<uint8_t>& block, const uint8_t* serial, const KsNvmDate& today)
{
    for (const Patch& p : kCleared)
        std::memset(&block[p.offset], 0, p.bytes);
    PutBe32(&block[25], kImprinterLife);
    std::memcpy(&block[89], serial, KS_NVM_SN_BYTES);
    PutBe16(&block[113], today.month);
    PutBe16(&block[115], today.day);
    PutBe16(&block[117], today.year);
}

}  // namespace

bool ResetImprinterInformation(CScannerManagerScannerItem* item, const uint8_t* serial, const KsNvmDate& today)
{
    bool attached = false;
    if (!ImprinterAttached(item, &attached))
        return false;
    if (!attached)
        return true;
    uint8_t information[kStatusSize] = {};
    if (!ReadIOCommand(item, information, sizeof(information), kInformationType))
        return false;
    // The device names the block's length; the fields patched must lie in it.
    const uint32_t length = GetBe32(&information[kBlockLengthAt]);
    // The first test also keeps the sum from wrapping. A length of 111 gives 118 bytes, whose last
    // index is 117, and is refused; 112 gives 119 bytes and just holds the year.
    if (length > kLargestBlock || length + kHeader <= kLastPatchedByte) {
        DbgPrintf(1, "Imprinter information block of %u bytes cannot hold its fields", length);
        item->LastStatus.LastError = KS_NEG(VAZU_UNKNOW_ERROR);
        return false;
    }
    std::vector<uint8_t> block;
    try {
        block.assign(length + kHeader, 0);
    } catch (const std::bad_alloc&) {
        item->LastStatus.LastError = KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
        return false;
    }
    // The read must come before the patch, since the block so far holds only zeros.
    if (!ReadIOCommand(item, block.data(), uint32_t(block.size()), kBlockType))
        return false;
    PatchBlock(block, serial, today);
    return SendIOCommand(item, block.data(), uint32_t(block.size()), kBlockType);
}
