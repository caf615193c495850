// Mapping a shared area that the companion service made. The area is the
// service's: it is used only when it is this user's and closed to others,
// and only when it is at least as large as the transfers through it.
#ifndef KS_COMPANION_TK_AREA_MAP_H
#define KS_COMPANION_TK_AREA_MAP_H

#include <cstdint>

#include "companion/tk_message.h"

// Maps `area.size` bytes of the open area `fd`, for writing when the driver
// writes the area, else for reading. False with the reason in `error`.
bool MapTKArea(int fd, const TKAreaDescription& area, uint8_t** map, const char** error);

#endif
