// Fills the rest of a page with the padding colour, by the sample layout
// of the application's mode.
#include <cstring>

#include "model/scanner.h"
#include "reader/read_scan.h"
#include "registry/scanner_item.h"

void EOPPadding(CScannerManagerScannerItem* item, unsigned char* buffer, unsigned int length,
                const unsigned char* c)
{
    SCANPARAMETER_UNION a;
    item->pScanner->GetAPScanParameter(&a);
    if (a.ScanMode == 2 && a.BitsPerPixel == 16) {
        const uint16_t sample = c[0];
        for (unsigned int i = 0; i + 2 <= length; i += 2)
            std::memcpy(buffer + i, &sample, 2);
    } else if (a.ScanMode == 4 && a.BitsPerPixel == 24) {
        for (unsigned int i = 0; i + 3 <= length; i += 3) {
            buffer[i] = c[0];
            buffer[i + 1] = c[1];
            buffer[i + 2] = c[2];
        }
    } else if (a.ScanMode == 4 && a.BitsPerPixel == 48) {
        for (unsigned int i = 0; i + 6 <= length; i += 6)
            for (int k = 0; k < 3; ++k) {
                const uint16_t sample = c[k];
                std::memcpy(buffer + i + 2 * k, &sample, 2);
            }
    } else {
        std::memset(buffer, c[0], length);
    }
}
