// Fills the rest of a page with the padding colour, by the sample layout
// of the application's mode.
#include <algorithm>
#include <cstring>

#include "model/scanner.h"
#include "reader/read_scan.h"
#include "registry/scanner_item.h"

namespace {

// Whole samples of `unit` bytes, each a copy of `sample`; the bytes of a
// last partial sample stay as they are. The filled part is copied onto what
// follows it, doubling each time, so a page's padding costs a few block
// copies rather than a loop over its samples.
void FillSamples(unsigned char* buffer, unsigned int length, const unsigned char* sample, unsigned int unit)
{
    const size_t whole = length - length % unit;
    if (whole == 0)
        return;
    std::memcpy(buffer, sample, unit);
    for (size_t done = unit; done < whole;) {
        const size_t n = std::min(done, whole - done);
        std::memcpy(buffer + done, buffer, n);
        done += n;
    }
}

}  // namespace

void EOPPadding(CScannerManagerScannerItem* item, unsigned char* buffer, unsigned int length,
                const unsigned char* c)
{
    SCANPARAMETER_UNION a;
    item->pScanner->GetAPScanParameter(&a);
    if (a.ScanMode == 2 && a.BitsPerPixel == 16) {
        const uint16_t value = c[0];
        unsigned char sample[2];
        std::memcpy(sample, &value, 2);
        FillSamples(buffer, length, sample, 2);
    } else if (a.ScanMode == 4 && a.BitsPerPixel == 24) {
        FillSamples(buffer, length, c, 3);
    } else if (a.ScanMode == 4 && a.BitsPerPixel == 48) {
        unsigned char sample[6];
        for (int k = 0; k < 3; ++k) {
            const uint16_t value = c[k];
            std::memcpy(sample + 2 * k, &value, 2);
        }
        FillSamples(buffer, length, sample, 6);
    } else {
        std::memset(buffer, c[0], length);
    }
}
