/*
 * Searches unsorted resolution lists for exact matches and for the nearest usable value. The pair
 * functions apply the single-value searches per axis, or treat both axes as one value when they
 * may not differ.
 */
#include "convert/resolution_lookup.h"

namespace {

std::uint16_t low16(std::uint64_t v) { return static_cast<std::uint16_t>(v); }

}  // namespace

bool FindRes(std::uint16_t key, const std::uint64_t* list, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        if (low16(list[i]) == key) return true;
    return false;
}

bool FindXResYRes(std::uint16_t x, std::uint16_t y, const std::uint64_t* xList, std::uint32_t xCount,
                  const std::uint64_t* yList, std::uint32_t yCount, bool bXYDiffer) {
    if (bXYDiffer) return FindRes(x, xList, xCount) && FindRes(y, yList, yCount);
    // Without independent axes the pair must be equal, and the x list alone decides.
    return x == y && FindRes(x, xList, xCount);
}

// One pass tracks both the smallest entry not below key and the largest entry overall. With 200,
// 300 and 600 in the list, 250 gives 300, while 700 has nothing above it and gives 600.
std::uint16_t FindClosedRes(std::uint16_t key, const std::uint64_t* list, std::uint32_t count) {
    bool haveAbove = false;
    std::uint16_t above = 0;
    std::uint16_t largest = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint16_t v = low16(list[i]);
        if (v > largest) largest = v;
        if (v >= key && (!haveAbove || v < above)) {
            above = v;
            haveAbove = true;
        }
    }
    return haveAbove ? above : largest;
}

void FindClosedXResYRes(std::uint16_t* outX, std::uint16_t* outY, std::uint16_t x, std::uint16_t y,
                        const std::uint64_t* xList, std::uint32_t xCount, const std::uint64_t* yList,
                        std::uint32_t yCount, bool bXYDiffer) {
    if (bXYDiffer) {
        *outX = FindClosedRes(x, xList, xCount);
        *outY = FindClosedRes(y, yList, yCount);
        return;
    }
    // One resolution for both axes: the larger request decides.
    std::uint16_t v = y < x ? FindClosedRes(x, xList, xCount) : FindClosedRes(y, yList, yCount);
    *outX = v;
    *outY = v;
}
