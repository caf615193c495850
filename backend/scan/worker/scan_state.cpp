/*
 * Defines the state that the threads of a scan job share, with its values before any job starts.
 * The semaphores have no static initializer, unlike the mutexes and the condition variable, so
 * each needs sem_init before a wait or post.
 */
#include "scan/worker/scan_state.h"

ScanTransferBuffer g_ScanTransferBuffer[KS_MAX_SCAN_TRANSFER_BUFFERS];
// While this is 0, ClaimFreeSlot returns null instead of waiting.
BYTE g_bMaxNumScanTransferBuffer = 0;
DWORD g_dwScanTransferBufferID = 1;
DWORD g_dwPagesAsked = 0;

pthread_mutex_t g_ScanThreadMutex = PTHREAD_MUTEX_INITIALIZER;
sem_t g_Sem_WaitForUnusedBuffer;
sem_t g_Sem_WaitForTransferDone;
sem_t g_Sem_WaitForDecodeJob;
pthread_mutex_t g_Mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_CondVar = PTHREAD_COND_INITIALIZER;

std::atomic<int> g_bCancelScan{0};
pthread_t g_GetScanDataThread;
pthread_t g_DoRawJpegDecodeThread;
int g_GetScanDataThread_Started = 0;
int g_DoRawJpegDecodeThread_Started = 0;
int g_GetScanDataThread_Done = 0;
long g_GetScanDataThread_Ret_Status = 0;
int g_DoRawJpegDecodeThread_Done = 0;
long g_DoRawJpegDecodeThread_Ret_Status = 0;
std::atomic<int> g_ScanSemaphoresReady{0};
std::atomic<int> g_DecodeSemaphoreReady{0};

int g_bScannerSupportJpegScan = 0;
int g_bSetGamma10 = 0;
int g_SWImageProcess_Crop = 1;
int g_SWImageProcess_AutoOrientation = 1;
int g_SWImageProcess_Rotate = 1;
