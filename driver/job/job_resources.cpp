/*
 * Sizes, allocates and later releases the memory and pipes one scan job runs on. Setup gathers the
 * model's and job's settings, computes sizes and a thread plan from them, then allocates the
 * transfer block, the application buffer and the pipes that the plan's layout asks for. Everything
 * obtained is recorded at once in the item's Resources, so a setup that stops half-way leaves its
 * pieces there for the job end to release. At the job end the pipes are aborted first, the threads
 * joined next, and only then are buffers and pipes freed.
 */
#include "job/job_resources.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "job/job_engine_state.h"
#include "job/job_features.h"
#include "job/job_sizes.h"
#include "job/side_stall_watch.h"
#include "job/thread_plan.h"
#include "ks_status.h"
#include "log/driver_log.h"
#include "model/scanner.h"
#include "pipe/ext_pipe.h"
#include "registry/scanner_item.h"

namespace {

KsJobSizeInput SizeInput(CScannerManagerScannerItem* item)
{
    CScanner* model = item->pScanner;
    KsJobSizeInput in{};
    model->GetNewScanParameter(&in.device);
    model->GetAPScanParameter(&in.application);
    const KsJobSetup& j = item->Job;
    in.lengthUnknown = j.dwLengthUnknown != 0;
    in.continuous = j.dwContinuous != 0;
    in.duplex = j.dwDuplex != 0;
    in.demultiplex = j.dwDemultiplex != 0;
    in.deviceJpeg = j.dwDeviceJpeg != 0;
    in.duplexModeThree = in.device.ScanMethod == 4 && model->GetDuplexMode() == 3;
    in.demultiplexBlock = j.dwDemultiplexBlock;
    in.transferSize = model->GetTransferSize();
    // A negative boundary becomes 0 before the cast; -1 would otherwise turn into 4294967295.
    in.lineBoundary = uint32_t(std::max(0, model->GetLineBoundary()));
    in.jpegBoundary = uint32_t(std::max(0, model->GetJPEGSizeBoundary()));
    return in;
}

void StoreSizes(CScannerManagerScannerItem* item, const KsJobSizes& s)
{
    KsJobResources& r = item->Resources;
    r.dwPipeMemoryUsageDivider = s.dwPipeMemoryUsageDivider;
    r.qwPipeDiskModeHardLimit = s.qwPipeDiskModeHardLimit;
    r.dwBatchScanPageRange[0] = s.dwBatchScanPageRange[0];
    r.dwBatchScanPageRange[1] = s.dwBatchScanPageRange[1];
    r.qwBatchScanDisableThreshold = s.qwBatchScanDisableThreshold;
    r.dwTransferSize = s.dwTransferSize;
    r.dwJpegStripSize = s.dwJpegStripSize;
    r.qwPageBytes = uint64_t(s.llPageBytes);
    r.dwTransferUnit = s.dwTransferUnit;
    r.dwChunkSize = s.dwChunkSize;
}

// Returns null for a zero size as well as for a failed allocation, so callers report both as out
// of memory. The upper limit is 68,719,476,720 bytes. The bytes are not initialised.
uint8_t* Allocate(uint64_t size)
{
    if (size == 0 || size > 0xFFFFFFFFULL * 16)
        return nullptr;
    return new (std::nothrow) uint8_t[size];
}

// The application buffer holds a whole page of the application's lines
// as the reader fills them (BytesPerLine each), whatever the pixel width.
bool AllocateApplicationBuffer(CScannerManagerScannerItem* item, const KsJobSizes& s, KsJobFailure* f)
{
    KsJobResources& r = item->Resources;
    KsJobEngineState& state = JobStateOf(item);
    SCANPARAMETER_UNION a;
    item->pScanner->GetAPScanParameter(&a);
    uint64_t page = uint64_t(std::max<int64_t>(s.llApplicationPageBytes, 0));
    // With a known length outside continuous mode, the page is at least the application's own line
    // size times its line count. For 5,100 bytes and 7,000 lines that is 35,700,000 bytes, which
    // replaces a computed 35,000,000 but not a computed 36,000,000.
    if (!item->Job.dwLengthUnknown && !item->Job.dwContinuous)
        page = std::max<uint64_t>(page, uint64_t(a.BytesPerLine) * a.LineNum);
    state.qwApplicationPageBytes = page;
    DbgPrintf(1, "AP buffer size=%lld", static_cast<long long>(page));
    // A block size already set is used as it stands. Otherwise a default is derived from the page
    // and line sizes, and it is written back to Resources only when it had to be adjusted.
    uint64_t size = r.dwApplicationBlockSize;
    if (size == 0) {
        bool adjusted = false;
        size = DefaultApplicationBlock(page, s.dwLineBytes, &adjusted);
        if (adjusted) {
            r.dwApplicationBlockSize = uint32_t(size);
            r.byBlockSizeAdjusted = 1;
        }
    }
    r.pApplicationBuffer = Allocate(size);
    // One more attempt is made with the fallback block size. The adjusted flag is set because the
    // block size no longer is the one first chosen; ClearJobFlags resets it at the job end.
    if (r.pApplicationBuffer == nullptr) {
        SCANPARAMETER_UNION d;
        item->pScanner->GetNewScanParameter(&d);
        const bool align16 = item->pScanner->GetFeature(ksjob::kFeatureDeviceJpeg) && item->Job.dwDeviceJpeg;
        r.dwApplicationBlockSize = FallbackApplicationBlock(a, s.dwChunkSize, align16);
        DbgPrintf(1, "Allocate AP buffer fail!! , adjust AP read size = %d", static_cast<int>(r.dwApplicationBlockSize));
        DbgPrintf(1, "AP buffer size=%d", static_cast<int>(r.dwApplicationBlockSize));
        size = r.dwApplicationBlockSize;
        r.pApplicationBuffer = Allocate(size);
        r.byBlockSizeAdjusted = 1;
        if (r.pApplicationBuffer == nullptr) {
            *f = KsJobFailure{KsJobFailure::OutOfMemory, 0};
            return false;
        }
    }
    // Records the size really allocated, which can differ from the page size stored above.
    state.qwApplicationBufferSize = size;
    const uint64_t t = s.dwTransferSize;
    DbgPrintf(1, "Front device buffer=%p, Rear device buffer=%p, Image buffer=%p, AP buffer=%p",
              static_cast<void*>(r.pTransferBlock), static_cast<void*>(r.pTransferBlock + 4 * t),
              static_cast<void*>(r.pTransferBlock + 8 * t), static_cast<void*>(r.pApplicationBuffer));
    return true;
}

// Picks a pipe's lower limit by its size kind, as PipeMaximum picks the upper one. A rear read
// pipe gets the same value for both, and KS_SIZE_STAGE_DEVICE pairs the stage minimum with the
// device maximum. An unlisted kind falls back to the stage limits.
long long PipeMinimum(KsPipeSizeKind kind, const KsJobSizes& s)
{
    switch (kind) {
    case KS_SIZE_DEVICE: return s.llDeviceMin;
    case KS_SIZE_STAGE: return s.llStageMin;
    case KS_SIZE_REAR_READ: return s.llRearRead;
    case KS_SIZE_STAGE_DEVICE: return s.llStageMin;
    }
    return s.llStageMin;
}

long long PipeMaximum(KsPipeSizeKind kind, const KsJobSizes& s)
{
    switch (kind) {
    case KS_SIZE_DEVICE: return s.llDeviceMax;
    case KS_SIZE_STAGE: return s.llStageMax;
    case KS_SIZE_REAR_READ: return s.llRearRead;
    case KS_SIZE_STAGE_DEVICE: return s.llDeviceMax;
    }
    return s.llStageMax;
}

bool CreatePipes(CScannerManagerScannerItem* item, const KsPlanLayout& layout, const KsJobSizes& s,
                 KsJobFailure* f)
{
    KsJobResources& r = item->Resources;
    for (int i = 0; i < layout.pipeCount; ++i) {
        const KsPlanPipe& p = layout.pipes[i];
        const long long lo = PipeMinimum(p.size, s), hi = PipeMaximum(p.size, s);
        DbgPrintf(1, PipeCreationLogLine(p.slot), lo, hi);
        CExtPipe* pipe = new CExtPipe(item, lo, hi);  // out of memory propagates to the job start
        r.pPipe[p.slot] = pipe;
        r.pDestroyList[i] = pipe;  // released by the job end even if a later step fails
    }
    // A shared slot is a second pointer to an existing pipe. Ownership therefore stays with
    // pDestroyList alone; deleting through the slots would free such a pipe twice.
    for (int i = 0; i < layout.shareCount; ++i)
        r.pPipe[layout.shares[i].slot] = r.pPipe[layout.shares[i].source];
    // Replaces the creation order with the layout's own release order. The layout's destroy
    // entries must name each created pipe exactly once, or a pipe would leak or be deleted twice.
    for (int i = 0; i < layout.pipeCount; ++i)
        r.pDestroyList[i] = r.pPipe[layout.destroy[i]];
    WatchReadPipeSides(item);
    // The optional buffers are allocated only when the layout asks for them. A failure here leaves
    // the pipes and earlier buffers in place for the job end.
    if ((layout.buffers & KS_BUFFER_IRUV) != 0 && (r.pIRUVBlock = Allocate(3ULL * s.dwTransferSize)) == nullptr) {
        *f = KsJobFailure{KsJobFailure::OutOfMemory, 0};
        return false;
    }
    if ((layout.buffers & KS_BUFFER_JPEG_DECODE) != 0 && (r.pJpegDecodeBuffer = Allocate(s.dwJpegStripSize)) == nullptr) {
        *f = KsJobFailure{KsJobFailure::OutOfMemory, 0};
        return false;
    }
    if ((layout.buffers & KS_BUFFER_JPEG_ENCODE) != 0 &&
        (r.pJpegEncodeBuffer = Allocate(2ULL * s.dwJpegStripSize)) == nullptr) {
        *f = KsJobFailure{KsJobFailure::OutOfMemory, 0};
        return false;
    }
    return true;
}

}  // namespace

