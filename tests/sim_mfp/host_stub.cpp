/*
 * Plays the host's end of the packet protocol against a device model. A command goes out through
 * send() and comes back as a status block, data and a second status block, all read through
 * receive(). run() repeats that round for whatever the device has not yet granted, and
 * readStream() joins two runs, the first of which yields the size for the second. The Exchange is
 * passed down to the read helpers, so empty transfers met at any depth count towards the same
 * result.
 */
#include "host_stub.h"

#include <cstring>

namespace mfptest {

// Fields are stored low byte first by shifting, whatever the byte order of the machine: opcode
// 0x1050 puts 0x50 at offset 20 and 0x10 at 21. Bytes from 26 on stay zero.
std::vector<uint8_t> commandBytes(uint16_t opcode, uint16_t cls, uint64_t size, uint32_t check, uint16_t retry) {
    std::vector<uint8_t> c(64, 0);
    std::memcpy(c.data(), "#VAZU123", 8);
    for (int i = 0; i < 8; ++i) c[8 + i] = static_cast<uint8_t>(size >> (8 * i));
    for (int i = 0; i < 4; ++i) c[16 + i] = static_cast<uint8_t>(check >> (8 * i));
    c[20] = opcode & 0xFF;
    c[21] = opcode >> 8;
    c[22] = cls & 0xFF;
    c[23] = cls >> 8;
    c[24] = retry & 0xFF;
    c[25] = retry >> 8;
    return c;
}

// The caller guarantees four bytes at `off`. The top byte is widened before the shift, since 0x80
// << 24 does not fit an int.
uint32_t le32(const std::vector<uint8_t>& b, size_t off) {
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}

uint64_t le64(const std::vector<uint8_t>& b, size_t off) {
    return le32(b, off) | static_cast<uint64_t>(le32(b, off + 4)) << 32;
}

// The transfer's result is dropped; run() reads a status block after every send and judges by
// that.
void HostStub::send(const std::vector<uint8_t>& bytes) { model_.bulkOut(0x02, bytes.data(), bytes.size()); }

// An empty vector can mean a zero-length transfer or a failed one; only `status` tells them apart.
std::vector<uint8_t> HostStub::receive(size_t size, emu::XferStatus* status) {
    std::vector<uint8_t> buf(size);
    const emu::XferResult r = model_.bulkIn(0x82, buf.data(), buf.size());
    if (status) *status = r.status;
    buf.resize(r.status == emu::XferStatus::Done ? r.length : 0);
    return buf;
}

// Reads `size` bytes: empty transfers before any data are tolerated five
// times; one after data ends the read short.
bool HostStub::readData(uint8_t* into, uint64_t size, uint64_t& got, Exchange& ex) {
    got = 0;
    unsigned empty = 0;
    while (got < size) {
        emu::XferStatus st;
        const auto part = receive(size - got, &st);
        if (st != emu::XferStatus::Done) {
            ex.why = "transfer failed";
            return false;
        }
        if (part.empty()) {
            ++ex.zlps;
            if (got > 0) return true;
            // The fifth empty transfer still passes, the sixth gives up.
            if (++empty > 5) {
                ex.why = "six empty transfers";
                return false;
            }
            continue;
        }
        empty = 0;
        std::memcpy(into + got, part.data(), part.size());
        got += part.size();
    }
    return true;
}

// A status block counts only when all 32 bytes arrived; one cut short by an empty transfer is a
// failure too.
bool HostStub::readBlock(std::vector<uint8_t>& block, Exchange& ex) {
    block.assign(32, 0);
    uint64_t got = 0;
    return readData(block.data(), 32, got, ex) && got == 32;
}

// On failure the result carries the code, the reason and the counts but no data, because `data` is
// filled only at the end. For a write, `out` must hold at least `size` bytes.
Exchange HostStub::run(uint16_t opcode, uint16_t cls, uint64_t size, const std::vector<uint8_t>& out) {
    Exchange ex;
    // A different check code for every command, as the driver makes them.
    const uint32_t check = ++counter_ * 2654435761u;
    // One code serves all passes of this run, so a status can be matched to its command.
    lastCheck_ = check;
    // Grown as grants arrive, so that a huge request costs nothing up front.
    std::vector<uint8_t> buffer;
    uint64_t left = size, offset = 0;
    uint16_t retry = 0;
    std::vector<uint8_t> st;
    auto fail = [&](const std::string& why, uint32_t code = 2023) {
        ex.error = code;
        ex.why = why;
        return ex;
    };
    // The test comes last so that a command of size 0 is still sent once.
    do {
        send(commandBytes(opcode, cls, left, check, retry));
        ++ex.passes;
        if (!readBlock(st, ex)) return fail("command status: " + ex.why);
        if (std::memcmp(st.data(), "VAZU", 4) != 0) return fail("CommandStatus.ID!=VAZU");
        if (le32(st, 16) != check) {
            if (!readBlock(st, ex) || le32(st, 16) != check) return fail("CommandStatus.CheckCode");
        }
        const uint32_t code = le32(st, 4);
        if (code >= 2000 || code == 2) return fail("status", code);
        // Kept before the grant is looked at, so that an end of page (3) that comes with a grant
        // of 0 is not lost.
        if (code != 0) ex.lastWarning = code;
        const uint64_t grant = le64(st, 8);
        if (grant == 0) break;
        // Without this check `left` could wrap below zero.
        if (grant > left) return fail("grant above asked");
        if (opcode & 0x1000) {
            uint64_t got = 0;
            if (buffer.size() < offset + grant) buffer.resize(offset + grant);
            if (!readData(buffer.data() + offset, grant, got, ex)) return fail(ex.why);
            // Only a full pass moves on. After a short one `left` and `offset` stay put, so the
            // next packet asks for the same bytes with a higher retry count and overwrites the
            // partial data.
            if (got == grant) {
                retry = 0;
                left -= got;
                offset += got;
            } else {
                ++retry;
            }
        } else {
            send(std::vector<uint8_t>(out.begin() + static_cast<long>(offset),
                                      out.begin() + static_cast<long>(offset + grant)));
            left = 0;
        }
        if (!readBlock(st, ex)) return fail("data status: " + ex.why);
        if (std::memcmp(st.data(), "VAZU", 4) != 0) return fail("DataStatus.ID!=VAZU");
        if (le32(st, 16) != check) return fail("DataStatus.CheckCode");
        const uint32_t dcode = le32(st, 4);
        if (dcode >= 2000) return fail("data status", dcode);
        if (dcode != 0) ex.lastWarning = dcode;
    } while (left != 0);
    // Cuts off room made for a pass that never completed.
    buffer.resize(offset);
    ex.data = std::move(buffer);
    return ex;
}

Exchange HostStub::readStream(uint16_t opcode) {
    Exchange sizeQuery = run(opcode, 1, 8);
    if (sizeQuery.error != 0 || sizeQuery.data.size() != 8) return sizeQuery;
    return run(opcode, 0, le64(sizeQuery.data, 0));
}

}  // namespace mfptest
