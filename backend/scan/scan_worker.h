// The scan worker: reads pages ahead of the frontend into the page slots.
#ifndef KS_SCAN_WORKER_H
#define KS_SCAN_WORKER_H

void* GetDataFromScannerThreadProc(void* unused);

#endif
