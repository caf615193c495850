/* The plain sane_start in C, like sane_kestova_ds_start: its result may be
 * the multi-feed "Ask" answer -3101, outside the SANE_Status enumeration. */
#include <sane/sane.h>

SANE_Status sane_kestova_ds_start(SANE_Handle handle);

__attribute__((visibility("default"))) SANE_Status sane_start(SANE_Handle handle) {
  return sane_kestova_ds_start(handle);
}
