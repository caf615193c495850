// The device's non-volatile record (version 1: 132 bytes, version 2: 262
// bytes, big-endian fields) with its per-tag fields, the whole-record write
// and the counters that move as sheets pass. Optionally persisted to a file
// after every change, so it survives reconnections and processes of a run.
#ifndef KS_SIM_NVM_RECORD_H
#define KS_SIM_NVM_RECORD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace emu::zod {

class NvmRecord {
public:
    // Field offsets in a version-1 record; version 2 adds one from 4 on.
    enum Field : size_t {
        PadScanCount = 4,
        AdfSingleCount = 8,
        AdfDuplexCount = 12,
        FlatbedCount = 16,
        BornMonth = 32,
        FirstScanMonth = 38,
        CcdType = 48,
        SerialNumber = 50,
        PowerSavingTime = 74,
        RollerCount = 77,
        MultifeedCount = 81,
        JamCount = 85,
        IdentifyInfo = 90,
        FormalName = 106,
        PreFeed = 123,
        PreFeedTime = 124,
        PowerOffTime = 126,
    };

    NvmRecord(int version, const std::string& serial);

    // Loads a record saved earlier; false (record unchanged) when the file
    // is missing or holds no record of this version.
    bool load(const std::string& path);
    void persistTo(const std::string& path);

    int version() const { return version_; }
    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // Whole write (data type 0x85): false when the block does not fit this record.
    bool writeWhole(const uint8_t* block, size_t len);
    // Tag fields (data types 0x100 + tag - 1). Length 0 means no such tag.
    size_t tagLength(int tag) const;
    std::vector<uint8_t> readTag(int tag) const;
    bool writeTag(int tag, const uint8_t* value, size_t len);

    uint32_t get32(Field field) const;
    uint16_t get16(Field field) const;
    void countSheet(bool flatbed, bool duplex);
    void countMultifeed();
    void countJam();

private:
    size_t at(size_t v1Offset) const { return version_ == 2 && v1Offset >= 4 ? v1Offset + 1 : v1Offset; }
    bool tagPlace(int tag, size_t* offset, size_t* length) const;
    void add32(size_t offset, uint32_t delta);
    void save() const;

    int version_;
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> tag10_ = std::vector<uint8_t>(4, 0);  // a version-1 record has no room for it
    std::string path_;
};

}  // namespace emu::zod

#endif
