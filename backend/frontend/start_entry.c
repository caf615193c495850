/* sane_kestova_ds_start in C: the multi-feed "Ask" answer -3101 lies outside
 * the SANE_Status enumeration, which C lets an enum value be and C++ does not. */
#include <sane/sane.h>
#include <stdint.h>

int32_t KsStartImage(SANE_Handle handle);

__attribute__((visibility("default"))) SANE_Status sane_kestova_ds_start(SANE_Handle handle) {
  return (SANE_Status)KsStartImage(handle);
}
