// The scan worker: reads pages ahead of the frontend into the page slots.
#ifndef KS_SCAN_WORKER_H
#define KS_SCAN_WORKER_H

// Thread routine. The argument is the handle, or null for the current one.
void* GetDataFromScannerThreadProc(void* handle);

#endif
