// A small scripted scanner behind FakeIo, and a transport table that offers
// a list of them to the driver's enumeration.
#ifndef KS_TEST_FAKE_SCANNER_H
#define KS_TEST_FAKE_SCANNER_H

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_io.h"
#include "ks_build_settings.h"
#include "transport/io_objects.h"

// The inquiry profile of the emulated ZOD50 (178 bytes).
inline std::vector<uint8_t> Zod50Inquiry()
{
    // The table is static and every call copies it, so a test can patch its own profile without
    // changing what the next caller gets.
    static const uint8_t bytes[] = {
        0x00, 0x00, 0x02, 0x00, 0xB2, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x88, 0x00, 0x8E, 0x00, 0x00, 0x01, 0x2C,
        0x00, 0x09, 0xF6, 0x00, 0x0D, 0xB4, 0x00, 0x09, 0xF6, 0x00, 0x10, 0x68, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x96, 0x00, 0x96, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x98, 0x00, 0x01, 0x18, 0x97,
        0x00, 0xE4, 0x00, 0xF0, 0x02, 0x58, 0x02, 0x58, 0x02, 0x58, 0x00, 0x00, 0x00, 0x93, 0x00, 0x96, 0x08, 0x08,
        0x08, 0x08, 0x08, 0x08, 0x01, 0x01, 0x00, 0x00, 0x40, 0x1E, 0x40, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x26, 0xDF,
        0x8C, 0x01, 0x01, 0x00, 0x00, 0x4B, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0,
        0xF0, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0xA4,
        0x00, 0xAB, 0x4B, 0x65, 0x73, 0x74, 0x6F, 0x76, 0x61, 0x00, 0x5A, 0x4F, 0x44, 0x35, 0x30, 0x00, 0x31, 0x2E,
        0x30, 0x30, 0x00, 0x02, 0x01, 0x02, 0x01, 0x01, 0x03, 0x01, 0x14, 0x00, 0x00, 0x5C, 0x30, 0x02, 0x1E, 0x00,
        0x00, 0x75, 0x30, 0x03, 0x3C, 0x00, 0x00, 0x5D, 0xC0, 0x07, 0x00, 0x02, 0x58, 0x00, 0x00, 0x00,
    };
    return std::vector<uint8_t>(bytes, bytes + sizeof(bytes));
}

// Answer works out each reply and MakeIo wraps it in a transport object. The state lives here and
// not in the transport, so a test can change the script and read the record while the driver holds
// the object.
struct FakeScanner {
    std::string serial;
    std::vector<uint8_t> inquiry = Zod50Inquiry();
    uint8_t nvmVersion = 2;
    uint16_t nvmSize = 262;
    std::vector<uint8_t> pendingSense;  // sense of the last check condition
    int failAfter = -1;                 // exchanges that succeed before the link fails
    // Zero turns the scripted condition off. Any other value stays in force for each matching
    // command until the test changes it.
    uint8_t conditionOpcode = 0;        // opcode that ends with a check condition
    // Copied into pendingSense at each scripted condition. If left empty, the following sense read
    // reports no condition.
    std::vector<uint8_t> conditionSense;
    std::vector<FakeExchange> seen;

    FakeReply Answer(const FakeExchange& ex)
    {
        // Recorded before any check, so failed exchanges count too and the size already includes
        // the current one. With failAfter = 2 the third exchange sees size 3 and fails; with 0 the
        // first one does, and -1 disables the failure.
        seen.push_back(ex);
        FakeReply r;
        if (failAfter >= 0 && int(seen.size()) > failAfter) {
            r.transferOk = false;
            return r;
        }
        const uint8_t op = ex.command[0];
        if (conditionOpcode != 0 && op == conditionOpcode) {
            pendingSense = conditionSense;
            r.status = 2;
            return r;
        }
        if (op == 0xE2) {
            // Sends no more than was asked for and no more than the profile holds: a request for 5
            // bytes gets 5, one for 1157 gets the 178 of the default profile.
            r.dataIn.assign(inquiry.begin(), inquiry.begin() + std::min<size_t>(ex.inSize, inquiry.size()));
        } else if (op == 0xE3) {
            // One read consumes the sense, so a second read in a row reports no condition.
            r.dataIn = pendingSense.empty() ? SenseBytes(0, 0) : pendingSense;
            pendingSense.clear();
        } else if (op == 0xA8 && ((ex.command[3] << 8) | ex.command[4]) == 0x69) {
            // The reply has exactly the requested size. The fields go in only when index 4 exists,
            // so a shorter read gets plain zeros.
            r.dataIn.assign(ex.inSize, 0);
            if (r.dataIn.size() >= 5) {
                r.dataIn[2] = nvmVersion;
                // Version 1 has one byte for the size, any other version two, high byte first. The
                // default 262 (0x0106) goes out as 0x01, 0x06, but under version 1 only the low
                // byte 0x06 would remain.
                if (nvmVersion == 1) {
                    r.dataIn[3] = uint8_t(nvmSize);
                } else {
                    r.dataIn[3] = uint8_t(nvmSize >> 8);
                    r.dataIn[4] = uint8_t(nvmSize);
                }
            }
        }
        return r;
    }

