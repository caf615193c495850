/*
 * Converts single elements between little-endian device bytes and 64-bit integers according to a
 * numeric type code, and rearranges sample buffers. Codes from 102 and from 302 are first reduced
 * to a scalar code, which then selects the size or the conversion. A code without a conversion
 * throws in the load and save methods but leaves the data unchanged in SwapHiLoBYTE. No method
 * keeps state, and buffer sizes are the caller's duty.
 */
#include "streams/ksmfp_data_type.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/ksmfp_codes.h"
#include "base/ksmfp_error.h"
#include "base/little_endian.h"

namespace {

using ksmfp::getLE;
using ksmfp::putLE;

// Element sizes of the scalar codes 0 to 12 (0: no element size).
constexpr std::uint32_t kScalarSize[13] = {0, 0, 1, 2, 4, 8, 1, 2, 4, 8, 8, 4, 8};

const char* const kLoadText =
    "at void ToQWORD(QWORD *pqwValue,void *pValue,DWORD dwDataType)\n"
    "this dwDataType can't convert to DWORD of C++";
const char* const kSaveText =
    "at void KSMFP_DataType::SaveQWORD(QWORD *pqwValue,void *pValue,DWORD dwDataType)\n"
    "this dwDataType can't convert from DWORD of C++";

// Floating values from the device become unsigned integers; NaN and negative
// values give 0 and values beyond 64 bits saturate, where a plain conversion
// would be undefined.
std::uint64_t truncateToUnsigned(double v) {
    // Written as a negation because every comparison with NaN is false; a plain v <= 0.0 would let
    // NaN through to the cast.
    if (!(v > 0.0)) return 0;
    // The constant is 2 to the power 64, the first value that no longer fits.
    if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

std::uint64_t loadRational(const std::uint8_t* p) {
    std::int32_t num = getLE<std::int32_t>(p);
    std::int32_t den = getLE<std::int32_t>(p + 4);
    if (den == 0) return 0;  // no value rather than a division by zero
    // The division is done in floating point and then cut: 7/2 gives 3, -7/2 gives 0, and -7/-2
    // gives 3.
    return truncateToUnsigned(static_cast<double>(num) / static_cast<double>(den));
}

float loadFloat(const std::uint8_t* p) {
    // The bits are assembled from the bytes and then copied, so the element needs no alignment in
    // the buffer.
    std::uint32_t bits = getLE<std::uint32_t>(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double loadDouble(const std::uint8_t* p) {
    std::uint64_t bits = getLE<std::uint64_t>(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace

// Maps 302 to 305 on to 2 to 5, and 102 to 111 on to 2 to 11. Other codes come back unchanged,
// even invalid ones such as 200, so callers check IsVaildDataType as well.
std::uint32_t KSMFP_DataType::ScalarCode(std::uint32_t code) {
    if (code >= 302 && code <= 305) return code - 300;
    if (code >= 102 && code <= 111) return code - 100;
    return code;
}

// Codes 0 and 1 pass here although they have no element size, so a valid code can still make
// SizeOfDataType, LoadQWORD or SaveQWORD throw.
bool KSMFP_DataType::IsVaildDataType(std::uint32_t code) {
    return code <= 12 || (code >= 102 && code <= 111) || (code >= 302 && code <= 305);
}

bool KSMFP_DataType::IsRangeDataType(std::uint32_t code) { return code >= 302 && code <= 305; }

std::uint32_t KSMFP_DataType::SizeOfDataType(std::uint32_t code) {
    std::uint32_t scalar = ScalarCode(code);
    if (!IsVaildDataType(code) || scalar > 12 || kScalarSize[scalar] == 0)
        KSMFP_THROW(ksmfp::kUnknownError,
                    "DWORD KSMFP_DataType::SizeOfDataType(DWORD dwDataType)\nSize of dwDataType undefined");
    return kScalarSize[scalar];
}

void KSMFP_DataType::LoadQWORD(std::uint64_t* value, const void* element, std::uint32_t code) {
    const auto* p = static_cast<const std::uint8_t*>(element);
    // An invalid code is turned into 0, which has no case and therefore throws.
    switch (IsVaildDataType(code) ? ScalarCode(code) : 0) {
        case 2: case 6: *value = p[0]; break;
        case 3: *value = getLE<std::uint16_t>(p); break;
        case 4: *value = getLE<std::uint32_t>(p); break;
        case 5: case 9: *value = getLE<std::uint64_t>(p); break;
        // The sign is extended to 64 bits: -2 becomes 0xFFFFFFFFFFFFFFFE, and a cast to a signed
        // 64-bit integer gives -2 again.
        case 7: *value = static_cast<std::uint64_t>(static_cast<std::int64_t>(getLE<std::int16_t>(p))); break;
        case 8: *value = static_cast<std::uint64_t>(static_cast<std::int64_t>(getLE<std::int32_t>(p))); break;
        case 10: *value = loadRational(p); break;
        case 11: *value = truncateToUnsigned(loadFloat(p)); break;
        case 12: *value = truncateToUnsigned(loadDouble(p)); break;
        default: KSMFP_THROW(ksmfp::kUnknownError, kLoadText);
    }
}

// Integer types keep only the low bytes, without a range check: 0x12345 saved with code 3 is
// stored as 0x2345. The element must have room for the size of its type.
void KSMFP_DataType::SaveQWORD(const std::uint64_t* value, void* element, std::uint32_t code) {
    auto* p = static_cast<std::uint8_t*>(element);
    std::uint64_t v = *value;
    switch (IsVaildDataType(code) ? ScalarCode(code) : 0) {
        case 2: case 6: p[0] = static_cast<std::uint8_t>(v); break;
        // Signed and unsigned types share a case because their low bytes are the same.
        case 3: case 7: putLE<std::uint16_t>(p, static_cast<std::uint16_t>(v)); break;
        case 4: case 8: putLE<std::uint32_t>(p, static_cast<std::uint32_t>(v)); break;
        case 5: case 9: putLE<std::uint64_t>(p, v); break;
        case 10:
            // Stored as the fraction v/1. LoadQWORD reads the numerator as signed, so values up to
            // 2147483647 come back unchanged.
            putLE<std::uint32_t>(p, static_cast<std::uint32_t>(v));
            putLE<std::int32_t>(p + 4, 1);
            break;
        case 11: {
            // The value is taken as signed first, so a sign-extended -2 is stored as -2.0 and not
            // as a number near 2 to the power 64.
            float f = static_cast<float>(static_cast<std::int64_t>(v));
            std::uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            putLE<std::uint32_t>(p, bits);
            break;
        }
        case 12: {
            double d = static_cast<double>(static_cast<std::int64_t>(v));
            std::uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            putLE<std::uint64_t>(p, bits);
            break;
        }
        default: KSMFP_THROW(ksmfp::kUnknownError, kSaveText);
    }
}

void KSMFP_DataType::SwapHiLoBYTE(std::uint8_t* data, std::uint64_t length, std::uint32_t code) {
    std::uint32_t scalar = IsVaildDataType(code) ? ScalarCode(code) : 0;
    // Only the scalar codes 3, 4 and 5 are swapped, also when given as 103 or 303 and so on; other
    // types return untouched.
    std::uint64_t size = scalar == 3 ? 2 : scalar == 4 ? 4 : scalar == 5 ? 8 : 0;
    if (size == 0 || !data) return;
    // Stops before an incomplete last element: with 2-byte elements and a length of 7, three are
    // swapped and the last byte stays.
    for (std::uint64_t off = 0; off + size <= length; off += size) {
        for (std::uint64_t i = 0; i < size / 2; ++i) {
            std::uint8_t t = data[off + i];
            data[off + i] = data[off + size - 1 - i];
            data[off + size - 1 - i] = t;
        }
    }
}

void KSMFP_DataType::Discard_16bit_2_8bit(const std::uint8_t* src, std::uint8_t* dst,
                                          std::uint64_t length) {
    // Keeps the high byte of each little-endian sample, so the bytes 34 12 in hex give 12. The
    // length is in source bytes, and an odd last byte is ignored. The write position stays behind
    // the bytes still to be read, so dst may be the same buffer as src.
    for (std::uint64_t i = 0; i < length / 2; ++i) dst[i] = src[2 * i + 1];
}

void KSMFP_DataType::Pack_8bit_ChannelPerChannel_to_RGB(std::uint8_t* data, std::uint64_t size) {
    // A remainder of one or two bytes stays where it is: with a size of 8 each plane has 2 bytes,
    // and the last two are not moved.
    std::uint64_t plane = size / 3;
    if (plane == 0) return;
    // The result goes back into the same buffer and would overwrite plane bytes not yet read,
    // hence the copy. Six bytes R0 R1 G0 G1 B0 B1 become R0 G0 B0 R1 G1 B1.
    std::vector<std::uint8_t> copy(data, data + plane * 3);
    for (std::uint64_t i = 0; i < plane; ++i) {
        data[3 * i] = copy[i];
        data[3 * i + 1] = copy[plane + i];
        data[3 * i + 2] = copy[2 * plane + i];
    }
}
