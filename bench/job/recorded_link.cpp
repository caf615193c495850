/*
 * Puts the driver's IoObject interface in front of an in-process emulated scanner and notes down
 * each exchange before it runs. Use stores the device, the record and the link kind in one
 * process-wide state, which List and Create, reached through Table, read at the moment they are
 * called; so Use has to come first. An IoObject that already exists keeps the device and record it
 * was created with.
 */
#include "recorded_link.h"

#include <cstdio>
#include <cstring>

#include "fronts/inprocess_link.h"
#include "ks_build_settings.h"
#include "transport/io_object.h"

namespace {

struct Current {
    std::shared_ptr<emu::zod::ScannerDevice> device;
    std::vector<RecordedExchange>* record = nullptr;
    bool relayed = false;
};

Current& Now()
{
    static Current c;
    return c;
}

class RecordedLinkIo : public IoObject {
public:
    RecordedLinkIo(std::shared_ptr<emu::zod::ScannerDevice> device, std::vector<RecordedExchange>* record)
        : m_link(std::move(device)), m_record(record)
    {
        m_dwIOTimeout = 1000;
    }

    bool DoIo(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize) override
    {
        // Recorded before the exchange, so a refused one is in the record too.
        Record(command, data, inSize, outSize);
        uint8_t status[3] = {};
        // One buffer serves both directions; a direction of size 0 is passed as null.
        if (!m_link.exchange(command, inSize ? data : nullptr, inSize, outSize ? data : nullptr, outSize, status)) {
            SetStatusWord(-2023);
            return false;
        }
        // Received data is checked first; when that fails, the status block is not handled.
        if (inSize > 0 && !CheckDataControlID(command, data, inSize))
            return false;
        return HandleStatusBlock(command, status);
    }

    bool GetButtonStatus(uint8_t* report) override
    {
        std::memset(report, 0, 7);
        return true;
    }

private:
    void Record(const uint8_t* command, const uint8_t* data, uint32_t inSize, uint32_t outSize)
    {
        if (m_record == nullptr)
            return;
        RecordedExchange ex;
        // Copies 12 bytes whatever the command, so the block behind the pointer must be at least
        // that long.
        std::memcpy(ex.block.data(), command, ex.block.size());
        ex.inSize = inSize;
        if (outSize > 0)
            ex.out.assign(data, data + outSize);
        m_record->push_back(std::move(ex));
    }

    emu::InProcessLink m_link;
    // Not owned: the vector must outlive this object. Null turns recording off.
    std::vector<RecordedExchange>* m_record;
};

void List(KsDrvDeviceInformation** list, uint32_t* count)
{
    *list = nullptr;
    *count = 0;
    // Without a device the caller gets a null list and a count of 0.
    if (!Now().device)
        return;
    *list = new KsDrvDeviceInformation[1];
    KsDrvDeviceInformation& r = (*list)[0];
    std::memset(&r, 0, sizeof(r));
    r.LinkType = Now().relayed ? KS_LINK_VIRTUAL_USB : KS_LINK_USB;
    r.InformationBlock.USB.wVID = KS_USB_VENDOR_ID;
    r.InformationBlock.USB.wPID = KS_USB_PRODUCT_ZOD50;
    std::snprintf(r.szVendorName, sizeof(r.szVendorName), "Kestova");
    std::snprintf(r.szModelName, sizeof(r.szModelName), "ZOD50");
    std::snprintf(r.szSerialNumber, sizeof(r.szSerialNumber), "%s", "ZOD50EMU0001");
    r.byBulkInEndpoint = 0x81;
    r.byBulkOutEndpoint = 0x02;
    r.dwBulkMaxTransferSize = 131072;
    *count = 1;
}

IoObject* Create(KsDrvDeviceInformation* record)
{
    if (!Now().device)
        return nullptr;
    IoObject* io = new RecordedLinkIo(Now().device, Now().record);
    io->InitializeDevice(record);
    return io;
}

}  // namespace

namespace recorded_link {

void Use(std::shared_ptr<emu::zod::ScannerDevice> device, std::vector<RecordedExchange>* record, bool relayed)
{
    if (record != nullptr)
        record->clear();
    Now().device = std::move(device);
    Now().record = record;
    Now().relayed = relayed;
}

const IoObjectsRow* Table()
{
    // Static, so the returned pointer stays valid after the call.
    static const IoObjectsRow rows[] = {{List, Create}, {nullptr, nullptr}};
    return rows;
}

}  // namespace recorded_link
