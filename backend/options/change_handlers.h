// Handlers that keep the option table consistent after a value changed.
#ifndef KS_CHANGE_HANDLERS_H
#define KS_CHANGE_HANDLERS_H

#include "device/scanner_handle.h"

extern int g_bUpdateMultistreamInfo;

void OnColorModeChange(Kestova_Scanner* s);
void OnColorDropoutChange(Kestova_Scanner* s);
void OnBinarizationChange(Kestova_Scanner* s);
void OnBGProcessChange(Kestova_Scanner* s);
void OnDespeckleModeChange(Kestova_Scanner* s);
void OnFormLineRemovalChange(Kestova_Scanner* s);
void OnStopScanAfterMultifeedChange(Kestova_Scanner* s);
void OnAdditionalLengthDetectionChange(Kestova_Scanner* s);
void OnAutoCropDeskewChange(Kestova_Scanner* s);
void OnScanSizeChange(Kestova_Scanner* s);
SANE_Word UpdateScanLengthRange(Kestova_Scanner* s);

// The auto-colour rule: which of options 125-130 are settable for the
// current mode and source, and the two detection flags.
void ApplyAutoColorRule(Kestova_Scanner* s);

// The largest scan length of the current source, in millimetres (fixed).
SANE_Fixed SourceMaxLength(Kestova_Scanner* s, int source);
SANE_Fixed SourceMaxWidth(Kestova_Scanner* s, int source);

// Index of the long-page entry for resolution q (the walk of the table).
unsigned LongPageTargetIndex(const LONGPAGELENGTHINDEX* table, unsigned count, int q, int* target_res);

#endif
