/*
 * Gives a stage thread its view of the job: construction registers the thread with the log and
 * copies both requests from the model, destruction unregisters it. The other members read the
 * shared device record when called, and only the cancel flag is read under a lock.
 */
#include "stages/stage_context.h"

#include "log/driver_log.h"
#include "model/scanner.h"
#include "os/ks_thread.h"
#include "pipe/ext_pipe.h"
#include "registry/scanner_item.h"

StageContext::StageContext(CScannerManagerScannerItem* record) : item(record), threadId(GetCurrentKsThreadId())
{
    DbgNewThread(threadId);
    // Without a model, both requests keep their initial values.
    if (item->pScanner != nullptr) {
        item->pScanner->GetAPScanParameter(&a);
        item->pScanner->GetNewScanParameter(&d);
    }
}

StageContext::~StageContext()
{
    DbgDelThread(threadId);
}

void StageContext::CopyCancel()
{
    EnterKsCriticalSection(&item->csCancel);
    // The flag is a snapshot: a cancel set after this copy shows only at the next call.
    discard = item->dwCancel != 0;
    LeaveKsCriticalSection(&item->csCancel);
}

CExtPipe* StageContext::Pipe(int slot) const
{
    return item->Resources.pPipe[slot];
}

uint32_t StageContext::TransferSize() const
{
    return item->Resources.dwTransferSize;
}

bool StageContext::LockstepDuplex() const
{
    const KsJobSetup& job = item->Job;
    return job.dwDuplex != 0 && job.dwDemultiplex == 0 && job.dwEndOfFileMode == 0 && job.dwKH30Mode == 0;
}

const char* StageContext::Serial() const
{
    return item->DeviceInformation.szSerialNumber;
}

uint32_t ImageModeCode(uint32_t scanMode, uint8_t bpp, uint32_t current)
{
    switch (scanMode & 0x00FFFFFFu) {
    case 0:
    case 3: return 1;
    case 1: return 2;
    case 5: return 4;
    // Mode 2 at 8 bits gives 16; a depth not listed keeps the current code, whereas an unknown
    // mode gives 0.
    case 2: return bpp == 4 ? 8 : bpp == 8 ? 16 : bpp == 16 ? 32 : current;
    case 4: return bpp == 8 ? 64 : bpp == 24 ? 128 : bpp == 32 ? 256 : bpp == 48 ? 512 : current;
    case 6: return 1024;
    case 7: return 2048;
    default: return 0;
    }
}

void MovePageCount(CExtPipe* in, CExtPipe* out)
{
    if (in != nullptr)
        in->DecreasePageCount();
    if (out != nullptr)
        out->IncreasePageCount();
}
