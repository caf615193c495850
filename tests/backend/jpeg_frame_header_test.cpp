// The frame header of a JPEG stream read from untrusted bytes.
#include <gtest/gtest.h>

#include <vector>

#include "scan/jpeg/jpeg_frame_header.h"

namespace {

using Bytes = std::vector<BYTE>;

// SOI, an APP0 segment of 4 bytes, then an SOF0 of a 300 x 200 page of 3
// components (length 17: precision, height, width, count, 3 x 3 bytes).
Bytes Stream() {
  return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0xC8, 0x01, 0x2C, 0x03,
          1,    0x11, 0,    2,    0x11, 0,    3,    0x11, 0,    0xFF, 0xDA};
}

TEST(JpegFrameHeader, ReadsTheFirstFrameHeader) {
  const Bytes s = Stream();
  JpegFrameGeometry g{};
  ASSERT_TRUE(ReadJpegFrameHeader(s.data(), s.size(), &g));
  EXPECT_EQ(g.width, 300u);
  EXPECT_EQ(g.height, 200u);
  EXPECT_EQ(g.components, 3u);
}

TEST(JpegFrameHeader, FillBytesAndLoneMarkersAreSkipped) {
  Bytes s = Stream();
  s.insert(s.begin() + 2, {0xFF, 0xD0, 0xFF});  // RST0 and a fill byte before APP0
  JpegFrameGeometry g{};
  ASSERT_TRUE(ReadJpegFrameHeader(s.data(), s.size(), &g));
  EXPECT_EQ(g.height, 200u);
}

TEST(JpegFrameHeader, StreamsWithoutAReadableHeaderAreRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Bytes s = Stream();
  Bytes dht_not_frame = s;
  dht_not_frame[9] = 0xC4;  // DHT shares the SOF range but is no frame header
  Bytes segment_past_end = s;
  segment_past_end[5] = 0x40;  // APP0 longer than the stream
  Bytes short_frame = s;
  short_frame[11] = 0x05;  // SOF too short for its fields
  // The image ends before its frame header: what follows EOI (here a frame
  // header behind two bytes read as a length) is no part of the image.
  Bytes ended_first = s;
  ended_first.insert(ended_first.begin() + 2, {0xFF, 0xD9, 0x00, 0x02});
  const Case cases[] = {
      {"empty", {}},
      {"no start of image", Bytes(s.begin() + 2, s.end())},
      {"cut inside the frame header", Bytes(s.begin(), s.begin() + 14)},
      {"scan before any frame", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}},
      {"garbage between segments", {0xFF, 0xD8, 0x12, 0x34, 0xFF, 0xC0}},
      {"DHT", dht_not_frame},
      {"segment past the end", segment_past_end},
      {"frame header too short", short_frame},
      {"end of image first", ended_first},
  };
  for (const Case& c : cases) {
    JpegFrameGeometry g{};
    EXPECT_FALSE(ReadJpegFrameHeader(c.bytes.data(), c.bytes.size(), &g)) << c.what;
  }
}

}  // namespace
