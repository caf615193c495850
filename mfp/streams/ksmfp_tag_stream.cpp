/*
 * Splits a byte buffer of back-to-back records into tables of header and data offsets, then reads
 * and edits the records inside a private copy of that buffer. Construction walks the sizes twice,
 * first to validate and count the records, then to fill the offsets. Access by position is checked
 * against that count. Saves touch data bytes and not headers, so sizes, types and offsets stay
 * fixed after construction. Numeric access takes the element width from the record's type code and
 * leaves the byte conversion to KSMFP_DataType.
 */
#include "streams/ksmfp_tag_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/ksmfp_codes.h"
#include "base/ksmfp_error.h"
#include "base/little_endian.h"
#include "os/debug.h"
#include "streams/ksmfp_data_type.h"

using ksmfp::getLE;
using ksmfp::kUnknownError;

namespace {

// Three little-endian 32-bit fields: the tag at offset 0, the data size at 4 and the type code at
// 8. The data size does not include these 12 bytes.
constexpr std::uint64_t kHeaderSize = 12;

void checkPosition(std::uint32_t n, std::uint32_t count, const char* text) {
    if (n >= count) KSMFP_THROW(kUnknownError, text);
}

}  // namespace

std::uint32_t KSMFP_TagStream::EvaluateTagNumber(const std::uint8_t* bytes, std::uint64_t size) {
    if (!bytes)
        KSMFP_THROW(kUnknownError,
                    "DWORD KSMFP_TagStream::EvaluateTagNumber(BYTE *pbyKSMFP_TagStream,QWORD qwBytes)\n"
                    "pbyKSMFP_TagStream==NULL");
    // With the empty buffer refused here, a count that is returned is at least 1.
    if (size == 0)
        KSMFP_THROW(kUnknownError,
                    "DWORD KSMFP_TagStream::EvaluateTagNumber(BYTE *pbyKSMFP_TagStream,QWORD qwBytes)\n"
                    "qwBytes==0");
    std::uint64_t pos = 0;
    std::uint32_t count = 0;
    // A header must fit before it is read; the sizes are added in 64 bits so
    // a device-chosen size cannot wrap around.
    while (size - pos >= kHeaderSize) {
        std::uint64_t dataSize = getLE<std::uint32_t>(bytes + pos + 4);
        // The loop condition guarantees a whole header, so this subtraction cannot go below zero.
        // In a 20-byte stream a first data size of 8 fits exactly and gives one record; a size of
        // 9 leaves the loop and throws.
        if (dataSize > size - pos - kHeaderSize) break;
        pos += kHeaderSize + dataSize;
        ++count;
        // Success needs a record that ends on the last byte. If 1 to 11 bytes are left over, no
        // header fits, the loop ends and the throw below is reached.
        if (pos == size) return count;
    }
    KSMFP_THROW(kUnknownError,
                "DWORD KSMFP_TagStream::EvaluateTagNumber(BYTE *pbyKSMFP_TagStream,QWORD qwBytes)\n"
                "(BYTE *)pHeader!=(pbyKSMFP_TagStream+qwBytes)");
}

KSMFP_TagStream::KSMFP_TagStream(const std::uint8_t* bytes, std::uint64_t size) {
    // Runs before the copy, so a null or malformed buffer is refused before anything is allocated.
    // The offset loop below does no bounds checks and depends on this walk.
    m_dwTagNumber = EvaluateTagNumber(bytes, size);
    try {
        m_bytes.assign(bytes, bytes + size);
        m_TagHeader.resize(m_dwTagNumber);
        m_TagData.resize(m_dwTagNumber);
    } catch (const std::bad_alloc&) {
        KSMFP_THROW(ksmfp::kAllocateMemoryFailed,
                    "KSMFP_TagStream::KSMFP_TagStream(BYTE *pbyKSMFP_TagStream,QWORD qwBytes)\n"
                    "(m_TagData=new BYTE*[m_dwTagNumber])==NULL");
    }
    // Offsets rather than pointers are kept, so they stay right when the object and its buffer are
    // copied. Data sizes 4 and 6 give headers at 0 and 16, data at 12 and 28, and a stream of 34
    // bytes.
    std::uint64_t pos = 0;
    for (std::uint32_t i = 0; i < m_dwTagNumber; ++i) {
        m_TagHeader[i] = pos;
        m_TagData[i] = pos + kHeaderSize;
        pos += kHeaderSize + getLE<std::uint32_t>(m_bytes.data() + pos + 4);
    }
}

