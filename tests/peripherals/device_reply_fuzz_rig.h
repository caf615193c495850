// The driver's interface against one scanner of the fake transport whose
// replies to chosen reads come from fuzz input: the rest of the device
// (inquiry, non-volatile record, sense) answers as an ordinary ZOD50.
//
// The input is a list of replies, taken in turn by the exchanges that read
// one of the chosen data types; each reply is a flag byte, a length byte
// and that many data bytes (fewer when the input ends first). Flags:
//   bits 0-1  status byte: 0 good, 1 check condition, 2 busy (8), 3 the byte 0x7F
//   bit 2     the status block does not echo the control identifier
//   bit 3     the data do not begin with the control identifier
//   bit 4     the transfer itself fails
// A check condition is followed by a request sense; its sense data are the
// next reply of the list. When the list is used up, the reads get zeros.
#ifndef KS_TEST_DEVICE_REPLY_FUZZ_RIG_H
#define KS_TEST_DEVICE_REPLY_FUZZ_RIG_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fake_io.h"
#include "fake_scanner.h"
#include "imprinter/imprinter_lifetime.h"
#include "ks_build_settings.h"
#include "ksapi_interface.h"
#include "transport/io_objects.h"

class DeviceReplyFuzzRig {
public:
    // The inquiry bytes that announce an imprinter and the bulk button block.
    static constexpr size_t kImprinterByte = 97;
    static constexpr uint8_t kImprinterBit = 0x04;
    static constexpr size_t kButtonModeByte = 125;
    static constexpr uint8_t kBulkButtonBit = 0x20;

    DeviceReplyFuzzRig(const uint8_t* data, size_t size, std::initializer_list<uint16_t> fuzzedTypes)
        : m_data(data), m_size(size), m_types(fuzzedTypes)
    {
        Current() = this;
        static const bool registered = (RegisterImprinterFunctions(), true);
        (void)registered;
        SetTransportTable(Table());
    }
    ~DeviceReplyFuzzRig()
    {
        KSTerminateDriver(KS_APPLICATION_ID);
        SetTransportTable(nullptr);
        Current() = nullptr;
    }

    // Starts the driver and opens the scanner; false when the open failed.
    bool Open()
    {
        if (KSInitializeDriver(KS_APPLICATION_ID) != 0)
            return false;
        return KSInitializeDevice(KS_APPLICATION_ID, nullptr, &m_handle) == 0;
    }
    DWORD* Handle() { return &m_handle; }

private:
    static DeviceReplyFuzzRig*& Current()
    {
        static DeviceReplyFuzzRig* rig = nullptr;
        return rig;
    }

    FakeReply NextFuzzedReply()
    {
        FakeReply r;
        if (m_at >= m_size)
            return r;
        const uint8_t flags = m_data[m_at++];
        const size_t length = m_at < m_size ? m_data[m_at++] : 0;
        const size_t n = std::min(length, m_size - m_at);
        r.dataIn.assign(m_data + m_at, m_data + m_at + n);
        m_at += n;
        static const uint8_t kStatus[4] = {0, 2, 8, 0x7F};
        r.status = kStatus[flags & 3];
        r.echoCtrlId = (flags & 4) == 0;
        r.dataEchoCtrlId = (flags & 8) == 0;
        r.transferOk = (flags & 16) == 0;
        m_senseNext = r.status == 2;
        return r;
    }

    FakeReply Answer(const FakeExchange& ex)
    {
        const uint8_t op = ex.command[0];
        const uint16_t type = uint16_t((ex.command[3] << 8) | ex.command[4]);
        if (op == 0xE3 && m_senseNext) {
            // The sense data end the condition: a second one is not asked for.
            FakeReply sense = NextFuzzedReply();
            m_senseNext = false;
            return sense;
        }
        if (op == 0xA8 && std::find(m_types.begin(), m_types.end(), type) != m_types.end())
            return NextFuzzedReply();
        return m_scanner.Answer(ex);
    }

    static void List(KsDrvDeviceInformation** list, uint32_t* count)
    {
        *list = new KsDrvDeviceInformation[1];
        std::memset(*list, 0, sizeof(**list));
        (*list)->LinkType = KS_LINK_USB;
        (*list)->InformationBlock.USB.wVID = KS_USB_VENDOR_ID;
        (*list)->InformationBlock.USB.wPID = KS_USB_PRODUCT_ZOD50;
        std::snprintf((*list)->szSerialNumber, sizeof((*list)->szSerialNumber), "FUZZ0001");
        *count = 1;
    }

    static IoObject* Create(KsDrvDeviceInformation* record)
    {
        DeviceReplyFuzzRig* rig = Current();
        rig->m_scanner.serial = record->szSerialNumber;
        rig->m_scanner.inquiry[kImprinterByte] |= kImprinterBit;
        rig->m_scanner.inquiry[kButtonModeByte] |= kBulkButtonBit;
        IoObject* io = new FakeIo([rig](const FakeExchange& ex) { return rig->Answer(ex); });
        io->InitializeDevice(record);
        return io;
    }

    static const IoObjectsRow* Table()
    {
        static const IoObjectsRow rows[] = {{List, Create}, {nullptr, nullptr}};
        return rows;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    std::vector<uint16_t> m_types;
    bool m_senseNext = false;
    FakeScanner m_scanner;
    DWORD m_handle = 0;
};

#endif
