/*
 * Builds 12-byte command blocks, sends them through the transport and turns the three status bytes
 * into a Result. The command methods fill in their fields and end in run(), which fetches the
 * sense data itself after status 2. readPage() repeats image reads and uses that sense data to
 * tell a page end from an error. Numbers in blocks, windows and sense data are big-endian. The
 * control ID is the state that commands share: it goes into each block and is compared with the
 * one in the status.
 */
#include "host_session.h"

#include <cstdio>

namespace simtest {
namespace {

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace

// Bytes not set here are zero, so a command needs to fill in only the fields it uses.
std::array<uint8_t, 12> HostSession::block(uint8_t opcode) const {
    std::array<uint8_t, 12> b{};
    b[0] = opcode;
    put16(&b[1], ctrlId_);
    return b;
}

// The reply buffer may be null when the reply is not wanted; otherwise its old contents are
// replaced.
Result HostSession::run(const std::array<uint8_t, 12>& b, std::vector<uint8_t>* in, uint32_t inSize,
                        const std::vector<uint8_t>& out) {
    Result r;
    std::vector<uint8_t> local;
    std::vector<uint8_t>& buf = in ? *in : local;
    // Bytes the device does not write stay 0xEE, and the buffer keeps its full size after a short
    // reply.
    buf.assign(inSize, 0xEE);
    // Starting from 0xFF keeps a status that was never written from looking like success.
    uint8_t st[3] = {0, 0, 0xFF};
    r.transferOk = transport_(b.data(), buf.data(), inSize, out.data(), uint32_t(out.size()), st);
    r.status = st[2];
    r.ctrlIdMatched = ((st[0] << 8) | st[1]) == ctrlId_;
    // Leaving out E3 stops an endless recursion, as requestSense() itself goes through run().
    if (r.transferOk && r.status == 2 && b[0] != 0xE3) requestSense(&r.sense);
    return r;
}

Result HostSession::inquiry(std::vector<uint8_t>* data) {
    auto b = block(0xE2);
    b[10] = 5;
    Result r = run(b, data, 5);
    // The length may be used only after a good reply: 00 B2 in bytes 3 and 4 asks for 178 bytes.
    // The data pointer must not be null.
    if (!r.good()) return r;
    uint16_t len = uint16_t(((*data)[3] << 8) | (*data)[4]);
    b[9] = uint8_t(len >> 8);
    b[10] = uint8_t(len);
    return run(b, data, len);
}

Result HostSession::requestSense(SenseInfo* s, uint8_t argument) {
    auto b = block(0xE3);
    b[10] = 44;
    b[11] = argument;
    std::vector<uint8_t> d;
    Result r = run(b, &d, 44);
    // 0x70 is the SCSI response code for a current error, and the mask drops the valid bit above
    // it. If the check fails, the caller's sense data is left as it was.
    if (r.transferOk && d.size() == 44 && (d[4] & 0x7F) == 0x70) {
        s->key = d[5] & 0x0F;
        // Code and qualifier are joined into one number, so 26 and 00 give 0x2600.
        s->ascq = uint16_t((d[7] << 8) | d[8]);
        s->info = be32(&d[9]);
        s->width = be32(&d[19]);
        s->height = be32(&d[23]);
        s->size = be32(&d[27]);
        s->bytesPerLine = be32(&d[33]);
        s->mode = be32(&d[37]);
    }
    return r;
}

Result HostSession::read(uint16_t type, uint32_t len, std::vector<uint8_t>* data) {
    auto b = block(0xA8);
    put16(&b[3], type);
    put32(&b[7], len);
    return run(b, data, len);
}

Result HostSession::send(uint16_t type, const std::vector<uint8_t>& data) {
    auto b = block(0xAA);
    put16(&b[3], type);
    put32(&b[7], uint32_t(data.size()));
    return run(b, nullptr, 0, data);
}

Result HostSession::reserve(uint8_t link) {
    auto b = block(0xE6);
    b[11] = link;
    return run(b, nullptr, 0);
}

Result HostSession::release(uint8_t link) {
    auto b = block(0xE7);
    b[11] = link;
    return run(b, nullptr, 0);
}

Result HostSession::mediaCheck(std::vector<uint8_t>* data, uint8_t mode, uint8_t len) {
    auto b = block(0xE8);
    b[9] = mode;
    b[10] = len;
    return run(b, data, len);
}

// Nothing is checked here, so tests can encode windows the device must refuse.
std::vector<uint8_t> HostSession::windowBytes(const WindowSpec& w) const {
    std::vector<uint8_t> d(96, 0);
    put16(&d[0], ctrlId_);
    d[2] = 2;
    put16(&d[3], 96);
    put16(&d[5], 300);
    put32(&d[7], w.left);
    put32(&d[11], w.top);
    put32(&d[15], w.width);
    put32(&d[19], w.length);
    put16(&d[23], w.res);
    put16(&d[25], w.res);
    uint32_t pixels = w.width * w.res / 300;
    unsigned bits = w.imageType == 0x80 ? 24 : w.imageType == 0x10 ? 8 : 1;
    // Rounding down to a multiple of 8 makes one-bit lines fill whole bytes, and must come before
    // the bytes per line are worked out. The default window gives 2480 * 100 / 300 = 826, then 824
    // pixels and 2472 bytes in colour.
    pixels -= pixels % 8;
    uint32_t lines = w.lineNum ? w.lineNum : w.length * w.res / 300;
    put32(&d[27], pixels);
    put32(&d[31], lines);
    put32(&d[35], pixels * bits / 8);
    put32(&d[39], w.imageType);
    put16(&d[43], w.method);
    d[45] = w.format;
    d[46] = w.subFormat;
    d[47] = w.format ? 0x84 : 0;
    d[50] = d[51] = 128;
    d[56] = w.threshold;
    put16(&d[57], w.sheets);
    d[62] = w.byte62;
    d[63] = w.byte63;
    return d;
}

Result HostSession::setWindow(const WindowSpec& w) {
    auto b = block(0xE4);
    b[10] = 96;
    return run(b, nullptr, 0, windowBytes(w));
}

Result HostSession::readPage(uint32_t chunk, Page* page, int maxReads) {
    Result r;
    for (int i = 0; i < maxReads; ++i) {
        std::vector<uint8_t> data;
        r = read(0x0000, chunk, &data);
        ++page->reads;
        if (!r.transferOk || !r.ctrlIdMatched) return r;
        if (r.status == 0) {
            page->bytes.insert(page->bytes.end(), data.begin(), data.end());
            continue;
        }
        // Kept for any sense result, a multi-feed included; a later one overwrites it.
        page->endAscq = r.sense.ascq;
        page->end = r.sense;
        bool ends = r.sense.ascq == 0x8004 || r.sense.ascq == 0x8016 || r.sense.ascq == 0x8022 ||
                    r.sense.ascq == 0x8026;
        if (r.sense.ascq == 0x8005) {  // multi-feed: the chunk counts, reading goes on
            page->bytes.insert(page->bytes.end(), data.begin(), data.end());
            continue;
        }
        if (ends) {
            // At a page end the info field counts the valid bytes of the last chunk: 1000 out of
            // 4096 adds 1000. The limit keeps the copy inside the buffer.
            uint32_t valid = r.sense.info < chunk ? r.sense.info : chunk;
            page->bytes.insert(page->bytes.end(), data.begin(), data.begin() + valid);
        }
        // After any other error the bytes gathered so far stay in the page, but this chunk is
        // dropped.
        return r;
    }
    // Reached when the reads run out before a page end, so the result can be good although the
    // page is incomplete.
    return r;
}

std::string hexOf(const std::vector<uint8_t>& v, size_t max) {
    std::string s;
    // Two digits, a space and the terminator fill the four bytes exactly; the text therefore ends
    // in a space.
    char b[4];
    for (size_t i = 0; i < v.size() && i < max; ++i) {
        std::snprintf(b, sizeof b, "%02X ", v[i]);
        s += b;
    }
    return s;
}

}  // namespace simtest
