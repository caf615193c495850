/*
 * Chooses a 3 x 3 matrix from the scan mode and colour filter, converts each coefficient to the
 * device's fixed-point form and sends the nine words row by row. The record's grey weights feed
 * both the YCC and the grey matrix.
 */
#include "prepare/colour_matrix.h"

#include <cmath>
#include <cstring>

#include "model/scanner.h"
#include "registry/scanner_item.h"
#include "transport/command_block.h"
#include "transport/io_object.h"

namespace {

constexpr uint16_t kDataTypeMatrix = 0x83;
constexpr uint32_t kMatrixBytes = 18;
constexpr double kCrScale = 1.402;
constexpr double kCbScale = 1.772;

// Host-order value of a coefficient word.
uint16_t MatrixWordValue(double x)
{
    const uint16_t sign = x < 0 ? 0x1000 : 0;
    const double a = std::fabs(x);
    const uint16_t whole = static_cast<uint16_t>((static_cast<uint64_t>(std::floor(a)) & 3u) << 10);
    const uint16_t thousandths = static_cast<uint16_t>(std::fmod(a, 1.0) * 1000.0);
    return static_cast<uint16_t>(sign | whole | thousandths);
}

void Coefficients(const SCANPARAMETER_UNION& d, const double* w, double m[9])
{
    const uint32_t top = d.ScanMode >> 24;
    if (top == 1 || top == 2) {
        // The rows are Y, (R - Y) / 1.402 and (B - Y) / 1.772, written out per input colour. With
        // a red weight of 0.299 the red term of row two is 0.701 / 1.402 = 0.5.
        const double rows[9] = {w[0],
                                w[1],
                                w[2],
                                (1 - w[0]) / kCrScale,
                                -w[1] / kCrScale,
                                -w[2] / kCrScale,
                                -w[0] / kCbScale,
                                -w[1] / kCbScale,
                                (1 - w[2]) / kCbScale};
        std::memcpy(m, rows, sizeof(rows));
        return;
    }
    if (d.ScanMode == 4 || d.ColorFilter != 0) {
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(m, identity, sizeof(identity));
        return;
    }
    // Equal rows make all three outputs the same weighted grey.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[3 * r + c] = w[c];
}

}  // namespace

uint16_t ConvertDoubleToColorMatrixWord(double x)
{
    uint8_t be[2];
    // Going through bytes fixes the order in memory on any host, so DoSendYCCMatrix can copy the
    // word unchanged.
    PutBe16(be, MatrixWordValue(x));
    uint16_t word;
    std::memcpy(&word, be, sizeof(word));
    return word;
}

bool DoSendYCCMatrix(CScannerManagerScannerItem* item)
{
    SCANPARAMETER_UNION d;
    item->pScanner->GetNewScanParameter(&d);
    double m[9];
    Coefficients(d, item->dGreyWeight, m);
    uint8_t block[kMatrixBytes];
    for (int i = 0; i < 9; ++i) {
        const uint16_t word = ConvertDoubleToColorMatrixWord(m[i]);
        std::memcpy(block + 2 * i, &word, sizeof(word));
    }
    return item->pIoObject->Send(block, kMatrixBytes, kDataTypeMatrix);
}
