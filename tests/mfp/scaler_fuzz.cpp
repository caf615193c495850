// The chunk scaler with geometries, rates and buffer fills taken from the
// input: whatever the values, it stays inside the source and target buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/scale_gray_to_lineart.h"

namespace {

// Turns the fuzz input into bounded numbers. Each call uses up two bytes, high byte first, and
// folds them with a modulo: 0x01 0x90 is 400, which a limit of 80 makes 0. Once the input has run
// out the value is 0, so a short input still gives complete parameters. A limit of 0 hands back
// the raw value.
struct Reader {
    const std::uint8_t* p;
    std::size_t n;
    std::uint32_t take(std::uint32_t limit) {
        std::uint32_t v = 0;
        for (int i = 0; i < 2 && n; ++i, --n) v = v << 8 | *p++;
        return limit ? v % limit : v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader r {data, size};
    // A round takes 14 values, 28 bytes. From 16 bytes on, the modes, sizes and rates are real
    // input, and the fields after them may read as 0.
    while (r.n >= 16) {
        SCALE_GRAYTOLINEART_PARAMETER p {};
        p.S_wImageMode = static_cast<std::uint16_t>(r.take(4));
        p.T_wImageMode = static_cast<std::uint16_t>(r.take(6));
        p.S_dwPixelNum = r.take(80);
        p.S_dwLineNum = r.take(80);
        p.T_dwPixelNum = r.take(80);
        p.T_dwLineNum = r.take(80);
        p.lXRate = static_cast<std::int64_t>(r.take(2048));
        p.lYRate = static_cast<std::int64_t>(r.take(2048));
        // The added 1 keeps the vector from being empty, so data() points at real storage.
        std::vector<std::uint8_t> source(r.take(4096) + 1, 0x80);
        p.S_dwBufferSize = r.take(static_cast<std::uint32_t>(source.size()));
        p.S_dwBufferBytes = static_cast<std::uint32_t>(source.size()) - p.S_dwBufferSize;
        p.S_pbyBuffer = source.data();
        p.S_iBaseLine = static_cast<std::int32_t>(r.take(100));
        std::vector<std::uint8_t> target(r.take(4096) + 1);
        p.T_pbyBuffer = target.data();
        p.T_dwBufferSize = static_cast<std::uint32_t>(target.size());
        // The limit is one above the size, so a completely full target is among the fills tried.
        p.T_dwBufferBytes = r.take(p.T_dwBufferSize + 1);
        p.T_iBaseLine = static_cast<std::int32_t>(r.take(100));
        std::uint32_t bytes = 0, error = 0;
        bool exhausted = false;
        ScaleGrayToLineartCopy(&p, &bytes, &exhausted, &error);
    }
    return 0;
}
