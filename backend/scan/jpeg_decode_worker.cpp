/*
 * Ends the decode thread at once with SANE_STATUS_UNSUPPORTED and posts the semaphore to wake a
 * waiting consumer.
 */
#include "jpeg_decode_worker.h"

#include "scan_state.h"

void* DoRawJpegDecodeThreadProc(void*) {
  pthread_mutex_lock(&g_ScanThreadMutex);
  g_DoRawJpegDecodeThread_Done = 1;
  g_DoRawJpegDecodeThread_Ret_Status = SANE_STATUS_UNSUPPORTED;
  pthread_mutex_unlock(&g_ScanThreadMutex);
  sem_post(&g_Sem_WaitForTransferDone);
  return nullptr;
}
