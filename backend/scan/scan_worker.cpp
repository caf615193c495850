/*
 * Finishes at once without reading a page; flag and status are set before the semaphore wakes a
 * waiter.
 */
#include "scan_worker.h"

#include "scan_state.h"

void* GetDataFromScannerThreadProc(void*) {
  pthread_mutex_lock(&g_ScanThreadMutex);
  g_GetScanDataThread_Done = 1;
  g_GetScanDataThread_Ret_Status = SANE_STATUS_UNSUPPORTED;
  pthread_mutex_unlock(&g_ScanThreadMutex);
  sem_post(&g_Sem_WaitForTransferDone);
  return nullptr;
}
