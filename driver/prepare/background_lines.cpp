// GetBackgroundToBuffer, ScanBackgroundToBuffer and DoClearBackground.
#include "prepare/background_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "image/chain/image_process.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "prepare/background_geometry.h"
#include "prepare/background_read_plan.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

constexpr uint16_t kDataTypeBackground = 0x9B;
constexpr uint16_t kDuplex = 4;
constexpr uint16_t kRearOnly = 5;
constexpr uint32_t kFrontList = 2;
constexpr uint32_t kRearList = 3;
constexpr DWORD kDumpLevel = 3;

// Failed leaves a zeroed buffer marked as failed; OutOfMemory leaves no buffer and a side size of
// 0.
enum class Outcome { Stored, Failed, OutOfMemory };

bool OneBitMode(uint32_t scanMode)
{
    return scanMode == 0 || scanMode == 1 || scanMode == 3 || scanMode == 5;
}

// True when the lines from an earlier call still fit this scan. Finish records the markers even
// after a failure, so the buffer pointer and dwFailed must be tested too; either one forces a new
// read.
bool Kept(const CScannerManagerScannerItem* item, const SCANPARAMETER_UNION& a, uint64_t s)
{
    const KsBackgroundState& b = item->Background;
    return b.pBuffer != nullptr && b.lMarker[0] == int32_t(a.XRes) && b.lMarker[1] == int32_t(a.ScanMode) &&
           b.lMarker[2] == int32_t(a.ScanMethod) && b.lMarker[3] == int32_t(a.byBackgroundLines) &&
           b.dwStoredPixels == a.PixelNum && b.dwSideSize == s && item->dwGammaChanged == 0 && b.dwFailed == 0;
}

// pRear points into the allocation of pBuffer, so it is cleared but never deleted by itself.
void ReleaseBuffer(KsBackgroundState& b)
{
    delete[] b.pBuffer;
    b.pBuffer = nullptr;
    b.pRear = nullptr;
}

void Dump(const char* name, const void* data, uint64_t length)
{
    if (GetDebugLevel() < kDumpLevel)
        return;
    // Deleted first so that the append does not add to an earlier dump.
    DeleteDebugRawFile(name);
    AppendDebugRawFile(name, data, static_cast<DWORD>(length));
}

void DumpSize(const char* name, uint32_t x, uint32_t y)
{
    char text[32];
    const int n = std::snprintf(text, sizeof(text), "%d x %d", int(x), int(y));
    Dump(name, text, n > 0 ? uint64_t(n) : 0);
}

// A chain for one background list, or null when the list is empty.
// *ok is false when the chain cannot be built.
std::unique_ptr<CImageProcess> MakeChain(CScanner* model, uint32_t index, const char* label, bool* ok,
                                         bool* memory)
{
    uint32_t count = 0;
    CImageProcess_InitializeParameter* list = nullptr;
    model->GetImageProcessVariable(index, &count, &list);
    if (count == 0 || list == nullptr)
        return nullptr;
    DbgPrintf(1, label, int(count));
    DumpImageProcessVariables(1, count, list);
    std::unique_ptr<CImageProcess> chain(new (std::nothrow) CImageProcess);
    if (!chain) {
        *memory = true;
        return nullptr;
    }
    // A chain that fails to initialize is still returned; the caller must check `ok` before using
    // it, as ReadAndStore does.
    if (!chain->Initialize(count, list))
        *ok = false;
    return chain;
}

// Runs one side's data through its chain (or copies them) into its part.
void StoreSide(CImageProcess* chain, const uint8_t* data, uint64_t t, uint8_t* part, uint64_t s, bool* ok)
{
    if (chain == nullptr) {
        // The two are equal when the device data were read straight into the kept buffer; nothing
        // has to move then.
        if (data != part)
            std::memcpy(part, data, std::min(t, s));
        return;
    }
    BYTE* out = nullptr;
    DWORD outLength = 0;
    if (!chain->Process(data, static_cast<DWORD>(t), &out, &outLength)) {
        *ok = false;
        return;
    }
    // The chain decides its output length, so the copy is capped at `s` to stay within this side's
    // part.
    std::memcpy(part, out, std::min<uint64_t>(outLength, s));
}

struct Step {
    CScannerManagerScannerItem* item;
    SCANPARAMETER_UNION a;
    SCANPARAMETER_UNION d;
    KsBackgroundGeometry g;
};