void KSMFP_TagStream::getTagStream(std::uint8_t* dst) const {
    std::memcpy(dst, m_bytes.data(), m_bytes.size());
}

std::uint32_t KSMFP_TagStream::getTagIndex(std::uint32_t n) const {
    checkPosition(n, m_dwTagNumber, "at KSMFP_TagStream::getTagIndex(DWORD n)\nn>=m_dwTagNumber");
    return getLE<std::uint32_t>(m_bytes.data() + m_TagHeader[n]);
}

std::uint32_t KSMFP_TagStream::getDataSize(std::uint32_t n) const {
    checkPosition(n, m_dwTagNumber, "at KSMFP_TagStream::getDataSize(DWORD n)\nn>=m_dwTagNumber");
    return getLE<std::uint32_t>(m_bytes.data() + m_TagHeader[n] + 4);
}

std::uint32_t KSMFP_TagStream::getDataType(std::uint32_t n) const {
    checkPosition(n, m_dwTagNumber, "at KSMFP_TagStream::getDataType(DWORD n)\nn>=m_dwTagNumber");
    return getLE<std::uint32_t>(m_bytes.data() + m_TagHeader[n] + 8);
}

std::uint64_t KSMFP_TagStream::getElementCount(std::uint32_t n) const {
    std::uint32_t type = getDataType(n);
    std::uint32_t scalar = KSMFP_DataType::ScalarCode(type);
    // Must come before the division, because SizeOfDataType throws for codes without an element
    // size. The division drops a partial last element: 10 bytes of 4-byte elements count as 2.
    if (!KSMFP_DataType::IsVaildDataType(type) || scalar < 2) return 0;
    return getDataSize(n) / KSMFP_DataType::SizeOfDataType(type);
}

// Scans in stream order, so a later record with the same tag can be reached only by its position.
// On a miss *n is left unchanged.
bool KSMFP_TagStream::searchbyTagIndex(std::uint32_t tag, std::uint32_t* n) const {
    for (std::uint32_t i = 0; i < m_dwTagNumber; ++i) {
        if (getLE<std::uint32_t>(m_bytes.data() + m_TagHeader[i]) == tag) {
            *n = i;
            return true;
        }
    }
    return false;
}

void KSMFP_TagStream::LoadQWORD(std::uint64_t* value, std::uint32_t n, std::uint32_t m) const {
    checkPosition(n, m_dwTagNumber,
                  "at void KSMFP_TagStream::LoadQWORD(QWORD *pqwValue,DWORD n,DWORD m)\nn>=m_dwTagNumber");
    std::uint32_t type = getDataType(n);
    std::uint32_t size = KSMFP_DataType::SizeOfDataType(type);
    // Keeps the whole element inside the record: 8 bytes of 2-byte elements allow m from 0 to 3. A
    // record without data refuses every m.
    if (m >= getDataSize(n) / size)
        KSMFP_THROW(kUnknownError,
                    "at void KSMFP_TagStream::LoadQWORD(QWORD *pqwValue,DWORD n,DWORD m)\n"
                    "m>=(m_TagHeader[n]->DataSize/KSMFP_DataType::SizeOfDataType(m_TagHeader[n]->DataType))");
    KSMFP_DataType::LoadQWORD(value, data(n) + std::uint64_t(m) * size, type);
}

