// Quantisation tables for device JPEG scans: the Annex K base tables scaled
// for a target file size (KSJFIFGetQuantTb), for a quality of 0 to 100
// (KSJFIFGetQuantTbQuality) or for the image library's 16-step quality scale
// (KSJFIFGetQuantTbPV). All arithmetic is single precision where the tables
// have always been computed that way.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "jfif_tables.h"
#include "jfif_writer.h"
#include "jfif_writer_log.h"

namespace {

// Fills a luminance and a chrominance table by dividing the base tables by a scale factor, so a
// larger factor gives finer quantisation. The three entry points differ in where the factor comes
// from: page size and size level, a quality curve weighted by channels and sampling, or a 16-step
// curve worked in double precision. Each one checks its arguments before it writes to the tables,
// then scales, clamps to a byte and traces the result. No state is kept between calls.
constexpr int kMinEntry = 4;
constexpr int kMaxEntry = 255;

// r of the scaling formulas: trunc(f) - 1, or 0 when f is at most 1.
float Rounding(float f) {
    // Adding r before the division pushes the truncated quotient upwards: for f = 3.5, r is 2 and
    // an entry of 16 gives 18 / 3.5 = 5.14, so 5.
    return f <= 1.0f ? 0.0f : static_cast<float>(static_cast<int>(f) - 1);
}

int Scaled(BYTE q, float r, float f) {
    return static_cast<int>((static_cast<float>(q) + r) / f);
}

int Clamp(int v, int low, int high) {
    return std::min(std::max(v, low), high);
}

void TraceTables(const BYTE* luma, const BYTE* chroma) {
    JFIF_TRACE_TABLE("Luma table:", luma);
    JFIF_TRACE_TABLE("Chroma table:", chroma);
}

float SizeLevelBase(int channels, int sampling) {
    // A grey page takes this value whatever its sampling code; colour with sampling 3 gets three
    // times as much.
    if (channels == 1 || sampling == 0) {
        return 1215000.0f;
    }
    if (sampling == 1 || sampling == 2) {
        return 1944000.125f;
    }
    return 3645000.0f;
}

float QualityFactor(int channels, int sampling) {
    if (channels != 3) {
        return 0.6f;
    }
    if (sampling == 0) {
        return 0.25f;
    }
    return sampling == 3 ? 0.8f : 0.43f;
}

// The quality curve: steeper towards the high qualities.
float QualityScale(int quality) {
    // Quality becomes a q of 0 to 60, and x picks the piece of the curve. Quality 50 gives q = 30
    // and x = 70, so 20 * 0.4 + 12 = 20. The int casts cut the product to two decimals, in the
    // last piece to whole steps.
    const int q = quality * 60 / 100;
    const int x = q + 40;
    if (x < 51) {
        return static_cast<float>(static_cast<int>(static_cast<float>(x) * 0.22f * 100.0f)) / 100.0f + 1.0f;
    }
    if (x < 76) {
        return static_cast<float>(static_cast<int>(static_cast<float>(q - 10) * 0.4f * 100.0f)) / 100.0f + 12.0f;
    }
    if (x < 91) {
        return static_cast<float>(static_cast<int>(static_cast<float>(q - 35) * 0.53333336f * 100.0f)) / 100.0f +
               22.0f;
    }
    return static_cast<float>(static_cast<int>(static_cast<float>(q - 50) * 0.7f)) + 30.0f;
}

double PvScale(int quality) {
    const int q = quality * 78 / 15;
    const int x = q + 21;
    if (x < 51) {
        // At quality 0, x is 21 and s is 0.672, so the scale is about 0.45; a scale below 1 makes
        // entries larger than the base ones.
        const double s = (x * 0.025) / 50 * 64;
        return s * s;
    }
    if (x < 76) {
        return ((q - 29) * 0.045 / 25) * 32 + 1;
    }
    if (x < 91) {
        return ((q - 54) * 1.5 / 15) * 20 + 1.44;
    }
    return ((q - 69) * 6.0 / 10) * 12 + 31.44;
}

}  // namespace

