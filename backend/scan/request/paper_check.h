// Whether paper waits in the feeder, through whichever call the loaded
// driver offers.
#ifndef KS_PAPER_CHECK_H
#define KS_PAPER_CHECK_H

#include <cstdint>

enum class PaperCheck { kPaper, kNoPaper, kError, kUnavailable };

// Newer interface: sensor 0 with item type 0; *code receives the driver's
// result when the call fails.
PaperCheck CheckPaperNewer(int64_t* code);
// Flat interface: bit 0 of GetADFStatus.
PaperCheck CheckPaperFlat();

#endif