// Bounded like LoadQWORD, and overwrites one element in the stream's own copy. A type without an
// element size throws before anything is written.
void KSMFP_TagStream::SaveQWORD(const std::uint64_t* value, std::uint32_t n, std::uint32_t m) {
    checkPosition(n, m_dwTagNumber,
                  "at void KSMFP_TagStream::SaveQWORD(QWORD *pqwValue,DWORD n,DWORD m)\nn>=m_dwTagNumber");
    std::uint32_t type = getDataType(n);
    std::uint32_t size = KSMFP_DataType::SizeOfDataType(type);
    if (m >= getDataSize(n) / size)
        KSMFP_THROW(kUnknownError,
                    "at void KSMFP_TagStream::SaveQWORD(QWORD *pqwValue,DWORD n,DWORD m)\n"
                    "m>=(m_TagHeader[n]->DataSize/KSMFP_DataType::SizeOfDataType(m_TagHeader[n]->DataType))");
    KSMFP_DataType::SaveQWORD(value, data(n) + std::uint64_t(m) * size, type);
}

std::uint64_t KSMFP_TagStream::LoadQWORDs(std::uint64_t* values, std::uint32_t n,
                                          std::uint64_t capacity) const {
    checkPosition(n, m_dwTagNumber,
                  "at void KSMFP_TagStream::LoadQWORDs(QWORD *pqwValues,DWORD n)\nn>=m_dwTagNumber");
    if (!values)
        KSMFP_THROW(kUnknownError,
                    "at void KSMFP_TagStream::LoadQWORDs(QWORD *pqwValues,DWORD n)\npqwValue==NULL");
    std::uint32_t type = getDataType(n);
    std::uint32_t size = KSMFP_DataType::SizeOfDataType(type);
    // The capacity counts elements, not bytes. With 6 elements and a capacity of 4, four are
    // loaded; entries of values past the returned count are not written.
    std::uint64_t count = std::min<std::uint64_t>(getDataSize(n) / size, capacity);
    for (std::uint64_t i = 0; i < count; ++i) KSMFP_DataType::LoadQWORD(values + i, data(n) + i * size, type);
    return count;
}

// Elements beyond the available values keep their old contents; SavenQWORDs is the variant that
// clears them.
void KSMFP_TagStream::SaveQWORDs(const std::uint64_t* values, std::uint32_t n, std::uint64_t available) {
    checkPosition(n, m_dwTagNumber,
                  "at void KSMFP_TagStream::SaveQWORDs(QWORD *pqwValues,DWORD n)\nn>=m_dwTagNumber");
    if (!values)
        KSMFP_THROW(kUnknownError,
                    "at void KSMFP_TagStream::SaveQWORDs(QWORD *pqwValues,DWORD n)\npqwValue==NULL");
    std::uint32_t type = getDataType(n);
    std::uint32_t size = KSMFP_DataType::SizeOfDataType(type);
    std::uint64_t count = std::min<std::uint64_t>(getDataSize(n) / size, available);
    for (std::uint64_t i = 0; i < count; ++i) KSMFP_DataType::SaveQWORD(values + i, data(n) + i * size, type);
}

void KSMFP_TagStream::SavenQWORDs(const std::uint64_t* values, std::uint32_t n, std::uint32_t count) {
    checkPosition(n, m_dwTagNumber,
                  "at void KSMFP_TagStream::SaveQWORDs(QWORD *pqwValues,DWORD n)\nn>=m_dwTagNumber");
    if (!values)
        KSMFP_THROW(kUnknownError,
                    "at void KSMFP_TagStream::SaveQWORDs(QWORD *pqwValues,DWORD n)\npqwValue==NULL");
    std::uint32_t size = KSMFP_DataType::SizeOfDataType(getDataType(n));
    std::uint64_t elements = getDataSize(n) / size;
    // Clearing has to precede the save, or it would erase the new values. Three values in a record
    // of five elements leave elements 3 and 4 zero. With enough values every whole element is
    // overwritten anyway, and SaveQWORDs ignores the surplus.
    if (count < elements) ZeroData(n);
    SaveQWORDs(values, n, count);
}