extern "C" int KSJFIFGetQuantTb(int nSizeLevel, int nChannels, int nSampling, int nDocWidth, int nDocHeight,
                                BYTE* pLumaTable, BYTE* pChromaTable) {
    JFIF_TRACE("In");
    JFIF_TRACE("nSizeLevel = %d", nSizeLevel);
    JFIF_TRACE("nChannels = %d", nChannels);
    JFIF_TRACE("nSampling = %d", nSampling);
    JFIF_TRACE("nDocWidth = %d", nDocWidth);
    JFIF_TRACE("nDocHeight = %d", nDocHeight);
    const int level = nSizeLevel < 1 ? 1 : nSizeLevel;
    if (pLumaTable == nullptr || pChromaTable == nullptr || (nChannels != 1 && nChannels != 3) ||
        (nChannels == 3 && (nSampling < 0 || nSampling > 3))) {
        JFIF_TRACE("Error!! Wrong parameters.");
        JFIF_TRACE("ret = %d", JTJMSG_WrongArg);
        return JTJMSG_WrongArg;
    }
    // Partial blocks are rounded up, and 64 bits keep the product from overflowing. The floor of
    // 40000 stops the factor from growing further on small pages.
    const int64_t blocks = (int64_t(nDocWidth) + 7) / 8 * ((int64_t(nDocHeight) + 7) / 8);
    const float divisor = static_cast<float>(std::max<int64_t>(blocks, 40000));
    // A 1700 x 2200 colour page with sampling 0 has 213 * 275 = 58575 blocks; level 1 gives f =
    // 3.46 and r = 2, so a base entry of 16 becomes 5.
    float f = SizeLevelBase(nChannels, nSampling) / divisor * static_cast<float>(level) / 6.0f;
    // With f at least 1 the scaling cannot raise an entry above its base value, and Scaled cannot
    // divide by zero.
    f = std::min(std::max(f, 1.0f), 255.0f);
    const float r = Rounding(f);
    for (int i = 0; i < 64; ++i) {
        // Values of 256 and above end at the cap as well, which is below 256.
        pLumaTable[i] = static_cast<BYTE>(
            Clamp(Scaled(BaseLuminanceQuant[i], r, f), kMinEntry, std::min<int>(kMaxEntry, LuminanceQuantCaps[i])));
        pChromaTable[i] = static_cast<BYTE>(Clamp(Scaled(BaseChrominanceQuant[i], r, f), kMinEntry, kMaxEntry));
    }
    TraceTables(pLumaTable, pChromaTable);
    JFIF_TRACE("ret = %d", JTJMSG_Ok);
    return JTJMSG_Ok;
}

extern "C" int KSJFIFGetQuantTbQuality(int nQuality, int nSampling, int nChannels, BYTE* pLumaTable,
                                       BYTE* pChromaTable) {
    JFIF_TRACE("In");
    JFIF_TRACE("nQuality = %d", nQuality);
    JFIF_TRACE("nSampling = %d", nSampling);
    JFIF_TRACE("nChannels = %d", nChannels);
    if (nQuality > 100 || nQuality < 0 || pLumaTable == nullptr || pChromaTable == nullptr) {
        JFIF_TRACE("Error!! Wrong parameters.");
        JFIF_TRACE("ret = %d", JTJMSG_WrongArg);
        return JTJMSG_WrongArg;
    }
    // Channel counts other than 3 take the grey factor here. The product stays well above 1, as
    // the curve starts at about 9.8 and the smallest factor is 0.25.
    const float f = QualityFactor(nChannels, nSampling) * QualityScale(nQuality);
    const float r = Rounding(f);
    for (int i = 0; i < 64; ++i) {
        pLumaTable[i] = static_cast<BYTE>(Clamp(Scaled(BaseLuminanceQuant[i], r, f), kMinEntry, kMaxEntry));
        pChromaTable[i] = static_cast<BYTE>(Clamp(Scaled(BaseChrominanceQuant[i], r, f), kMinEntry, kMaxEntry));
    }
    TraceTables(pLumaTable, pChromaTable);
    JFIF_TRACE("ret = %d", JTJMSG_Ok);
    return JTJMSG_Ok;
}

extern "C" int KSJFIFGetQuantTbPV(int nQuality, BYTE* pLumaTable, BYTE* pChromaTable) {
    JFIF_TRACE("In");
    JFIF_TRACE("nQuality = %d", nQuality);
    if (nQuality > 15 || nQuality < 0 || pLumaTable == nullptr || pChromaTable == nullptr) {
        JFIF_TRACE("Error!! Wrong parameters.");
        JFIF_TRACE("ret = %d", JTJMSG_WrongArg);
        return JTJMSG_WrongArg;
    }
    const double s = PvScale(nQuality);
    const double r = s <= 1.0 ? 0.0 : static_cast<double>(static_cast<int>(s) - 1);
    const BYTE* base[2] = {BaseLuminanceQuant, BaseChrominanceQuant};
    BYTE* out[2] = {pLumaTable, pChromaTable};
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < 64; ++i) {
            int v = static_cast<int>((base[t][i] + r) * (1.0 / s));
            if (ZzToOrg[i] < 7) {
                // Adding 0.5 rounds to nearest, so an entry of 1 stays 1 instead of dropping to 0.
                v = static_cast<int>(v * 0.9 + 0.5);
            } else if (ZzToOrg[i] < 16) {
                v = static_cast<int>(v * 0.95 + 0.5);
            }
            // The lower bound is 1 here, not kMinEntry. The upper one has to act before the cast:
            // at quality 0 a base entry of 121 comes to 267.
            out[t][i] = static_cast<BYTE>(Clamp(v, 1, kMaxEntry));
        }
    }
    TraceTables(pLumaTable, pChromaTable);
    JFIF_TRACE("ret = %d", JTJMSG_Ok);
    return JTJMSG_Ok;
}
