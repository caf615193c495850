// The size the content of a page takes, for blank-page detection by image
// size: what is not paper, set as a grey JPEG at 300 dpi, beyond what the
// same area of bare paper takes. A page's resolution, its type (colour,
// grey, black and white) and the tint or noise of its paper thus leave the
// measure alone; a word adds about the same bytes at 150 as at 600 dpi.
#ifndef KS_IMAGING_BLANK_PAGE_CONTENT_H
#define KS_IMAGING_BLANK_PAGE_CONTENT_H

#include <cstdint>

#include "nidata.h"
#include "page_image.h"

// Bytes of content of `page` (resolution from ni->InImage) into *bytes.
// 0 on success; the library's failure result otherwise.
long PageContentBytes(const PageImage& page, const NIDATA* ni, uint64_t* bytes, long* status);

#endif
