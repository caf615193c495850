// A tag stream as the device sends and keeps it: records of a 12-byte header
// (tag number, data size, data type) and their data, back to back, the last
// ending exactly at the end of the stream. The stream keeps its own copy of
// the bytes and every save edits that copy in place.
//
// Records come from the device, so every load and save is bounded twice: by
// the record's own size and by the caller's buffer.
#ifndef KSMFP_TAG_STREAM_H
#define KSMFP_TAG_STREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

class KSMFP_TagStream {
public:
    KSMFP_TagStream(const std::uint8_t* bytes, std::uint64_t size);

    std::uint32_t getTagNumber() const { return m_dwTagNumber; }
    std::uint64_t getTagStreamSize() const { return m_bytes.size(); }
    // Copies the whole (edited) stream; dst holds getTagStreamSize() bytes.
    void getTagStream(std::uint8_t* dst) const;
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::uint32_t getTagIndex(std::uint32_t n) const;
    std::uint32_t getDataSize(std::uint32_t n) const;
    std::uint32_t getDataType(std::uint32_t n) const;
    // Elements of record n (0 for a type without an element size).
    std::uint64_t getElementCount(std::uint32_t n) const;

    // The position of the first record with this tag number.
    bool searchbyTagIndex(std::uint32_t tag, std::uint32_t* n) const;

    void LoadQWORD(std::uint64_t* value, std::uint32_t n, std::uint32_t m) const;
    void SaveQWORD(const std::uint64_t* value, std::uint32_t n, std::uint32_t m);
    // Every element of record n, at most `capacity` of them; the number loaded.
    std::uint64_t LoadQWORDs(std::uint64_t* values, std::uint32_t n, std::uint64_t capacity) const;
    // Stores min(available, elements) values from the start of record n.
    void SaveQWORDs(const std::uint64_t* values, std::uint32_t n, std::uint64_t available);
    // With fewer values than elements the record is zeroed first.
    void SavenQWORDs(const std::uint64_t* values, std::uint32_t n, std::uint32_t count);
    // Element 1 of a range, else the largest element (0 when there is none).
    void LoadQWORD_Max(std::uint64_t* value, std::uint32_t n) const;

    // The record's data into dst, at most dstSize bytes.
    void Loadchars(char* dst, std::uint32_t n, std::size_t dstSize) const;
    // Exactly `length` bytes into dst; zero-filled past the record's data.
    void Loadnchars(char* dst, std::uint32_t n, std::uint32_t length) const;
    // The record's data from src, which holds at least srcSize bytes; a
    // shorter src leaves the rest of the record zero.
    void Savechars(const char* src, std::uint32_t n, std::size_t srcSize);
    // `length` bytes of src: up to the record's size the record is zeroed
    // first and keeps them all; a longer src fills the record and a string
    // record then keeps a terminating zero in its last byte.
    void Savenchars(const char* src, std::uint32_t n, std::uint32_t length);

    void ZeroData(std::uint32_t n);
    void ZeroAllData();

    // Number of records in a stream; throws when the records do not end
    // exactly at its end.
    static std::uint32_t EvaluateTagNumber(const std::uint8_t* bytes, std::uint64_t size);

private:
    std::uint8_t* data(std::uint32_t n) { return m_bytes.data() + m_TagData[n]; }
    const std::uint8_t* data(std::uint32_t n) const { return m_bytes.data() + m_TagData[n]; }

    std::uint32_t m_dwTagNumber = 0;
    std::vector<std::uint64_t> m_TagHeader;  // offset of each record's header
    std::vector<std::uint64_t> m_TagData;    // offset of each record's data
    std::vector<std::uint8_t> m_bytes;
};

#endif
