/*
 * Turns a status code into fixed English text through a table whose order must follow the
 * SANE_Status values.
 */
#include "sane_strstatus.h"

namespace {
// Indexed by SANE_Status value.
const char* const kStatusText[] = {
    "Success",
    "Operation not supported",
    "Operation was canceled",
    "Device busy",
    "Invalid argument",
    "End of file reached",
    "Document feeder jammed",
    "Document feeder out of documents",
    "Scanner cover is open",
    "Error during device I/O",
    "Out of memory",
    "Access to resource has been denied",
};
}  // namespace

extern "C" SANE_String_Const sane_strstatus(SANE_Status status) {
  // A negative status becomes a large unsigned value, so the one bound check catches it too.
  const unsigned index = static_cast<unsigned>(status);
  if (index < sizeof kStatusText / sizeof kStatusText[0]) return kStatusText[index];
  return "Unknown SANE status code";
}
