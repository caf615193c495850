// State shared by the frontend's thread and the backend's workers during a
// job: the page slots, the semaphores and mutexes that link the threads, the
// workers' done flags and results, and the job-wide switches set at job
// start.
#ifndef KS_SCAN_STATE_H
#define KS_SCAN_STATE_H

#include <pthread.h>
#include <semaphore.h>

#include <atomic>

#include "device/scanner_handle.h"

// One page slot. Flags and id are read and written only under
// g_ScanThreadMutex; the data belong to whoever holds the slot.
struct ScanTransferBuffer {
  DWORD id;
  int isUsing;
  BYTE* pBuffer;
  uint64_t dwBufferSize;
  BYTE* pData;
  uint64_t dwDataSize;
  Image_Info imageInfo;
  int isNeedJpegDecode;
  int isTransferDone;
  // How far the current transfer has written: the furthest the write
  // position has been since the transfer began (NoteWrittenExtent).
  uint64_t qwWritten;
};

enum { KS_MAX_SCAN_TRANSFER_BUFFERS = 4 };

extern ScanTransferBuffer g_ScanTransferBuffer[KS_MAX_SCAN_TRANSFER_BUFFERS];
extern BYTE g_bMaxNumScanTransferBuffer;
extern DWORD g_dwScanTransferBufferID;
// Pages the frontend has asked for in this job (guarded by
// g_ScanThreadMutex); without read-ahead the worker feeds no sheet before
// its page is asked for.
extern DWORD g_dwPagesAsked;

extern pthread_mutex_t g_ScanThreadMutex;
extern sem_t g_Sem_WaitForUnusedBuffer;
extern sem_t g_Sem_WaitForTransferDone;
extern sem_t g_Sem_WaitForDecodeJob;
// The driver's image callback wakes the scan worker through these.
extern pthread_mutex_t g_Mutex;
extern pthread_cond_t g_CondVar;

extern std::atomic<int> g_bCancelScan;
// Thread handles; g_..._Started tells whether the handle is valid.
extern pthread_t g_GetScanDataThread;
extern pthread_t g_DoRawJpegDecodeThread;
extern int g_GetScanDataThread_Started;
extern int g_DoRawJpegDecodeThread_Started;
extern int g_GetScanDataThread_Done;
extern long g_GetScanDataThread_Ret_Status;
extern int g_DoRawJpegDecodeThread_Done;
extern long g_DoRawJpegDecodeThread_Ret_Status;
// Which semaphores the job start initialised (so the job end destroys only
// those). Atomic: a cancel from a signal handler or another thread posts
// the semaphores only while they exist.
extern std::atomic<int> g_ScanSemaphoresReady;
extern std::atomic<int> g_DecodeSemaphoreReady;

// Job-wide switches.
extern int g_bScannerSupportJpegScan;
extern int g_bSetGamma10;
extern int g_SWImageProcess_Crop;
extern int g_SWImageProcess_AutoOrientation;
extern int g_SWImageProcess_Rotate;

#endif
