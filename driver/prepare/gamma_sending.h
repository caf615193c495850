// Sending the stored gamma tables to the device's colour channels before
// the pages of a job.
#ifndef KS_PREPARE_GAMMA_SENDING_H
#define KS_PREPARE_GAMMA_SENDING_H

#include <cstdint>

struct CScannerManagerScannerItem;

// Chooses which stored tables go to which device channel, lets the model
// reshape each one and sends it (data type 0x81). True when every block was
// sent. Called by the device I/O reader in its job preparation and before
// later pages where the model asks for it.
bool DoSendGammaTable(CScannerManagerScannerItem* item);

// Kept for completeness; no step of a job calls them.
bool IsInvertScan(CScannerManagerScannerItem* item);
void DoInvertGammaTable(CScannerManagerScannerItem* item);

#endif
