/*
 * Holds a private copy of a block of bytes and answers whether a given bit is set. A null pointer
 * or a size of 0 is refused on construction, so an existing object has at least one byte.
 */
#include "streams/ksmfp_bit_stream.h"

#include "base/ksmfp_codes.h"
#include "base/ksmfp_error.h"

KSMFP_BitStream::KSMFP_BitStream(const std::uint8_t* bytes, std::uint64_t size) {
    if (!bytes)
        KSMFP_THROW(ksmfp::kUnknownError,
                    "at KSMFP_BitStream::KSMFP_BitStream(BYTE *pbyBitStream,QWORD qwBitStreamSize)\n"
                    "pbyBitStream==NULL");
    if (size == 0)
        KSMFP_THROW(ksmfp::kUnknownError,
                    "KSMFP_BitStream::KSMFP_BitStream(BYTE *pbyBitStream,QWORD qwBitStreamSize)\n"
                    "qwBitStremSize==0");
    // Copied, so the caller may reuse or free its buffer afterwards.
    m_bytes.assign(bytes, bytes + size);
}

bool KSMFP_BitStream::CheckBit(std::uint32_t n) const {
    std::uint64_t byte = n / 8;
    if (byte >= m_bytes.size()) return false;
    // Bit 19, for example, is bit 3 of byte 2.
    return (m_bytes[byte] >> (n % 8)) & 1u;
}