// Expects the front chain to be decided already, since its presence affects the thread plan. On
// false, the reason is in f; nothing is freed here. An exception from creating a pipe leaves f
// unwritten.
bool SetUpJobResources(CScannerManagerScannerItem* item, KsJobFailure* f)
{
    KsJobSizes s;
    const KsJobSizeInput in = SizeInput(item);
    const long code = ComputeJobSizes(in, &s);
    StoreSizes(item, s);
    const uint32_t plan = ComputeThreadPlan(item->Job, item->Resources.pChain[KS_CHAIN_FRONT] != nullptr);
    item->Job.dwThreadPlan = plan;
    DbgPrintf(1, " - Thread plan number = %d", static_cast<int>(plan));
    if (code == KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED)) {
        *f = KsJobFailure{KsJobFailure::OutOfMemory, 0};
        return false;
    }
    if (code != 0) {
        *f = KsJobFailure{KsJobFailure::Code, code};
        return false;
    }
    // Checked before the first allocation, so an unsupported plan fails with no buffers or pipes
    // to release.
    const KsPlanLayout* layout = FindPlanLayout(plan);
    if (layout == nullptr || !PlanThreadsAvailable(plan)) {
        // No pipe layout for this plan: no thread may start without the
        // pipes it uses.
        DbgPrintf(1, " Thread plan %d is not supported", static_cast<int>(plan));
        *f = KsJobFailure{KsJobFailure::Code, KS_NEG(VAZU_PARAMETER_CHECK_ERROR)};
        return false;
    }
    KsJobResources& r = item->Resources;
    DbgPrintf(1, "Allocate buffer size=%d", static_cast<int>(16 * s.dwTransferSize));
    // One block serves several users: with a transfer size of 65,536 it is 1,048,576 bytes, the
    // front device buffer starting at 0, the rear one at 262,144 and the image buffer at 524,288.
    r.pTransferBlock = Allocate(16ULL * s.dwTransferSize);
    if (r.pTransferBlock == nullptr) {
        *f = KsJobFailure{KsJobFailure::OutOfMemory, 0};
        return false;
    }
    if (!AllocateApplicationBuffer(item, s, f))
        return false;
    if (!CreatePipes(item, *layout, s, f))
        return false;
    SCANPARAMETER_UNION a;
    item->pScanner->GetAPScanParameter(&a);
    // Cache mode 1 takes the application's page limit as given, while mode 0 uses a computed one,
    // where 0 means that no limit is set. Other modes leave the pipe's page count alone.
    if (a.CacheMode == 1) {
        r.pPipe[KS_PIPE_DEVICE_FRONT]->SetMaximumPageCount(a.CacheSize);
    } else if (const uint32_t pages = a.CacheMode == 0 ? MemoryCachePageLimit(in, s) : 0; pages != 0) {
        DbgPrintf(1, " BatchScan - JPEG page limit = %u", pages);
        r.pPipe[KS_PIPE_DEVICE_FRONT]->SetMaximumPageCount(pages);
    }
    return true;
}

