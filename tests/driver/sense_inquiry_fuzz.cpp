// Fuzzes the parsers of device data: sense decoding, the inquiry exchange
// with its extended ability table, and the ability record built from the
// stored inquiry data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fake_io.h"
#include "interface/device_ability_builder.h"
#include "model/model_family.h"
#include "registry/memory_manager.h"
#include "registry/scanner_item.h"
#include "registry/scanner_manager.h"
#include "transport/sense_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KsSenseInformation info{};
    DecodeSense(data, size, 0, &info);
    DecodeSense(data, size, -2013, &info);

    // The same bytes as the device's inquiry answer, header included.
    const std::vector<uint8_t> answer(data, data + size);
    FakeIo io([&](const FakeExchange& ex) {
        FakeReply r;
        if (ex.command[0] == 0xE2)
            r.dataIn.assign(answer.begin(), answer.begin() + std::min<size_t>(ex.inSize, answer.size()));
        return r;
    });
    std::vector<uint8_t> inquiry(KS_INQUIRY_DATA_SIZE);
    uint8_t eat[KS_EAT_MAX_SIZE] = {};
    if (!io.Inquiry(inquiry.data(), uint32_t(inquiry.size()), eat, sizeof(eat)))
        return 0;
    ZOD50 model;
    if (!model.SetInquiryData(inquiry.data(), eat))
        return 0;
    CScannerManagerScannerItem item{};
    item.pIoObject = &io;
    item.pScanner = &model;
    CLLDMemoryManager registry;
    void* record = nullptr;
    Inquiry2ToScannerDeviceAbility200(&item, &record, &registry);
    Inquiry2ToScannerDeviceAbility200(&item, &record, &registry);
    return 0;
}
