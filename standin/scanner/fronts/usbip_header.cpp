/*
 * Converts the 52-byte request header between wire bytes and struct fields. Both directions use
 * the same offsets, so a change to one must be made in the other.
 */
#include "fronts/usbip_header.h"

#include <cstring>

namespace emu {
namespace {

uint32_t get32(const uint8_t* p) {
    // Widening before the shift matters: a byte of 0x80 or more promoted to int would be shifted
    // into the sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace

// Reads 52 bytes without a length check, so the caller must have received the full header.
UsbipHeader UsbipHeader::decode(const uint8_t* w) {
    UsbipHeader h;
    h.command = get32(w);
    h.seqnum = get32(w + 4);
    h.devid = get32(w + 8);
    h.direction = get32(w + 12);
    h.endpoint = get32(w + 16);
    h.function = uint16_t((w[20] << 8) | w[21]);
    std::memcpy(&h.reserved, w + 22, 2);  // sent as it stands
    h.flags = get32(w + 24);
    h.length = get32(w + 28);
    for (int i = 0; i < 3; ++i) h.extra[i] = get32(w + 32 + 4 * i);
    // Setup bytes keep their wire order; NetlinkPeer reads the descriptor type from setup[3].
    std::memcpy(h.setup.data(), w + 44, 8);
    return h;
}

std::array<uint8_t, UsbipHeader::kSize> UsbipHeader::encode() const {
    std::array<uint8_t, kSize> w{};
    put32(&w[0], command);
    put32(&w[4], seqnum);
    put32(&w[8], devid);
    put32(&w[12], direction);
    put32(&w[16], endpoint);
    w[20] = uint8_t(function >> 8);
    w[21] = uint8_t(function);
    std::memcpy(&w[22], &reserved, 2);
    put32(&w[24], flags);
    put32(&w[28], length);
    for (int i = 0; i < 3; ++i) put32(&w[32 + 4 * size_t(i)], extra[i]);
    std::memcpy(&w[44], setup.data(), 8);
    return w;
}

}  // namespace emu
