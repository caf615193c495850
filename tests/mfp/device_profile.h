// A device profile for the device-class tests: device information and NVRAM
// streams of a flatbed-and-duplex-feeder model.
#ifndef KSMFP_TEST_DEVICE_PROFILE_H
#define KSMFP_TEST_DEVICE_PROFILE_H

#include <functional>

#include "tag_stream_builder.h"

namespace ksmfp::test {

// Builds the two byte streams with which an emulated device describes itself, so that a test can
// start a driver without hardware. Both functions append tagged entries to a fresh builder and
// return its bytes, sharing no state. The options reach only the device information: they replace
// the source and mode lists and two single values, or leave whole entries out, which lets a test
// see how a reader copes with a missing tag.
struct InfoOptions {
    std::vector<std::uint64_t> sources = {0, 1, 2, 3};
    std::vector<std::uint64_t> modes = {1, 2, 3, 4, 5};
    std::uint64_t lineartBound = 8;
    bool withFirmware = true;
    bool withOptical = true;
    bool withOverscan = true;
    std::uint64_t overscanHead = 60;
};

// Takes a list whose length is known only at run time: each value is appended with the given
// width, and the joined bytes go in as one raw entry.
inline TagStreamBuilder& list(TagStreamBuilder& b, std::uint32_t tag, std::uint32_t type, int width,
                              const std::vector<std::uint64_t>& v) {
    std::vector<std::uint8_t> data;
    for (std::uint64_t x : v) appendLE(data, x, width);
    return b.raw(tag, type, data);
}

inline std::vector<std::uint8_t> deviceInformation(const InfoOptions& o = {}) {
    TagStreamBuilder b;
    b.text(1, "EMULATED", 8).text(2, "MFP-EMU1 Duplex", 15);
    if (o.withFirmware) b.text(5, "1.00", 4);
    b.values(7, 103, 2, {150, 200, 300, 400, 600}).values(8, 103, 2, {150, 200, 300, 400, 600});
    list(b, 9, 102, 1, o.sources);
    list(b, 10, 102, 1, o.modes);
    b.values(11, 2, 1, {8}).values(12, 2, 1, {8}).values(13, 2, 1, {o.lineartBound});
    b.values(16, 3, 2, {2550}).values(17, 3, 2, {3508}).values(18, 3, 2, {2550}).values(19, 3, 2, {4200});
    if (o.withOptical) b.values(22, 3, 2, {600});
    if (o.withOverscan)
        b.values(35, 3, 2, {o.overscanHead}).values(37, 3, 2, {60}).values(39, 3, 2, {30}).values(41, 3, 2, {30});
    return b.bytes();
}

inline std::vector<std::uint8_t> nvramStream(std::uint64_t powerSavingSeconds = 900) {
    TagStreamBuilder b;
    b.text(0x10001, "EMU00000001", 24).text(0x10002, "MFP-EMU1", 16).text(0x10003, "EMUID-0001", 16);
    // Each entry holds the low part of its own tag, so tag 0x10004 carries 4, and a reader that
    // mixes up two neighbouring tags returns a visibly wrong number.
    for (std::uint32_t t = 0x10004; t <= 0x1000A; ++t) b.values(t, 4, 4, {t - 0x10000});
    for (std::uint32_t t = 0x1000B; t <= 0x10010; ++t) b.values(t, 7, 2, {t - 0x10000});
    b.values(0x10011, 4, 4, {powerSavingSeconds});
    b.values(0x10012, 3, 2, {2024}).values(0x10013, 3, 2, {1}).values(0x10014, 3, 2, {15});
    b.values(0x10015, 3, 2, {2024}).values(0x10016, 3, 2, {2}).values(0x10017, 3, 2, {1});
    // Two groups of twelve entries, 0x10018 to 0x10023 and 0x1002D to 0x10038; the texts added
    // below start at 0x10024, right after the first group.
    for (std::uint32_t base : {0x10018u, 0x1002Du}) {
        for (std::uint32_t i = 0; i < 4; ++i) b.values(base + i, 2, 1, {0});
        for (std::uint32_t i = 4; i < 12; ++i) b.raw(base + i, 103, std::vector<std::uint8_t>(30, 0));
    }
    b.text(0x10024, "EMULATED", 16).text(0x10025, "000000", 8).text(0x10026, "", 40);
    b.values(0x1005D, 3, 2, {7});
    return b.bytes();
}

}  // namespace ksmfp::test

#endif
