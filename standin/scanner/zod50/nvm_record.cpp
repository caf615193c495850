/*
 * Keeps a device's persistent record as one byte vector in one of two layouts and changes it
 * through counters, tag fields and a whole-record write. Fields common to both layouts go through
 * at(), which shifts version-1 offsets by one in version 2; the constants below are version-2
 * offsets already and must not be shifted again. Counting and writing end in save(), which does
 * nothing until persistTo() has set a path. To continue an earlier record, load() has to run
 * before persistTo(), which writes the current bytes at once.
 */
#include "zod50/nvm_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "zod50/be_bytes.h"

namespace emu::zod {
namespace {

// Offsets of the version-2 fields that follow PowerOnTime.
constexpr size_t kReverseRoller = 133, kPickupRoller = 137, kPadLife = 141, kReverseLife = 145,
                 kPickupLife = 149, kErpTime = 153, kAdfRollerLife = 155, kFrictionCount = 159,
                 kFrictionLife = 163, kLowInk = 167, kCleanCounter = 168;
// Two tags no field is named for live in the reserved tail of version 2.
constexpr size_t kTag10Slot = 172, kTag22Slot = 176;

}  // namespace

// Any version but 1 builds a version-2 record. The length at byte 3 takes one byte in version 1
// and two in version 2, hence the shift: PadScanCount sits at 4 or at 5.
NvmRecord::NvmRecord(int version, const std::string& serial) : version_(version == 1 ? 1 : 2) {
    bytes_.assign(version_ == 1 ? 132 : 262, 0);
    bytes_[2] = uint8_t(version_);
    if (version_ == 1)
        bytes_[3] = 132;
    else
        putBe16(&bytes_[3], 262);
    putBe32(&bytes_[at(PadScanCount)], 120);
    putBe32(&bytes_[at(AdfSingleCount)], 80);
    putBe32(&bytes_[at(AdfDuplexCount)], 40);
    putBe32(&bytes_[at(FlatbedCount)], 5);
    putBe16(&bytes_[at(BornMonth)], 1);
    putBe16(&bytes_[at(BornMonth) + 2], 15);
    putBe16(&bytes_[at(BornMonth) + 4], 2024);
    bytes_[at(CcdType)] = 3;
    std::copy_n(serial.begin(), std::min<size_t>(serial.size(), 23), &bytes_[at(SerialNumber)]);
    putBe16(&bytes_[at(PowerSavingTime)], 15);
    putBe32(&bytes_[at(RollerCount)], 120);
    putBe16(&bytes_[at(PowerOffTime)], 240);
    if (version_ == 2) {
        putBe32(&bytes_[kPickupRoller], 120);
        for (size_t life : {kPadLife, kReverseLife, kPickupLife, kAdfRollerLife, kFrictionLife})
            putBe32(&bytes_[life], 200000);
    }
}

bool NvmRecord::load(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // One spare byte exposes a file that is too long: for version 2, a 263-byte file reads as 263,
    // not 262, and is refused.
    std::vector<uint8_t> data(bytes_.size() + 1);
    ssize_t n = ::read(fd, data.data(), data.size());
    ::close(fd);
    if (n != ssize_t(bytes_.size()) || data[2] != version_) return false;
    data.resize(size_t(n));
    bytes_ = data;
    return true;
}

void NvmRecord::persistTo(const std::string& path) {
    path_ = path;
    save();
}

void NvmRecord::save() const {
    if (path_.empty()) return;
    // Write beside the file and rename, so a reader never sees half a record.
    std::string tmp = path_ + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    bool ok = ::write(fd, bytes_.data(), bytes_.size()) == ssize_t(bytes_.size());
    ::close(fd);
    // A short write skips the rename, so the previous file stays as it was.
    if (ok) std::rename(tmp.c_str(), path_.c_str());
}

bool NvmRecord::writeWhole(const uint8_t* block, size_t len) {
    // Version 1: {CtrlID, 1, 134, qualifier(2), record bytes 4-131}.
    // Version 2: {CtrlID, 2, 263 (word), qualifier(2), record bytes 5-260}.
    size_t expected = version_ == 1 ? 134 : 263;
    if (len != expected || block[2] != version_) return false;
    size_t first = version_ == 1 ? 4 : 5;
    size_t last = version_ == 1 ? 131 : 260;
    // The two qualifier bytes put record byte i at block byte i + 2. Version 1 copies block bytes
    // 6-133 to record bytes 4-131, version 2 copies 7-262 to 5-260; the record's own version and
    // length bytes stay untouched.
    std::copy(block + first + 2, block + last + 3, bytes_.begin() + long(first));
    save();
    return true;
}

bool NvmRecord::tagPlace(int tag, size_t* offset, size_t* length) const {
    struct Place {
        size_t v1Offset;
        size_t length;
    };
    static const Place kV1Tags[] = {
        {0, 0},
        {IdentifyInfo, 16}, {FormalName, 16}, {FirstScanMonth, 6}, {PadScanCount, 4}, {RollerCount, 4},
        {PowerSavingTime, 2}, {PowerOffTime, 2}, {PreFeed, 1}, {PreFeedTime, 1},
    };
    static const Place kV2Tags[] = {
        {kReverseRoller, 4}, {kPickupRoller, 4}, {kPadLife, 4}, {kReverseLife, 4}, {kPickupLife, 4},
        {kErpTime, 2}, {kAdfRollerLife, 4}, {kFrictionCount, 4}, {kFrictionLife, 4}, {kLowInk, 1},
        {kCleanCounter, 4}, {kTag22Slot, 1},
    };
    if (tag >= 1 && tag <= 9) {
        *offset = at(kV1Tags[tag].v1Offset);
        *length = kV1Tags[tag].length;
        return true;
    }
    // In version 1 the offset 0 is only a filler: readTag and writeTag must branch to tag10_
    // before using it, or they would touch the header.
    if (tag == 10) {
        *offset = version_ == 2 ? kTag10Slot : 0;
        *length = 4;
        return true;
    }
    // Despite the field name v1Offset, this table holds version-2 offsets, so at() is not applied.
    // Tag 11 is entry 0.
    if (version_ == 2 && tag >= 11 && tag <= 22) {
        *offset = kV2Tags[tag - 11].v1Offset;
        *length = kV2Tags[tag - 11].length;
        return true;
    }
    return false;
}

size_t NvmRecord::tagLength(int tag) const {
    size_t offset = 0, length = 0;
    return tagPlace(tag, &offset, &length) ? length : 0;
}

std::vector<uint8_t> NvmRecord::readTag(int tag) const {
    size_t offset = 0, length = 0;
    if (!tagPlace(tag, &offset, &length)) return {};
    if (tag == 10 && version_ == 1) return tag10_;
    return std::vector<uint8_t>(bytes_.begin() + long(offset), bytes_.begin() + long(offset + length));
}

bool NvmRecord::writeTag(int tag, const uint8_t* value, size_t len) {
    size_t offset = 0, length = 0;
    if (!tagPlace(tag, &offset, &length)) return false;
    // A longer value is cut to the field; a shorter one replaces only the leading bytes and leaves
    // the rest as they were.
    size_t n = std::min(len, length);
    if (tag == 10 && version_ == 1)
        std::copy_n(value, n, tag10_.begin());
    else
        std::copy_n(value, n, bytes_.begin() + long(offset));
    save();
    return true;
}

uint32_t NvmRecord::get32(Field field) const { return be32(&bytes_[at(field)]); }
uint16_t NvmRecord::get16(Field field) const { return be16(&bytes_[at(field)]); }

void NvmRecord::add32(size_t offset, uint32_t delta) { putBe32(&bytes_[offset], be32(&bytes_[offset]) + delta); }

// A feeder sheet moves the pad and roller counts plus either the single or the duplex count;
// duplex is ignored for the flatbed. One save after all of them stores the counts together.
void NvmRecord::countSheet(bool flatbed, bool duplex) {
    if (flatbed) {
        add32(at(FlatbedCount), 1);
    } else {
        add32(at(PadScanCount), 1);
        add32(at(RollerCount), 1);
        add32(at(duplex ? AdfDuplexCount : AdfSingleCount), 1);
        if (version_ == 2) add32(kPickupRoller, 1);
    }
    save();
}

void NvmRecord::countMultifeed() {
    add32(at(MultifeedCount), 1);
    save();
}

void NvmRecord::countJam() {
    add32(at(JamCount), 1);
    save();
}

}  // namespace emu::zod