// Leaves the device data at `destination`: one read of the planned size, or two with the rear side
// `t` bytes after the front. The caller has already checked that the planned size fits the 32-bit
// read length.
bool ReadSides(const Step& st, const KsBackgroundReadPlan& plan, uint8_t* destination)
{
    IoObject* io = st.item->pIoObject;
    if (!io->Read(destination, static_cast<uint32_t>(plan.qwFirstRead), kDataTypeBackground))
        return false;
    Dump("ReadBackground_Front.raw", destination, plan.qwFirstRead);
    DumpSize("ReadBackground.txt", st.g.dwWidth, st.g.dwLines);
    if (plan.dwReads < 2)
        return true;
    const uint64_t t = st.g.qwDevice;
    if (!io->Read(destination + t, static_cast<uint32_t>(t), kDataTypeBackground))
        return false;
    Dump("ReadBackground_Rear.raw", destination + t, t);
    return true;
}

Outcome ReadAndStore(const Step& st)
{
    KsBackgroundState& b = st.item->Background;
    CScanner* model = st.item->pScanner;
    const uint64_t s = b.dwSideSize, t = st.g.qwDevice;
    const KsBackgroundReadPlan plan = PlanBackgroundRead(model, st.d, st.g);
    if (plan.qwWorking > UINT32_MAX || plan.qwFirstRead > UINT32_MAX)
        return Outcome::OutOfMemory;
    if (t == 0)
        return Outcome::Failed;  // the device reports no background width

    bool ok = true, memory = false;
    std::unique_ptr<CImageProcess> front =
        MakeChain(model, kFrontList, "Background Front Page Image Process Count = %i", &ok, &memory);
    std::unique_ptr<CImageProcess> rear;
    if (st.a.ScanMethod == kDuplex)
        rear = MakeChain(model, kRearList, "Background Rear Page Image Process Count = %i", &ok, &memory);
    // Tested before `ok`, so that running out of memory wins over a chain that failed to
    // initialize.
    if (memory)
        return Outcome::OutOfMemory;
    if (!ok)
        return Outcome::Failed;

    // Interleaved means the sides must be separated after reading: the plan names a block size, or
    // a single read brings both sides.
    const bool interleaved = plan.qwBlock != 0 || (plan.bTwoSides && plan.dwReads == 1);
    // Without a work buffer the device data land directly in the kept one. That needs no front
    // chain, no separating, equal sizes, and a rear half if two sides come. For a duplex scan with
    // t = s = 1000, the second read then goes to byte 1000, which is pRear itself.
    const bool working = front || interleaved || t != s || (plan.bTwoSides && b.pRear == nullptr);
    std::unique_ptr<uint8_t[]> work;
    if (working) {
        work.reset(new (std::nothrow) uint8_t[plan.qwWorking ? plan.qwWorking : 1]);
        if (!work)
            return Outcome::OutOfMemory;
    }
    uint8_t* data = working ? work.get() : b.pBuffer;
    // Interleaved data are read into the upper half and cut into the lower.
    uint8_t* destination = interleaved ? data + 2 * t : data;
    // For t = 1000, interleaved data are read in from byte 2000 of the work buffer, and the cut
    // puts the front at 0 and the rear at 1000. Past this point both layouts look the same: front
    // at `data`, rear at `data + t`.
    if (!ReadSides(st, plan, destination))
        return Outcome::Failed;
    if (interleaved) {
        if (!DeinterleaveBackground(destination, t, plan.qwBlock, data))
            return Outcome::Failed;
        Dump("ReadBackgroundDe_Front.raw", data, t);
        Dump("ReadBackgroundDe_Rear.raw", data + t, t);
    }

    // The device sends both sides but only the rear is wanted: it is taken from `data + t`, run
    // through the front chain and kept as the only side in pBuffer.
    if (st.d.ScanMethod == kDuplex && st.a.ScanMethod == kRearOnly) {
        StoreSide(front.get(), data + t, t, b.pBuffer, s, &ok);
    } else {
        StoreSide(front.get(), data, t, b.pBuffer, s, &ok);
        if (b.pRear != nullptr && plan.bTwoSides)
            StoreSide(rear.get(), data + t, t, b.pRear, s, &ok);
    }
    if (!ok)
        return Outcome::Failed;
    Dump("ReadBackgroundOut_Front.raw", b.pBuffer, s);
    DumpSize("ReadBackgroundOut.txt", b.dwStoredPixels, st.g.dwLines);
    if (st.a.ScanMethod == kDuplex && b.pRear != nullptr)
        Dump("ReadBackgroundOut_Rear.raw", b.pRear, s);
    return Outcome::Stored;
}

