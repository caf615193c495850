// Fuzz target: option values as a frontend may send them through
// sane_control_option, on a handle built the way sane_open builds it.
// The input is a list of calls: option number, action, value length and
// value bytes; the value buffer always holds the descriptor's size, as the
// SANE interface promises the backend.
#include <sane/sane.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frontend/backend_entry.h"
#include "option_test_handle.h"
#include "options/option_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetAllFeatures(1);
  Kestova_Scanner* s = MakeTestHandle();
  size_t at = 0;
  while (at + 3 <= size) {
    const SANE_Int option = static_cast<SANE_Int>(data[at] % (NUM_OPTIONS + 2)) - 1;
    const SANE_Action action = static_cast<SANE_Action>(data[at + 1] % 3);
    const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
    at += 3;
    const SANE_Option_Descriptor* d = sane_kestova_ds_get_option_descriptor(s, option);
    const size_t room = std::max<size_t>(d && d->size > 0 ? static_cast<size_t>(d->size) : 0, sizeof(SANE_Word));
    std::vector<uint8_t> value(room + 1, 0);
    std::memcpy(value.data(), data + at, std::min(length, room));
    if (d && d->type == SANE_TYPE_STRING) value[room - 1] = 0;
    at += length;
    SANE_Int info = 0;
    sane_kestova_ds_control_option(s, option, action, value.data(), &info);
    SANE_Parameters p;
    sane_kestova_ds_get_parameters(s, &p);
  }
  FreeTestHandle(s);
  return 0;
}
