/*
 * Works out whether the page just taken is a front (1) or a rear (0).
 */
#include "page_side.h"

#include "sanei/sanei_debug.h"

int NextPageSide(int source_mode, int previous_front, bool merging) {
  switch (source_mode) {
    case KS_ADF_REAR:
      return 0;
    case KS_ADF_DUPLEX:
      // A merged sheet is one image and counts as a front.
      return merging ? 1 : !previous_front;
    default:
      return 1;
  }
}

void SetPageSide(Kestova_Scanner* s) {
  // Page 0 keeps the value bFrontScan already has.
  if (s->page != 0) s->bFrontScan = NextPageSide(s->source_mode, s->bFrontScan, s->adv_setting.MergeTwoSides != 0);
  DBG(3, "s->page = %d, s->bFrontScan = %d\n", s->page, s->bFrontScan);
}
