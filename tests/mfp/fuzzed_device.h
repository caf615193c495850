// A fuzz input read as a stream, and a device whose answers come from it.
// Each command gets a status block with the command's own check code
// (unless the input asks for another), so that the fuzzer reaches what lies
// behind it: granted sizes, status codes and data of any length.
#ifndef KSMFP_TEST_FUZZED_DEVICE_H
#define KSMFP_TEST_FUZZED_DEVICE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scripted_link.h"

namespace ksmfp::test {

// Numbers are taken little-endian; past the end every byte reads 0.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t take(int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint64_t(at_ < size_ ? data_[at_++] : 0) << (8 * i);
        return v;
    }
    std::vector<std::uint8_t> takeBytes(std::size_t n) {
        std::vector<std::uint8_t> v(n);
        for (auto& b : v) b = static_cast<std::uint8_t>(take(1));
        return v;
    }
    std::vector<std::uint8_t> rest() {
        std::vector<std::uint8_t> v(data_ + std::min(at_, size_), data_ + size_);
        at_ = size_;
        return v;
    }
    bool empty() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

constexpr std::uint64_t kMaxFuzzedData = 1 << 16;

// One command's answer: a control byte says which fields come from the
// input (status code, granted size, check code, length of the data, data
// status code, the status block's identifier). Nothing is answered once the
// input is used up: the device stays silent, a time-out.
inline void answerCommandFrom(FuzzInput& in, const SeenCommand& c, ScriptState& s) {
    if (in.empty()) return;
    const std::uint8_t control = static_cast<std::uint8_t>(in.take(1));
    const std::uint32_t code = (control & 3) ? static_cast<std::uint32_t>(in.take(4)) : 0;
    const std::uint64_t granted = (control & 4) ? in.take(8) : c.dataSize;
    const std::uint32_t check = (control & 8) ? static_cast<std::uint32_t>(in.take(4)) : c.checkCode;
    s.queue(statusBlock(code, granted, check, (control & 64) ? "VAZX" : "VAZU"));
    if (!(c.opcode & 0x1000)) return;
    const std::uint64_t length = (control & 16) ? in.take(2) : std::min<std::uint64_t>(granted, kMaxFuzzedData);
    s.queue(in.takeBytes(static_cast<std::size_t>(length)));
    s.queue(statusBlock((control & 32) ? static_cast<std::uint32_t>(in.take(4)) : 0, 0, c.checkCode));
}

// Every command answered from the input; data the host sends is confirmed.
inline void answerFrom(FuzzInput& in, ScriptState& st) {
    st.onCommand = [&in](const SeenCommand& c, ScriptState& s) { answerCommandFrom(in, c, s); };
    st.onData = [](const std::vector<std::uint8_t>&, ScriptState& s) {
        const auto cmds = s.commands();
        if (!cmds.empty()) s.queue(statusBlock(0, 0, cmds.back().checkCode));
    };
}

}  // namespace ksmfp::test

#endif
