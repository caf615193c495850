#include "scan/jpeg/raw_jpeg_decode.h"

#include <cstring>

#include "scan/jpeg/jpeg_frame_header.h"
#include "scan/jpeg/jpeg_stream_geometry.h"
#include "loading/image_library_binding.h"
#include "scan/worker/page_memory.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/slot_storage.h"
#include "scan/worker/worker_log_prefix.h"

namespace {

// The JPEG stream of the page being decoded, moved out of its slot so that
// the raw lines can be decoded straight into the slot where it lay. Each
// decoding thread keeps its own for its life (one job) and only grows it.
class JpegScratch {
 public:
  ~JpegScratch() { ReleasePageMemory(block_, size_); }
  BYTE* Hold(uint64_t bytes) {
    if (bytes <= size_ && block_) return block_;
    ReleasePageMemory(block_, size_);
    size_ = 0;
    block_ = AllocatePageMemory(bytes);
    if (block_) size_ = bytes;
    return block_;
  }

 private:
  BYTE* block_ = nullptr;
  uint64_t size_ = 0;
};
thread_local JpegScratch t_scratch;

// The image library reports a stream it could only read past corrupt data
// (a bad Huffman code, a premature end) as success with this detail code;
// the lines it made of it are not the page.
constexpr long kDamagedStreamDetail = -1007;

bool DecodedWhole(long ret, long detail) {
  if (ret == 0 && detail == kDamagedStreamDetail) {
    DBG(1, "%sERROR: the page's JPEG data are damaged\n", g_WorkerLogPrefix);
    return false;
  }
  return ret == 0;
}

uint64_t RawBytes(const JPEGRAWINFO& info) {
  return static_cast<uint64_t>(info.nWidth) * info.nHeight * (info.nBPP == 24 ? 3 : 1);
}

// How the stream's own frame header compares with the page the request
// describes: the decoder makes the lines of its header.
enum class Frame { kUnknown, kAsRequested, kLarger, kSmaller };

Frame CompareFrame(const BYTE* jpeg, uint64_t size, const JPEGRAWINFO& info) {
  JpegFrameGeometry g{};
  if (!ReadJpegFrameHeader(jpeg, size, &g)) return Frame::kUnknown;
  const uint32_t samples = info.nBPP == 24 ? 3u : 1u;
  if (g.width == info.nWidth && g.height == info.nHeight && g.components == samples) {
    // The lines go straight into the slot, which holds the page's bytes
    // only: the decoder must read the stream the same way. A second frame
    // header, garbage between segments or a line count after the scan
    // make it read another geometry.
    JpegStreamGeometry d{};
    if (ReadJpegStreamGeometry(jpeg, size, &d) && d.width == info.nWidth && d.height == info.nHeight &&
        d.bits_per_pixel == samples * 8)
      return Frame::kAsRequested;
    return Frame::kUnknown;
  }
  const uint64_t frame_bytes = static_cast<uint64_t>(g.width) * g.height * (g.components == 3 ? 3u : 1u);
  return frame_bytes < RawBytes(info) ? Frame::kSmaller : Frame::kLarger;
}

// The bytes of the lines the decoder made, by the geometry it reported.
uint64_t DecodedBytes(const NIDATA_INIMAGE& decoded) {
  return static_cast<uint64_t>(decoded.BytesPerLine) * decoded.Line;
}

// The library decodes into a buffer of its own, which is copied into the
// slot over the stream.
int DecodeThroughLibraryBuffer(ScanTransferBuffer* slot, JPEGRAWINFO info, uint64_t jpeg_size, int64_t* status) {
  const char* prefix = g_WorkerLogPrefix;
  unsigned long size = static_cast<unsigned long>(jpeg_size);
  BYTE* raw = nullptr;
  long detail = 0;
  NIDATA_INIMAGE decoded{};
  const long ret = JpegDecodeReportingGeometry(slot->pData, &size, &raw, &info, &detail, &decoded);
  *status = detail;
  DBG(3, "%s<=PV_JpegDecoder(), ret = %ld, status = %ld\n", prefix, ret, detail);
  if (!DecodedWhole(ret, detail)) {
    if (raw) PV_FreeMemory(raw);
    return 0;
  }
  if (!raw) {
    DBG(1, "%sERROR: !pRawData\n", prefix);
    return 0;
  }
  const uint64_t raw_size = RawBytes(info);
  if (raw_size == 0) {
    DBG(1, "%sERROR: nRawSize == 0\n", prefix);
    PV_FreeMemory(raw);
    return 0;
  }
  if (DecodedBytes(decoded) < raw_size) {
    // The library's buffer holds the lines it made and no more.
    DBG(1, "%sERROR: the JPEG frame is smaller than the page\n", prefix);
    PV_FreeMemory(raw);
    return 0;
  }
  if (!EnsureSlotRoom(slot, raw_size, 0)) {
    DBG(1, "%sERROR: no memory for %llu raw bytes\n", prefix, static_cast<unsigned long long>(raw_size));
    PV_FreeMemory(raw);
    return 0;
  }
  AppendToSlot(slot, raw, raw_size);
  PV_FreeMemory(raw);
  return 1;
}

// The stream is copied aside (it is a fraction of the raw page) and the
// raw lines are decoded into the slot at its place: no page-sized buffer
// of the library's is made, filled and copied for every page.
int DecodeIntoSlot(ScanTransferBuffer* slot, BYTE* scratch, JPEGRAWINFO info, uint64_t jpeg_size, int64_t* status) {
  const char* prefix = g_WorkerLogPrefix;
  const uint64_t raw_size = RawBytes(info);
  std::memcpy(scratch, slot->pData, static_cast<size_t>(jpeg_size));
  if (!EnsureSlotRoom(slot, raw_size, 0)) {
    DBG(1, "%sERROR: no memory for %llu raw bytes\n", prefix, static_cast<unsigned long long>(raw_size));
    return 0;
  }
  unsigned long size = static_cast<unsigned long>(jpeg_size);
  BYTE* raw = slot->pData;
  long detail = 0;
  NIDATA_INIMAGE decoded{};
  const long ret = JpegDecodeReportingGeometry(scratch, &size, &raw, &info, &detail, &decoded);
  *status = detail;
  DBG(3, "%s<=PV_JpegDecoder(), ret = %ld, status = %ld\n", prefix, ret, detail);
  if (!DecodedWhole(ret, detail)) {
    if (ret == 0 && raw && raw != slot->pData) PV_FreeMemory(raw);
    return 0;
  }
  if (raw != slot->pData) {
    // Not expected of a decoder given a buffer; the lines it made are
    // taken over like those of its own buffer.
    if (!raw) return 0;
    if (DecodedBytes(decoded) < raw_size) {
      PV_FreeMemory(raw);
      return 0;
    }
    AppendToSlot(slot, raw, raw_size);
    PV_FreeMemory(raw);
    return 1;
  }
  slot->pData += raw_size;
  return 1;
}

}  // namespace

int DoRawJpegDecode(Kestova_Scanner*, ScanTransferBuffer* slot, JPEGRAWINFO info, uint64_t jpeg_size,
                    int64_t* status) {
  *status = 0;
  if (jpeg_size > SlotUsedBytes(slot)) {
    DBG(1, "%sERROR: JPEG size %llu beyond the data\n", g_WorkerLogPrefix, static_cast<unsigned long long>(jpeg_size));
    return 0;
  }
  NoteWrittenExtent(slot);
  slot->pData -= jpeg_size;
  switch (CompareFrame(slot->pData, jpeg_size, info)) {
    case Frame::kAsRequested:
      if (RawBytes(info) == 0) break;
      if (BYTE* scratch = t_scratch.Hold(jpeg_size)) return DecodeIntoSlot(slot, scratch, info, jpeg_size, status);
      break;
    case Frame::kSmaller:
      // The page's bytes would be taken from beyond the decoded lines.
      DBG(1, "%sERROR: the JPEG frame is smaller than the page\n", g_WorkerLogPrefix);
      return 0;
    default:
      break;
  }
  return DecodeThroughLibraryBuffer(slot, info, jpeg_size, status);
}
