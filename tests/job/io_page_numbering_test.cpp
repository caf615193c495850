// The application's page number at which it ended a page, as the device
// reader counts pages: one per sheet in the two-sided forms, one per
// infrared/ultraviolet group.
#include <gtest/gtest.h>

#include "reader/io_page_numbering.h"

namespace {

struct NumberingCase {
    uint32_t page;
    bool duplexForm;
    uint32_t format;
    uint32_t expected;
};

TEST(ReaderPageNumbering, ApplicationPagesMapToReaderPages)
{
    const NumberingCase cases[] = {
        {1, false, 0, 1},  {5, false, 2, 5},                                      // simplex: as counted
        {1, true, 0, 1},   {2, true, 0, 1},   {3, true, 0, 2}, {4, true, 0, 2},  // sides of one sheet
        {1, false, 8, 1},  {2, false, 8, 1},  {3, false, 9, 2},                   // infrared or ultraviolet pairs
        {1, false, 10, 1}, {3, false, 10, 1}, {4, false, 10, 2},                  // infrared with ultraviolet
        {4, true, 8, 1},   {5, true, 8, 2},   {7, true, 10, 2}, {6, true, 10, 1}, // both rules, duplex first
        {0, true, 10, 0},                                                         // no end page stored
    };
    for (const NumberingCase& c : cases)
        EXPECT_EQ(ReaderPageOfApplicationPage(c.page, c.duplexForm, c.format), c.expected)
            << "page " << c.page << " duplex " << c.duplexForm << " format " << c.format;
}

}  // namespace