void KSMFP_TagStream::LoadQWORD_Max(std::uint64_t* value, std::uint32_t n) const {
    checkPosition(n, m_dwTagNumber,
                  "at void KSMFP_TagStream::LoadQWORD(QWORD *pqwValue,DWORD n,DWORD m)\nn>=m_dwTagNumber");
    if (KSMFP_DataType::IsRangeDataType(getDataType(n))) {
        // A range record with fewer than two elements throws from this call.
        LoadQWORD(value, n, 1);
        return;
    }
    std::uint32_t size = KSMFP_DataType::SizeOfDataType(getDataType(n));
    std::uint64_t count = getDataSize(n) / size;
    // Starting from 0 gives an empty record the result 0. The comparison is on unsigned 64-bit
    // values.
    std::uint64_t best = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t v = 0;
        LoadQWORD(&v, n, static_cast<std::uint32_t>(i));
        best = std::max(best, v);
    }
    *value = best;
}

// Copies raw bytes and adds no terminator; dst past the copied bytes stays as it was.
void KSMFP_TagStream::Loadchars(char* dst, std::uint32_t n, std::size_t dstSize) const {
    checkPosition(n, m_dwTagNumber, "at void KSMFP_TagStream::Loadchars(char *pcString,DWORD n)\nn>=m_dwTagNumber");
    std::memcpy(dst, data(n), std::min<std::size_t>(getDataSize(n), dstSize));
}

void KSMFP_TagStream::Loadnchars(char* dst, std::uint32_t n, std::uint32_t length) const {
    checkPosition(n, m_dwTagNumber,
                  "at KSMFP_TagStream::Loadnchars(char *pcString,DWORD dwTagN,DWORD dwStringLength)\n"
                  "n>=m_dwTagNumber");
    std::uint32_t size = getDataSize(n);
    // A 24-byte record read with length 32 gives 24 data bytes and 8 zeros. When length is equal
    // or smaller, dst is filled with data and has no added zero.
    if (size < length) {
        std::memset(dst, 0, length);
        std::memcpy(dst, data(n), size);
    } else {
        std::memcpy(dst, data(n), length);
    }
}

void KSMFP_TagStream::Savechars(const char* src, std::uint32_t n, std::size_t srcSize) {
    checkPosition(n, m_dwTagNumber, "at void KSMFP_TagStream::Savechars(char *pcString,DWORD n)\nn>=m_dwTagNumber");
    std::uint32_t size = getDataSize(n);
    // Clears the old text first so that its tail does not survive behind a shorter one: 10 bytes
    // saved into a 24-byte record leave bytes 10 to 23 zero.
    if (srcSize < size) std::memset(data(n), 0, size);
    std::memcpy(data(n), src, std::min<std::size_t>(size, srcSize));
}

void KSMFP_TagStream::Savenchars(const char* src, std::uint32_t n, std::uint32_t length) {
    if (n >= m_dwTagNumber) {
        KSMFP_LOG("n>=m_dwTagNumber\n");
        KSMFP_THROW(kUnknownError,
                    "at void KSMFP_TagStream::Savenchars(char *pcString,DWORD n,DWORD dwStringLength)\n"
                    "n>=m_dwTagNumber");
    }
    std::uint32_t size = getDataSize(n);
    // A text that fills the record exactly is kept whole (a 24-character
    // serial number in its 24-byte record); only a longer one is cut, and
    // a cut text record keeps its terminating zero.
    if (length <= size) {
        std::memset(data(n), 0, size);
        std::memcpy(data(n), src, length);
        return;
    }
    std::memcpy(data(n), src, size);
    // Saving 30 characters into a 24-byte record of type 1 keeps the first 23 and puts the zero in
    // byte 23; other types keep all 24 bytes. The size test stops size - 1 from wrapping on an
    // empty record.
    if (getDataType(n) == 1 && size > 0) data(n)[size - 1] = 0;
}

// Clears the data only. The header keeps its tag, size and type, so the record can be filled
// again.
void KSMFP_TagStream::ZeroData(std::uint32_t n) {
    checkPosition(n, m_dwTagNumber, "at void KSMFP_TagStream::ZeroData(DWORD n)\nn>=m_dwTagNumber");
    std::memset(data(n), 0, getDataSize(n));
}

void KSMFP_TagStream::ZeroAllData() {
    for (std::uint32_t i = 0; i < m_dwTagNumber; ++i) ZeroData(i);
}
