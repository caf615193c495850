#include "reader/io_page_numbering.h"

namespace {

struct PagesPerGroup {
    uint32_t format;
    uint32_t pages;
};

// Pages the application receives for one page the device reads.
constexpr PagesPerGroup kGroups[] = {{8, 2}, {9, 2}, {10, 3}};

}  // namespace

uint32_t ReaderPageOfApplicationPage(uint32_t page, bool duplexForm, uint32_t format)
{
    if (duplexForm)
        page = (page + 1) / 2;
    for (const PagesPerGroup& g : kGroups)
        if (g.format == format)
            return (page + g.pages - 1) / g.pages;
    return page;
}