    // The lambda keeps a raw pointer to this scanner, so the scanner must outlive the returned
    // object. Objects made from one scanner share its record and pending sense.
    IoObject* MakeIo()
    {
        return new FakeIo([this](const FakeExchange& ex) { return Answer(ex); });
    }

    // Exchanges with one opcode (and data type when given).
    size_t Count(uint8_t opcode, int dataType = -1) const
    {
        size_t n = 0;
        for (const FakeExchange& ex : seen) {
            const int type = (ex.command[3] << 8) | ex.command[4];
            // Adds 1 when both tests hold. A negative data type matches any, while 0 is compared
            // like a real type.
            n += ex.command[0] == opcode && (dataType < 0 || type == dataType);
        }
        return n;
    }
};

// The scanners the fake transport offers, in enumeration order.
struct FakeBus {
    std::vector<std::shared_ptr<FakeScanner>> scanners;
    std::vector<uint16_t> productIds;  // per scanner; the ZOD50 id when empty
    std::vector<bool> creatable;       // per scanner; true when empty

    // The transport table holds plain function pointers without a context argument, so List and
    // Create find their scanners through this single instance. Its contents last from test to test
    // until Clear is called.
    static FakeBus& Instance()
    {
        static FakeBus bus;
        return bus;
    }

    std::shared_ptr<FakeScanner> Add(const std::string& serial, uint16_t pid = KS_USB_PRODUCT_ZOD50,
                                     bool canCreate = true)
    {
        // All three lists grow together, because List and Create use one index for the scanner,
        // its product id and its creatable flag.
        auto s = std::make_shared<FakeScanner>();
        s->serial = serial;
        scanners.push_back(s);
        productIds.push_back(pid);
        creatable.push_back(canCreate);
        return s;
    }

    void Clear()
    {
        scanners.clear();
        productIds.clear();
        creatable.clear();
    }

    static void List(KsDrvDeviceInformation** list, uint32_t* count)
    {
        FakeBus& bus = Instance();
        *list = nullptr;
        *count = 0;
        // With no scanners the caller keeps the null list and zero count set above.
        if (bus.scanners.empty())
            return;
        *list = new KsDrvDeviceInformation[bus.scanners.size()];
        for (size_t i = 0; i < bus.scanners.size(); ++i) {
            KsDrvDeviceInformation& r = (*list)[i];
            // Fields not filled in below read as zero.
            std::memset(&r, 0, sizeof(r));
            r.LinkType = KS_LINK_USB;
            r.InformationBlock.USB.wVID = KS_USB_VENDOR_ID;
            r.InformationBlock.USB.wPID = bus.productIds[i];
            std::snprintf(r.szVendorName, sizeof(r.szVendorName), "Kestova");
            std::snprintf(r.szModelName, sizeof(r.szModelName), "ZOD50");
            // snprintf cuts a serial number to the field, and Create compares the cut text with
            // the full one, so a test serial has to fit the field to be found.
            std::snprintf(r.szSerialNumber, sizeof(r.szSerialNumber), "%s", bus.scanners[i]->serial.c_str());
        }
        *count = uint32_t(bus.scanners.size());
    }

    static IoObject* Create(KsDrvDeviceInformation* record)
    {
        FakeBus& bus = Instance();
        for (size_t i = 0; i < bus.scanners.size(); ++i) {
            // A scanner that may not be created is still listed but is passed over here, which
            // gives null unless a later one has the same serial number. Among equal serial numbers
            // the first creatable one wins.
            if (bus.scanners[i]->serial == record->szSerialNumber && bus.creatable[i]) {
                IoObject* io = bus.scanners[i]->MakeIo();
                io->InitializeDevice(record);
                return io;
            }
        }
        return nullptr;
    }

    static const IoObjectsRow* Table()
    {
        // The null row ends the table, which is handed out without a count.
        static const IoObjectsRow rows[] = {{List, Create}, {nullptr, nullptr}};
        return rows;
    }
};

#endif
