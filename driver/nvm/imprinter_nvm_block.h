// The imprinter's information block as the factory initialisation resets
// it: counters cleared, the life set, the serial number and today's date.
#ifndef KS_IMPRINTER_NVM_BLOCK_H
#define KS_IMPRINTER_NVM_BLOCK_H

#include <cstdint>

struct CScannerManagerScannerItem;
struct KsNvmDate;

// Nothing is done (true) when no imprinter is attached. False with the last
// error set; a block too short for the fields is refused with -2999.
bool ResetImprinterInformation(CScannerManagerScannerItem* item, const uint8_t* serial, const KsNvmDate& today);

#endif
