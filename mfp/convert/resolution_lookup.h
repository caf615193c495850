// Resolution lookups in the device's resolution lists: whether a pair is
// offered, and which offered pair to capture at when it is not.
#ifndef KSMFP_RESOLUTION_LOOKUP_H
#define KSMFP_RESOLUTION_LOOKUP_H

#include <cstdint>

// Lists hold 64-bit entries of which only the low 16 bits count.
bool FindRes(std::uint16_t key, const std::uint64_t* list, std::uint32_t count);
bool FindXResYRes(std::uint16_t x, std::uint16_t y, const std::uint64_t* xList, std::uint32_t xCount,
                  const std::uint64_t* yList, std::uint32_t yCount, bool bXYDiffer);
// The smallest entry that is at least key; else the largest; 0 for an empty list.
std::uint16_t FindClosedRes(std::uint16_t key, const std::uint64_t* list, std::uint32_t count);
void FindClosedXResYRes(std::uint16_t* outX, std::uint16_t* outY, std::uint16_t x, std::uint16_t y,
                        const std::uint64_t* xList, std::uint32_t xCount, const std::uint64_t* yList,
                        std::uint32_t yCount, bool bXYDiffer);

#endif
