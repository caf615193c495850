// Fuzzes the readers of device replies: every general-read tag and the
// whole non-volatile record, answered with the fuzzer's bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "../driver/fake_io.h"
#include "general/general_read.h"
#include "model/scanner.h"
#include "nvm/nvm_record_io.h"
#include "registry/scanner_item.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // The first bytes choose the tag and the caller's length; the rest is
    // both the inquiry data and every reply.
    const uint32_t tag = data[0] % 40;
    const uint32_t count = (uint32_t(data[1]) << 8) | data[2];
    std::vector<uint8_t> payload(data + 3, data + size);
    std::vector<uint8_t> inquiry(KS_INQUIRY_DATA_SIZE, 0);
    std::memcpy(inquiry.data(), payload.data(), std::min(payload.size(), inquiry.size()));
    inquiry[2] = 2;
    FakeIo io([&payload](const FakeExchange&) {
        FakeReply r;
        r.dataIn = payload;
        return r;
    });
    CScanner model;
    uint8_t eat[7] = {};
    std::memcpy(eat, payload.data(), std::min<size_t>(payload.size(), sizeof(eat)));
    model.SetInquiryData(inquiry.data(), eat);
    CScannerManagerScannerItem item;
    if (!InternalInitializeItem(&item))
        return 0;
    item.pIoObject = &io;
    item.pScanner = &model;
    std::vector<uint8_t> out(count, 0);
    GeneralRead(0, nullptr, &item, tag, 2, count, out.data());
    uint8_t record[KS_NVM_RECORD_V2];
    uint8_t version = 0;
    ReadNvmRecordForCaller(&item, record, &version);
    item.pIoObject = nullptr;
    item.pScanner = nullptr;
    InternalDeleteItem(&item);
    return 0;
}
