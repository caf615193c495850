// The value types of the device's tag streams and their conversions to and
// from 64-bit integers, plus three small operations on sample data.
#ifndef KSMFP_DATA_TYPE_H
#define KSMFP_DATA_TYPE_H

#include <cstdint>

class KSMFP_DataType {
public:
    // Element size of a type code; throws for codes without one (0, 1, unknown).
    static std::uint32_t SizeOfDataType(std::uint32_t code);
    static bool IsVaildDataType(std::uint32_t code);
    static bool IsRangeDataType(std::uint32_t code);
    // The scalar code behind an array (1xx) or range (3xx) code.
    static std::uint32_t ScalarCode(std::uint32_t code);

    // One element at `element` (little-endian) to and from a 64-bit value.
    static void LoadQWORD(std::uint64_t* value, const void* element, std::uint32_t code);
    static void SaveQWORD(const std::uint64_t* value, void* element, std::uint32_t code);

    // Reverses the bytes of every whole 2-, 4- or 8-byte element for the
    // WORD, DWORD and QWORD codes; other codes and trailing bytes stay.
    static void SwapHiLoBYTE(std::uint8_t* data, std::uint64_t length, std::uint32_t code);
    // Keeps the high byte of each little-endian 16-bit sample.
    static void Discard_16bit_2_8bit(const std::uint8_t* src, std::uint8_t* dst, std::uint64_t length);
    // Three planes of size / 3 bytes become interleaved triples, in place.
    static void Pack_8bit_ChannelPerChannel_to_RGB(std::uint8_t* data, std::uint64_t size);
};

#endif
