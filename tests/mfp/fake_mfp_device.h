// A small scripted multifunction device for tests of the device class: it
// answers the start-up and NVRAM commands from byte streams the test sets,
// keeps what 0x50 writes, and can fail chosen opcodes.
#ifndef KSMFP_TEST_FAKE_MFP_DEVICE_H
#define KSMFP_TEST_FAKE_MFP_DEVICE_H

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "device/ckg10.h"
#include "scripted_link.h"

namespace ksmfp::test {

// Plays the device's side of the link by queueing status blocks and data. The connections made by
// connect() share one ScriptState, whose hooks lead to command() for a command and to data() for
// the bytes of a write. The public fields are looked up as commands arrive, so a test can change
// them between driver calls. The hooks and the transport keep a pointer to this object, so it must
// stay in place and outlive them.
class FakeMfpDevice {
public:
    std::vector<std::uint8_t> deviceInformation;
    std::vector<std::uint8_t> capability = {0x00, 0x00};
    std::vector<std::uint8_t> nvram;
    // Looked up before anything else and not removed after use, so the opcode goes on failing
    // until the test erases it.
    std::map<std::uint16_t, std::uint32_t> failOpcode;      // opcode -> type-B code
    // Changes just the announced size; the data still has the stream's length, so the two can
    // disagree.
    std::optional<std::uint64_t> announcedSize;             // size query answer override
    std::map<std::uint16_t, int> received;                   // opcode -> count
    std::vector<std::vector<std::uint8_t>> nvramWrites;
    // Fixed answers of further device-to-host opcodes (light status, ...).
    std::map<std::uint16_t, std::vector<std::uint8_t>> answers;

    FakeMfpDevice() : state_(std::make_shared<ScriptState>()) {
        state_->onCommand = [this](const SeenCommand& c, ScriptState& s) { command(c, s); };
        state_->onData = [this](const std::vector<std::uint8_t>& d, ScriptState& s) { data(d, s); };
    }

    std::unique_ptr<USBIOFile> connect() {
        auto io = std::make_unique<USBIOFile>(0x3F10, 0x0210, std::make_unique<ScriptedLink>(state_));
        io->setReadPauseMs(0);
        return io;
    }

    // A transport that finds this device at the first product identifier.
    CKG10Transport transport() {
        CKG10Transport t;
        // Ignores the identifiers and reads the flag at call time, so a test can take the device
        // away later.
        t.findScanner = [this](std::uint16_t, std::uint16_t) { return present; };
        t.openConnection = [this](std::uint16_t, std::uint16_t) { return connect(); };
        t.closeSearch = [] {};
        return t;
    }

    bool present = true;
    ScriptState& state() { return *state_; }

private:
    const std::vector<std::uint8_t>* streamFor(std::uint16_t opcode) const {
        switch (opcode) {
            case 0x1001: return &deviceInformation;
            case 0x1002: return &capability;
            case 0x1050: return &nvram;
            default: {
                auto it = answers.find(opcode);
                return it == answers.end() ? nullptr : &it->second;
            }
        }
    }

    void command(const SeenCommand& c, ScriptState& s) {
        ++received[c.opcode];
        auto fail = failOpcode.find(c.opcode);
        if (fail != failOpcode.end()) {
            s.queue(statusBlock(fail->second, 0, c.checkCode));
            return;
        }
        if (c.opcode == 0x50) {
            // data() gets the bytes without a check code, so the code is kept here for the closing
            // status.
            pendingWrite_ = c.checkCode;
            s.queue(statusBlock(0, c.dataSize, c.checkCode));
            return;
        }
        const std::vector<std::uint8_t>* stream = streamFor(c.opcode);
        if (!stream || c.dataSize == 0) {
            s.queue(statusBlock(0, 0, c.checkCode));
            return;
        }
        std::vector<std::uint8_t> answer;
        if (c.cls == 1) {
            // The size goes out as eight little-endian bytes: 200 becomes C8 followed by seven
            // zeros.
            appendLE(answer, announcedSize.value_or(stream->size()), 8);
        } else {
            answer.assign(stream->begin(), stream->begin() + std::min<std::size_t>(stream->size(), c.dataSize));
        }
        // Cuts the answer to what was asked for; a short stream is not padded.
        answer.resize(std::min<std::size_t>(answer.size(), c.dataSize));
        s.queue(statusBlock(0, answer.size(), c.checkCode));
        // An empty answer ends with the status above; a second one would be left over for the next
        // command.
        if (answer.empty()) return;
        s.queue(answer);
        s.queue(statusBlock(0, 0, c.checkCode));
    }

    void data(const std::vector<std::uint8_t>& d, ScriptState& s) {
        // The next 0x1050 read returns what was just written.
        nvram = d;
        nvramWrites.push_back(d);
        s.queue(statusBlock(0, 0, pendingWrite_));
    }

    std::shared_ptr<ScriptState> state_;
    std::uint32_t pendingWrite_ = 0;
};

}  // namespace ksmfp::test

#endif
