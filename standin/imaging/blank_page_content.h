// The size the content of a page takes, for blank-page detection by image
// size: what is not paper on its blank-page plane, set as a grey JPEG at
// 300 dpi, beyond what the same area of bare paper takes. A word adds
// about the same bytes at 150 as at 600 dpi.
#ifndef KS_IMAGING_BLANK_PAGE_CONTENT_H
#define KS_IMAGING_BLANK_PAGE_CONTENT_H

#include <cstdint>

#include "nidata.h"
#include "blank_page_plane.h"

// Bytes of content of `plane` (of the page that ni describes) into *bytes.
// 0 on success; the library's failure result otherwise.
long PageContentBytes(const BlankPlane& plane, const NIDATA* ni, uint64_t* bytes, long* status);

#endif