// One allocation serves both sides: with s = 1000, duplex takes 2000 bytes and the rear starts at
// 1000. The old buffer is freed first, so both pointers are null if the allocation fails.
bool AllocateBuffer(KsBackgroundState& b, uint64_t s, bool duplex)
{
    ReleaseBuffer(b);
    b.pBuffer = new (std::nothrow) uint8_t[duplex ? 2 * s : s];
    if (b.pBuffer == nullptr)
        return false;
    b.pRear = duplex ? b.pBuffer + s : nullptr;
    return true;
}

void Refresh(const Step& st)
{
    KsBackgroundState& b = st.item->Background;
    const uint64_t s = st.g.qwSide;
    // Checked before anything is narrowed: at the limit of 0x10000000 a duplex buffer is
    // 0x20000000 bytes, and `s` fits the 32-bit dwSideSize.
    if (s > KS_BACKGROUND_MAX_SIDE || st.g.qwDevice > KS_BACKGROUND_MAX_SIDE) {
        DbgPrintf(1, "memory allocation failed : %s", "background lines");
        ReleaseBuffer(b);
        b.dwSideSize = 0;
        return;
    }
    // Set ahead of the read, because ReadAndStore takes the side size and the stored pixels from
    // this state.
    b.dwSideSize = static_cast<uint32_t>(s);
    b.dwStoredPixels = st.a.PixelNum;
    if (s == 0 || OneBitMode(st.a.ScanMode))
        return;
    const bool duplex = st.a.ScanMethod == kDuplex;
    Outcome outcome = AllocateBuffer(b, s, duplex) ? ReadAndStore(st) : Outcome::OutOfMemory;
    if (outcome == Outcome::OutOfMemory) {
        DbgPrintf(1, "memory allocation failed : %s", "background lines");
        ReleaseBuffer(b);
        b.dwSideSize = 0;
        return;
    }
    if (outcome == Outcome::Failed) {
        DbgPrintf(1, "Read background failed");
        // The buffer exists here, since a failed allocation was handled above. Zeroing both sides
        // removes whatever a partial read or chain left, and dwFailed makes Kept refuse the buffer
        // next time.
        std::memset(b.pBuffer, 0, duplex ? 2 * s : s);
        b.dwFailed = 1;
        return;
    }
    b.dwFailed = 0;
}

// Records what the buffer was made for, then announces it. The markers are written before byReady
// is set under the mutex, so a thread that sees the flag there finds them complete. It runs
// whatever Refresh came to, so a waiting thread is woken after a failure as well.
void Finish(CScannerManagerScannerItem* item, const SCANPARAMETER_UNION& a)
{
    KsBackgroundState& b = item->Background;
    b.lMarker[0] = a.XRes;
    b.lMarker[1] = static_cast<int32_t>(a.ScanMode);
    b.lMarker[2] = a.ScanMethod;
    b.lMarker[3] = a.byBackgroundLines;
    item->dwGammaChanged = 0;
    LockKsMutex(&b.mtxBackground);
    b.byReady = 1;
    // The signal is sent only when a waiter has announced itself, and the flag is cleared so that
    // one wait gets one signal.
    if (b.byWaiting) {
        b.byWaiting = 0;
        SignalKsCondition(&b.condBackground);
    }
    UnlockKsMutex(&b.mtxBackground);
}

}  // namespace

// Returns true even when the read failed; the outcome shows only in the item's Background state,
// as dwFailed or a null pBuffer. Both parameter sets must be fetched before the geometry, and the
// side size it yields is part of the test for reuse.
bool GetBackgroundToBuffer(CScannerManagerScannerItem* item)
{
    Step st{item, {}, {}, {}};
    item->pScanner->GetAPScanParameter(&st.a);
    item->pScanner->GetNewScanParameter(&st.d);
    st.g = BackgroundGeometry(item, st.a, st.d);
    if (!Kept(item, st.a, st.g.qwSide))
        Refresh(st);
    Finish(item, st.a);
    return true;
}

bool ScanBackgroundToBuffer(CScannerManagerScannerItem*)
{
    return true;
}

// Drops the kept lines and makes the next GetBackgroundToBuffer start afresh: the null buffer and
// the raised gamma flag are each enough for Kept to refuse.
void DoClearBackground(CScannerManagerScannerItem* item)
{
    KsBackgroundState& b = item->Background;
    ReleaseBuffer(b);
    b.dwSideSize = 0;
    for (int32_t& marker : b.lMarker)
        marker = -1;
    item->dwGammaChanged = 1;
}
