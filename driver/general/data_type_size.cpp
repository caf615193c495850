/*
 * Maps data type numbers to element sizes through a table indexed from type 2.
 */
#include "general/data_type_size.h"

namespace {

constexpr uint32_t kFirstType = 2;
const uint8_t kElementBytes[] = {1, 2, 4, 8, 1, 2, 4, 1, 1, 2, 4, 8, 4, 8};  // types 2 to 15
constexpr uint32_t kTypeCount = sizeof(kElementBytes) / sizeof(kElementBytes[0]);

}  // namespace

uint32_t DataTypeElementSize(uint32_t dataType)
{
    // Testing the lower bound first keeps the subtraction from wrapping. Type 15 gives index 13,
    // the last; 16 gives 14 and returns 0.
    if (dataType < kFirstType || dataType - kFirstType >= kTypeCount)
        return 0;
    return kElementBytes[dataType - kFirstType];
}

uint64_t DataTypeByteLength(uint32_t dataType, uint32_t count)
{
    return uint64_t(DataTypeElementSize(dataType)) * count;
}
