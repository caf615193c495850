// A scripted USB device behind the connection's bulk link. Every OUT
// transfer is recorded; a handler sees each command packet as it arrives
// and queues what the IN endpoint answers, one queued chunk per transfer.
#ifndef KSMFP_TEST_SCRIPTED_LINK_H
#define KSMFP_TEST_SCRIPTED_LINK_H

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "tag_stream_builder.h"
#include "usb/bulk_link.h"

namespace ksmfp::test {

// The fields of a command packet that handlers and tests look at, decoded to host integers.
struct SeenCommand {
    std::uint64_t dataSize;
    std::uint32_t checkCode;
    std::uint16_t opcode;
    std::uint16_t cls;
    std::uint16_t retry;
};

// Fields are little-endian at fixed offsets: bytes 0x03 0x10 at offset 20 give opcode 0x1003. The
// last one ends at byte 26 and no length is checked here, so call isCommand first.
inline SeenCommand parseCommand(const std::vector<std::uint8_t>& b) {
    auto get = [&](int off, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= std::uint64_t(b[off + i]) << (8 * i);
        return v;
    };
    return {get(8, 8), static_cast<std::uint32_t>(get(16, 4)), static_cast<std::uint16_t>(get(20, 2)),
            static_cast<std::uint16_t>(get(22, 2)), static_cast<std::uint16_t>(get(24, 2))};
}

// The size is compared first, which keeps memcmp inside short transfers. Whatever fails this test
// is treated as data.
inline bool isCommand(const std::vector<std::uint8_t>& b) {
    return b.size() == 64 && std::memcmp(b.data(), "#VAZU123", 8) == 0;
}

// A 32-byte status block.
inline std::vector<std::uint8_t> statusBlock(std::uint32_t code, std::uint64_t size, std::uint32_t check,
                                             const char* id = "VAZU") {
    // The id must have at least four characters. The fields fill 20 bytes and the rest is zero.
    std::vector<std::uint8_t> s(id, id + 4);
    appendLE(s, code, 4);
    appendLE(s, size, 8);
    appendLE(s, check, 4);
    s.resize(32, 0);
    return s;
}

// Shared between the test and the link, so a test can still queue answers and inspect the traffic
// after handing the link over. Either handler may be left empty.
struct ScriptState {
    std::vector<std::vector<std::uint8_t>> outs;  // every OUT transfer
    std::deque<std::vector<std::uint8_t>> ins;   // answers, one per IN transfer
    std::function<void(const SeenCommand&, ScriptState&)> onCommand;
    std::function<void(const std::vector<std::uint8_t>&, ScriptState&)> onData;
    int inTransfers = 0;
    int failNextIn = 0;  // libusb error to return on the next IN transfer

    void queue(std::vector<std::uint8_t> chunk) { ins.push_back(std::move(chunk)); }
    std::vector<SeenCommand> commands() const {
        std::vector<SeenCommand> c;
        for (const auto& o : outs)
            if (isCommand(o)) c.push_back(parseCommand(o));
        return c;
    }
};

class ScriptedLink : public BulkLink {
public:
    explicit ScriptedLink(std::shared_ptr<ScriptState> state) : state_(std::move(state)) {}

    int transfer(std::uint8_t endpoint, std::uint8_t* data, int length, int* transferred, unsigned) override {
        *transferred = 0;
        // The top bit of a USB endpoint address marks the IN direction.
        if (endpoint & 0x80) return in(data, length, transferred);
        std::vector<std::uint8_t> b(data, data + length);
        // Recorded before the handler runs, so the handler finds the current transfer in outs. It
        // runs inside the OUT call, and what it queues is ready for the next IN.
        state_->outs.push_back(b);
        *transferred = length;
        if (isCommand(b)) {
            if (state_->onCommand) state_->onCommand(parseCommand(b), *state_);
        } else if (state_->onData) {
            state_->onData(b, *state_);
        }
        return 0;
    }

private:
    int in(std::uint8_t* data, int length, int* transferred) {
        ++state_->inTransfers;
        // The failure is used up once and leaves the queue alone, so a retry gets the answer that
        // was due.
        if (state_->failNextIn) {
            int r = state_->failNextIn;
            state_->failNextIn = 0;
            return r;
        }
        if (state_->ins.empty()) return -7;  // LIBUSB_ERROR_TIMEOUT: nothing to answer
        std::vector<std::uint8_t>& chunk = state_->ins.front();
        std::size_t n = std::min<std::size_t>(chunk.size(), static_cast<std::size_t>(length));
        // An empty chunk is a successful transfer of zero bytes; its data pointer may be null,
        // which memcpy must not be given.
        if (n > 0) std::memcpy(data, chunk.data(), n);
        *transferred = static_cast<int>(n);
        if (n == chunk.size()) {
            state_->ins.pop_front();
        } else {
            // The unread rest stays in front: a 100-byte chunk read 64 bytes at a time gives 64,
            // then 36. Separate chunks are not joined.
            chunk.erase(chunk.begin(), chunk.begin() + static_cast<long>(n));
        }
        return 0;
    }

    std::shared_ptr<ScriptState> state_;
};

}  // namespace ksmfp::test

#endif
