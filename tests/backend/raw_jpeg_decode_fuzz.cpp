// Fuzz target: a device's JPEG page as the decode worker decodes it in its
// page slot, with the real image library. The first byte chooses how the
// page the driver describes relates to the stream's frame header (as it
// says, fewer lines, more lines, other samples, or sizes of its own); the
// rest is the stream. A page decoded in the slot must hold exactly the
// lines the library gives in a buffer of its own.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "independent_frame_reader.h"
#include "loading/image_library_binding.h"
#include "pv/pv_wrappers.h"
#include "scan/jpeg/raw_jpeg_decode.h"
#include "scan/worker/page_memory.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Larger pages take too long per input and say nothing new.
constexpr uint64_t kMaxRawBytes = 4u << 20;

using Frame = IndependentFrame;

JPEGRAWINFO Describe(uint8_t mode, const Frame& f, const uint8_t* extra) {
  const uint32_t bpp = f.components == 3 ? 24 : 8;
  JPEGRAWINFO info{f.width, f.height, f.width * (bpp / 8), 300, bpp};
  switch (mode % 5) {
    case 1: info.nHeight /= 2; break;
    case 2: info.nHeight = info.nHeight * 2 + 1; break;
    case 3: info.nBPP = bpp == 24 ? 8 : 24; break;
    case 4:
      info.nWidth = extra[0] + 1u;
      info.nHeight = extra[1] + 1u;
      info.nBPP = extra[2] & 1 ? 24 : 8;
      break;
    default: break;
  }
  info.nJPEGBytesPerLine = info.nWidth * (info.nBPP == 24 ? 3 : 1);
  return info;
}

uint64_t RawBytes(const JPEGRAWINFO& info) {
  return static_cast<uint64_t>(info.nWidth) * info.nHeight * (info.nBPP == 24 ? 3 : 1);
}

// All the lines the library makes in a buffer of its own, by the geometry
// it reports; empty when it does not decode the stream whole.
std::vector<uint8_t> LibraryLines(const uint8_t* jpeg, size_t size, const JPEGRAWINFO& info) {
  std::vector<uint8_t> copy(jpeg, jpeg + size);
  unsigned long n = size;
  BYTE* raw = nullptr;
  long detail = 0;
  NIDATA_INIMAGE decoded{};
  const long ret = JpegDecodeReportingGeometry(copy.data(), &n, &raw, &info, &detail, &decoded);
  std::vector<uint8_t> lines;
  if (ret == 0 && detail != -1007 && raw) lines.assign(raw, raw + static_cast<size_t>(decoded.BytesPerLine) * decoded.Line);
  if (raw) PV_FreeMemory(raw);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  void* lib = dlopen(KS_IMAGING_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!lib) std::abort();
  auto init = reinterpret_cast<PV_InitializeLibEx_t>(dlsym(lib, "InitializeLibEx"));
  g_JpegDecoder = reinterpret_cast<PV_JpegDecoder_t>(dlsym(lib, "JpegDecoder"));
  g_FreeMemory = reinterpret_cast<PV_FreeMemory_t>(dlsym(lib, "FreeMemory"));
  uint32_t mask = 0;
  char unused[] = "";
  if (!init || !g_JpegDecoder || !g_FreeMemory || init(unused, &mask) < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t mode = data[0];
  const uint8_t* extra = data + 1;
  const uint8_t* jpeg = data + 4;
  const size_t jpeg_size = size - 4;
  const Frame frame = ReadFrameIndependently(jpeg, jpeg_size);
  // The decoder makes the lines of the frame header; a huge one is only slow.
  const Frame none;
  if (frame.found && static_cast<uint64_t>(frame.width) * frame.height * 3 > kMaxRawBytes) return 0;
  if (!frame.found && mode % 5 != 4) return 0;
  const JPEGRAWINFO info = Describe(mode, frame.found ? frame : none, extra);
  if (RawBytes(info) > kMaxRawBytes) return 0;

  ScanTransferBuffer slot{};
  slot.dwBufferSize = jpeg_size + (mode & 0x80 ? RawBytes(info) : 0);
  slot.pBuffer = AllocatePageMemory(slot.dwBufferSize ? slot.dwBufferSize : 1);
  if (!slot.pBuffer) return 0;
  if (!slot.dwBufferSize) slot.dwBufferSize = 1;
  std::memcpy(slot.pBuffer, jpeg, jpeg_size);
  slot.pData = slot.pBuffer + jpeg_size;
  int64_t status = 0;
  const int ok = DoRawJpegDecode(nullptr, &slot, info, jpeg_size, &status);
  if (ok) {
    // The stream's place holds the page's raw lines, nothing more.
    Check(static_cast<uint64_t>(slot.pData - slot.pBuffer) == RawBytes(info));
    Check(slot.dwBufferSize >= RawBytes(info));
    // Nor is the page larger than the stream's first frame header.
    const uint64_t frame_bytes =
        static_cast<uint64_t>(frame.width) * frame.height * (frame.components == 3 ? 3 : 1);
    if (frame.found) Check(frame_bytes >= RawBytes(info));
    // They are the first of the lines the decoder makes of the stream.
    const std::vector<uint8_t> lines = LibraryLines(jpeg, jpeg_size, info);
    Check(lines.size() >= RawBytes(info) && std::memcmp(lines.data(), slot.pBuffer, RawBytes(info)) == 0);
  } else if (jpeg_size > 0) {
    Check(slot.pData == slot.pBuffer);  // the write position at the stream's start
  }
  ReleasePageMemory(slot.pBuffer, slot.dwBufferSize);
  return 0;
}
