// Calibration against any device reply: the calibration information and
// the samples come from the fuzzer's bytes; no figure the device gives may
// lead to a crash, an overrun or a hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "interface/gamma_store.h"
#include "model/scanner.h"
#include "prepare/background_read_plan.h"
#include "prepare/calibration.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

class ReplayIo : public IoObject {
public:
    ReplayIo(const uint8_t* data, size_t size) : m_data(data, data + size) {}
    bool Read(uint8_t* buffer, uint32_t size, uint16_t) override
    {
        for (uint32_t i = 0; i < size; ++i)
            buffer[i] = m_at < m_data.size() ? m_data[m_at++] : 0;
        return true;
    }
    bool Send(const uint8_t*, uint32_t, uint16_t) override { return true; }
    bool DoIo(uint8_t*, uint8_t*, uint32_t, uint32_t) override { return false; }
    bool GetButtonStatus(uint8_t*) override { return false; }

private:
    std::vector<uint8_t> m_data;
    size_t m_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Device_Features features[] = {static_cast<Device_Features>(26), KS_FEATURE_LIST_END};
    CScannerManagerScannerItem item;
    if (!InternalInitializeItem(&item))
        return 0;
    // Widths stay below 1024 pixels so that a run stays short; the
    // figures' combinations, not their size, are what is explored.
    std::vector<uint8_t> reply(data, data + size);
    if (reply.size() > 4)
        reply[4] &= 0x03;
    ReplayIo io(reply.data(), reply.size());
    CScanner model(features);
    item.pIoObject = &io;
    item.pScanner = &model;
    SCANPARAMETER_UNION d;
    std::memset(&d, 0, sizeof(d));
    d.ScanMode = size > 40 && (data[40] & 1) ? 4 : 2;
    d.ColorFilter = size > 41 ? data[41] % 5 : 0;
    model.DeviceParameters() = d;
    DoCalibration(&item);

    // The background de-interleave with a block and side size from the input.
    if (size >= 4) {
        const uint64_t t = data[0] % 64;
        const uint64_t block = data[1] % 80;
        std::vector<uint8_t> both(2 * t, 1), out(2 * t + 1, 0);
        DeinterleaveBackground(both.data(), t, block, out.data());
    }
    item.pIoObject = nullptr;
    item.pScanner = nullptr;
    InternalDeleteItem(&item);
    return 0;
}