// Call only after the threads are joined, since they may still use these buffers. Clearing the
// pointers makes a repeated call harmless, as deleting null does nothing.
void FreeJobBuffers(CScannerManagerScannerItem* item)
{
    KsJobResources& r = item->Resources;
    delete[] r.pTransferBlock;
    delete[] r.pIRUVBlock;
    delete[] r.pJpegDecodeBuffer;
    delete[] r.pJpegEncodeBuffer;
    delete[] r.pApplicationBuffer;
    r.pTransferBlock = r.pIRUVBlock = r.pJpegDecodeBuffer = r.pJpegEncodeBuffer = r.pApplicationBuffer = nullptr;
    JobStateOf(item).qwApplicationBufferSize = 0;
}

void DeleteJobPipes(CScannerManagerScannerItem* item)
{
    KsJobResources& r = item->Resources;
    // Stops at the first empty entry, so the list must be filled from index 0 without gaps, as
    // CreatePipes does.
    for (CExtPipe*& pipe : r.pDestroyList) {
        if (pipe == nullptr)
            break;
        delete pipe;
        pipe = nullptr;
    }
    // The slots and the reader's two pipe pointers still hold the deleted addresses, shared ones
    // included, and must not outlive them.
    for (CExtPipe*& slot : r.pPipe)
        slot = nullptr;
    KsReadPipeState& read = JobStateOf(item).Read;
    read.pMain = read.pLockstep = nullptr;
}

// Goes through the owning list rather than the slots, so that a shared pipe is aborted once. The
// pipes are not deleted, because threads blocked in them still have to return.
void AbortJobPipes(CScannerManagerScannerItem* item)
{
    for (CExtPipe* pipe : item->Resources.pDestroyList)
        if (pipe != nullptr)
            pipe->Abort();
}

// StartPage leaves the reader's state alone in continuous mode, so it is set up here. The pipes
// must exist already, because their pointers are copied. The reset also drops a held release-unit
// packet and the accumulated byte counts.
void ResetReaderForContinuous(CScannerManagerScannerItem* item)
{
    KsReadPipeState& read = JobStateOf(item).Read;
    read = KsReadPipeState{};
    read.dwStage = 3;
    read.dwCurrentType = 3;
    read.byLastADFStatus = item->byPaperStatus;
    read.pMain = item->Resources.pPipe[KS_PIPE_READ_FRONT];
    read.pLockstep = item->Job.dwContinuousDuplex ? item->Resources.pPipe[KS_PIPE_READ_REAR] : nullptr;
}
