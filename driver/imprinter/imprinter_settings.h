// Turning the caller's ImprinterParameter into the imprinter's settings and
// device blocks (KSSetImprinterParameter's steps between the lock bracket).
#ifndef KS_IMPRINTER_SETTINGS_H
#define KS_IMPRINTER_SETTINGS_H

#include <cstdint>

#include "ksapi_peripherals.h"

class CImprinter;

struct KsImprinterContent {
    const uint8_t* counterText;
    const uint8_t* imageData;
    const uint8_t* dateText;
    const uint8_t* multiPageSettings;
};

// Logs the record's fields.
void LogImprinterParameter(const ImprinterParameter& p);
// Checks what the caller gave against what the blocks need: a known date
// layout, data behind every non-zero size, sizes whose blocks fit 32 bits.
// 0 or -2005.
long CheckImprinterContent(const ImprinterParameter& p, const KsImprinterContent& content);
// Switches everything off, then on again as the record says, builds the
// blocks and checks the per-page settings. 0, -2005 or -2006.
long ApplyImprinterParameter(CImprinter* imprinter, const ImprinterParameter& p, const KsImprinterContent& content);

#endif
