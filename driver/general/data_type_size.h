// Element sizes of the DDS data types a general operation names.
#ifndef KS_DATA_TYPE_SIZE_H
#define KS_DATA_TYPE_SIZE_H

#include <cstdint>

// Bytes of one element of data type 2 to 15; 0 for any other type.
uint32_t DataTypeElementSize(uint32_t dataType);
// count x element size, in 64 bits so that no count can wrap it.
uint64_t DataTypeByteLength(uint32_t dataType, uint32_t count);

#endif
