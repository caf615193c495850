// Fuzzes the page assembly of the de-multiplexed duplex modes: the packet
// stream the device reader writes into the front device pipe, as the
// duplex splitter takes it apart into the front and rear streams. The
// input picks the duplex mode (the splitter's style), the de-multiplex
// block and a run of packets (type, sizes, last-packet flag, payload). The
// splitter must end, and its outputs must stay in step: every image data
// header in the front stream has its payload there and the same count of
// bare bytes in the rear stream, which its reader sizes by those headers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "model/scanner.h"
#include "pipe/ext_pipe.h"
#include "pipe/pipe_packet.h"
#include "registry/scanner_item.h"
#include "stages/de_duplex_thread.h"

namespace {

struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n != 0 ? (--n, *p++) : 0; }
    uint32_t Word() { return uint32_t(Byte()) | uint32_t(Byte()) << 8; }
};

bool Put(CExtPipe& pipe, const PipePacketHeader& h, const uint8_t* payload)
{
    if (!pipe.Write(KS_PACKET_HEADER_SIZE, reinterpret_cast<const unsigned char*>(&h)))
        return false;
    return h.dwSize == 0 || pipe.Write(h.dwSize, payload);
}

// One packet of the input; false when the input is used up.
bool NextPacket(Input& in, CExtPipe& pipe)
{
    if (in.n < 6)
        return false;
    static const uint32_t kTypes[] = {KS_PACKET_IMAGE_DATA, KS_PACKET_IMAGE_DATA, KS_PACKET_IMAGE_DATA,
                                      KS_PACKET_END_OF_FILE, KS_PACKET_END_OF_SCAN, KS_PACKET_END_OF_PAGE,
                                      KS_PACKET_RELEASE_UNIT, KS_PACKET_PAGE_INFO};
    const uint8_t kind = in.Byte();
    PipePacketHeader h = MakePacketHeader(kTypes[kind % 8]);
    h.dwSize = in.Word() % 1500;
    h.dwEffectiveSize = (kind & 0x10) != 0 ? in.Word() % 1600 : h.dwSize;
    h.blLastImagePacket = (kind & 0x20) != 0 ? 1 : 0;
    h.lStatusLong = (kind & 0x40) != 0 ? -2023 : 0;
    if (h.dwPacketType == KS_PACKET_PAGE_INFO)
        h.dwSize = sizeof(PipeImageInformation);
    if (h.dwPacketType != KS_PACKET_IMAGE_DATA && h.dwPacketType != KS_PACKET_PAGE_INFO)
        h.dwSize = h.dwEffectiveSize = 0;
    // The payload: the input's next bytes, repeated when it runs short.
    std::vector<uint8_t> payload(h.dwSize);
    for (uint32_t i = 0; i < h.dwSize; ++i)
        payload[i] = in.n != 0 ? in.p[i % in.n] : uint8_t(i);
    const size_t used = in.n < payload.size() ? in.n : payload.size();
    in.p += used;
    in.n -= used;
    if (!Put(pipe, h, payload.data()))
        return false;
    // As the device reader counts its pages.
    if (h.dwPacketType >= KS_PACKET_END_OF_FILE && h.dwPacketType <= KS_PACKET_END_OF_PAGE)
        pipe.IncreasePageCount();
    return true;
}

// The front stream's image bytes by its headers, checked against what the
// stream holds.
uint64_t FrontImageBytes(CExtPipe& front)
{
    uint64_t bytes = 0;
    std::vector<uint8_t> scratch;
    while (front.DataSize() != 0) {
        PipePacketHeader h;
        if (front.DataSize() < KS_PACKET_HEADER_SIZE ||
            !front.Read(KS_PACKET_HEADER_SIZE, reinterpret_cast<unsigned char*>(&h)))
            abort();  // a header cut short
        if (h.dwSize > uint64_t(front.DataSize()))
            abort();  // a header promising more than follows it
        scratch.resize(h.dwSize);
        if (h.dwSize != 0 && !front.Read(h.dwSize, scratch.data()))
            abort();
        if (h.dwPacketType == KS_PACKET_IMAGE_DATA)
            bytes += h.dwSize;
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    const uint8_t mode = in.Byte() % 8;
    const uint32_t block = in.Word() % 600;
    const bool openLength = (in.Byte() & 1) != 0;

    // The record starts zero-filled, as the registry makes it.
    std::unique_ptr<CScannerManagerScannerItem> record(new CScannerManagerScannerItem());
    CScannerManagerScannerItem& item = *record;
    if (!InternalInitializeItem(&item))
        return 0;
    Device_Features features[] = {KS_FEATURE_LIST_END};
    CScanner model(features);
    model.SetDuplexMode(mode);
    SCANPARAMETER_UNION d;
    std::memset(&d, 0, sizeof(d));
    d.Version = 200;
    d.Size = sizeof(d);
    d.ScanMethod = 4;
    d.PixelNum = 100;
    d.LineNum = openLength ? 0xFFFFFFFFu : 100;
    d.BitsPerPixel = 8;
    d.BytesPerLine = 100;
    model.DeviceParameters() = d;
    item.pScanner = &model;
    item.Job.dwDemultiplexBlock = block;
    item.Resources.dwTransferSize = 4096;
    CExtPipe in0(KsPipeLimits{2, 0x10000000}, 0, 0x1000000);
    CExtPipe front(KsPipeLimits{2, 0x10000000}, 0, 0x1000000);
    CExtPipe rear(KsPipeLimits{2, 0x10000000}, 0, 0x1000000);
    item.Resources.pPipe[KS_PIPE_DEVICE_FRONT] = &in0;
    item.Resources.pPipe[KS_PIPE_DEMULTIPLEX_FRONT] = &front;
    item.Resources.pPipe[KS_PIPE_DEMULTIPLEX_REAR] = &rear;

    for (int packets = 0; packets < 64 && NextPacket(in, in0); ++packets) {
    }
    PipePacketHeader end = MakePacketHeader(KS_PACKET_RELEASE_UNIT);
    end.blJobFinished = 1;
    Put(in0, end, nullptr);
    // Everything is in the input pipe and the outputs take it all: the
    // splitter runs to the job's end on this thread.
    DeDuplexThread(&item);

    if (FrontImageBytes(front) != uint64_t(rear.DataSize()))
        abort();  // the rear stream out of step with the front headers

    for (int slot = 0; slot < KS_PIPE_SLOTS; ++slot)
        item.Resources.pPipe[slot] = nullptr;
    item.pScanner = nullptr;
    InternalDeleteItem(&item);
    return 0;
}
