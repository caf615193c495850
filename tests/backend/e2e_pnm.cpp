/*
 * Reads a binary PNM file into one form, three bytes a pixel, so that grey, colour and 1-bit pages
 * compare alike. The header is taken token by token, then the pixel data in one read; a failed
 * check returns false with its reason in why.
 */
#include "e2e_pnm.h"

#include <cctype>
#include <cstdio>
#include <fstream>

namespace {

bool ReadToken(std::istream& in, std::string* token) {
  token->clear();
  int c;
  while ((c = in.get()) != EOF) {
    if (c == '#') {
      while ((c = in.get()) != EOF && c != '\n') {
      }
      continue;
    }
    if (std::isspace(c)) {
      // Only the one whitespace byte after a token is consumed, so the read after the last header
      // token starts at the first pixel byte.
      if (!token->empty()) return true;
      continue;
    }
    token->push_back(static_cast<char>(c));
  }
  return !token->empty();
}

}  // namespace

bool ReadPnm(const std::string& path, Pnm* p, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  std::string magic, w, h, maxval;
  if (!ReadToken(in, &magic) || magic.size() != 2 || magic[0] != 'P') return *why = "no PNM header", false;
  p->type = magic[1];
  if (!ReadToken(in, &w) || !ReadToken(in, &h)) return *why = "no size", false;
  p->width = std::stoi(w);
  p->height = std::stoi(h);
  // P4 has no maxval; asking for one would eat pixel data.
  if (p->type != '4' && (!ReadToken(in, &maxval) || maxval != "255")) return *why = "not 8 bits", false;
  const size_t pixels = size_t(p->width) * p->height;
  // P4 rows are padded to whole bytes: 10 pixels take 2.
  const size_t bytes = p->type == '4' ? size_t((p->width + 7) / 8) * p->height : pixels * (p->type == '6' ? 3 : 1);
  std::vector<uint8_t> raw(bytes);
  in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(bytes));
  if (size_t(in.gcount()) != bytes) return *why = "short data: " + std::to_string(in.gcount()), false;
  p->rgb.resize(pixels * 3);
  for (int y = 0; y < p->height; ++y) {
    for (int x = 0; x < p->width; ++x) {
      const size_t i = size_t(y) * p->width + x;
      uint8_t* o = &p->rgb[i * 3];
      if (p->type == '6') {
        o[0] = raw[i * 3], o[1] = raw[i * 3 + 1], o[2] = raw[i * 3 + 2];
      } else if (p->type == '5') {
        o[0] = o[1] = o[2] = raw[i];
      } else {
        const uint8_t byte = raw[size_t(y) * ((p->width + 7) / 8) + x / 8];
        // The leftmost pixel is the high bit, and a set bit is black: x = 10 tests 0x20 of the
        // row's second byte.
        o[0] = o[1] = o[2] = (byte & (0x80 >> (x % 8))) ? 0 : 255;
      }
    }
  }
  return true;
}

