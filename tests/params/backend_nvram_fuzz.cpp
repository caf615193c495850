// Fuzzes the non-volatile record as the backend takes it from the driver:
// a record of either version (of the size its version gives) or a failed
// read through the newer interface, a record or a failed read through the
// flat interface, with the backend's log of every field on or off.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "backend_state.h"
#include "device/nvram.h"
#include "device/scanner_handle.h"
#include "loading/lld_binding.h"
#include "sanei/sanei_debug.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    bool newer;
    unsigned outcome;  // 0 a record, 1 a failure code, 2 success without a record
    long code;
};
Input g_in;
int g_blocksOut = 0;

// The record a driver hands out: as large as its version says.
size_t RecordSize(const uint8_t* bytes, size_t size)
{
    return size > 2 && bytes[2] == 100 ? sizeof(NVMDATA_VER100) : sizeof(NVMDATA_VER200);
}

LONG FakeReadNvm(DWORD, DWORD*, void** record, DWORD tag)
{
    if (tag != 0 || record == nullptr || *record != nullptr)
        std::abort();  // the backend reads the whole record into a new block
    if (g_in.outcome == 1)
        return g_in.code;
    if (g_in.outcome == 2)
        return 0;
    const size_t size = RecordSize(g_in.data, g_in.size);
    auto* block = static_cast<uint8_t*>(std::calloc(1, size));
    std::memcpy(block, g_in.data, std::min(size, g_in.size));
    *record = block;
    ++g_blocksOut;
    return 0;
}

LONG FakeMemFree(DWORD, void* block)
{
    --g_blocksOut;
    std::free(block);
    return 0;
}

BOOL FakeFlatRead(NVMDATA* nvm)
{
    if (g_in.outcome != 0)
        return FALSE;
    std::memset(nvm, 0, sizeof(*nvm));
    std::memcpy(nvm, g_in.data, std::min(sizeof(*nvm), g_in.size));
    return TRUE;
}

BOOL FakeLastCode(void*, long* code)
{
    *code = g_in.code;
    return TRUE;
}

// What the handle must hold after a good read, worked out here: a version
// 100 record moves one byte up behind its one-byte size.
void CheckNewerRecord(const NVMDATA_VER200& got)
{
    uint8_t want[sizeof(NVMDATA_VER200)] = {};
    const size_t size = RecordSize(g_in.data, g_in.size);
    uint8_t record[sizeof(NVMDATA_VER200)] = {};
    std::memcpy(record, g_in.data, std::min(size, g_in.size));
    if (size == sizeof(NVMDATA_VER100)) {
        std::memcpy(want, record, 2);
        want[2] = 200;
        const uint16_t full = sizeof(NVMDATA_VER200);
        std::memcpy(want + 3, &full, 2);
        std::memcpy(want + 5, record + 4, sizeof(NVMDATA_VER100) - 4);
    } else {
        std::memcpy(want, record, sizeof(want));
    }
    if (std::memcmp(&got, want, sizeof(want)) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    g_in = Input{data + 2, size - 2, (data[0] & 1) != 0, unsigned(data[0] >> 1) % 3, -2000 - long(data[1])};
    sanei_debug_kestova_ds = (data[0] & 0x80) != 0 ? 3 : 0;
    g_bNewKsApi = g_in.newer ? 1 : 0;
    KSReadNVMData = FakeReadNvm;
    KSMemFree = FakeMemFree;
    ReadNVMData = FakeFlatRead;
    GetLastStatusCode = FakeLastCode;

    auto* s = static_cast<Kestova_Scanner*>(std::calloc(1, sizeof(Kestova_Scanner)));
    std::memset(&s->newNvmdata200, 0xA5, sizeof(s->newNvmdata200));
    NVMDATA_VER200 before;
    std::memcpy(&before, &s->newNvmdata200, sizeof(before));
    KsStatus status = SANE_STATUS_GOOD;
    const int ok = ReadScannerNVRAM(s, &status);
    if ((ok == 1) != (status == SANE_STATUS_GOOD) || g_blocksOut != 0)
        std::abort();
    if (g_in.newer && ok == 1)
        CheckNewerRecord(s->newNvmdata200);
    // A failed read leaves the record as it was.
    if (g_in.newer && ok == 0 && std::memcmp(&before, &s->newNvmdata200, sizeof(before)) != 0)
        std::abort();
    if (g_in.newer && (ok == 1) != (g_in.outcome == 0))
        std::abort();
    std::free(s);
    ClearLldBindings();
    sanei_debug_kestova_ds = 0;
    return 0;
}
