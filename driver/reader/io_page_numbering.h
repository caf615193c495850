// The page at which the application ended a page, in the device reader's
// own numbering: the reader counts one page per sheet in the duplex forms
// that read both sides in one cycle, and one page per infrared or
// ultraviolet group, while the application counts every delivered page.
#ifndef KS_READER_IO_PAGE_NUMBERING_H
#define KS_READER_IO_PAGE_NUMBERING_H

#include <cstdint>

// `format` is the top byte of the scan mode (8 infrared, 9 ultraviolet,
// 10 both). Integer arithmetic: a partly delivered group counts as begun.
uint32_t ReaderPageOfApplicationPage(uint32_t page, bool duplexForm, uint32_t format);

#endif
