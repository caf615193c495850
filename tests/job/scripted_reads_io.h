// A transport for whole jobs whose image reads a test answers itself: the
// driver's IoObject in front of the emulated ZOD50, in process, where an
// image read and the sense data of the condition it ended with come from
// the test, and every other exchange goes to the emulated device.
#ifndef KS_TESTS_JOB_SCRIPTED_READS_IO_H
#define KS_TESTS_JOB_SCRIPTED_READS_IO_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "../stages/link_io.h"
#include "ks_build_settings.h"
#include "ksapi_interface.h"
#include "transport/io_object.h"
#include "zod50/scanner_device.h"
#include "zod50/sense_data.h"

class ScriptedReadsIo : public LinkIo {
public:
    // Fills an image read's data and gives the sense of the condition that
    // ends it (none: good status); false leaves the read to the device.
    using Answer = bool (*)(uint8_t* data, uint32_t size, emu::zod::Sense* sense);

    ScriptedReadsIo(std::shared_ptr<emu::zod::ScannerDevice> device, Answer answer)
        : LinkIo(std::move(device)), m_answer(answer)
    {
    }

    bool DoIo(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize) override
    {
        uint8_t status[3] = {command[1], command[2], 0};
        const bool imageRead = command[0] == 0xA8 && command[3] == 0 && command[4] == 0;
        if (imageRead && m_answer(data, inSize, &m_sense)) {
            m_pending = m_sense.isCondition();
            status[2] = m_pending ? 2 : 0;
            return HandleStatusBlock(command, status);
        }
        if (command[0] == 0xE3 && m_pending) {
            const std::array<uint8_t, 44> sense = m_sense.encode(uint16_t((command[1] << 8) | command[2]));
            std::memcpy(data, sense.data(), std::min<size_t>(inSize, sense.size()));
            m_pending = false;
            return HandleStatusBlock(command, status);
        }
        exchanges.clear();  // the base keeps every exchange for tests that look at them
        return LinkIo::DoIo(command, data, inSize, outSize);
    }

private:
    Answer m_answer;
    emu::zod::Sense m_sense;
    bool m_pending = false;
};

// The transport table's list of one ZOD50 on USB.
inline void ListOneZod50(KsDrvDeviceInformation** list, uint32_t* count)
{
    *list = new KsDrvDeviceInformation[1];
    KsDrvDeviceInformation& r = (*list)[0];
    std::memset(&r, 0, sizeof(r));
    r.LinkType = KS_LINK_USB;
    r.InformationBlock.USB.wVID = KS_USB_VENDOR_ID;
    r.InformationBlock.USB.wPID = KS_USB_PRODUCT_ZOD50;
    std::strcpy(r.szVendorName, "Kestova");
    std::strcpy(r.szModelName, "ZOD50");
    std::strcpy(r.szSerialNumber, "ZOD50EMU0001");
    r.byBulkInEndpoint = 0x81;
    r.byBulkOutEndpoint = 0x02;
    r.dwBulkMaxTransferSize = 131072;
    *count = 1;
}

// The job these tests ask for: a grey duplex sheet from the feeder, raw or
// device JPEG, with at most one page in the front device pipe (cache mode
// 1), in the control mode given.
constexpr uint32_t kScriptedSheetWidth = 600, kScriptedSheetLength = 900;
constexpr uint16_t kScriptedRes = 100;

inline SCANPARAMETER_VER200 ScriptedJobRequest(bool jpeg, uint16_t ctrlMode)
{
    SCANPARAMETER_VER200 p;
    std::memset(&p, 0, sizeof(p));
    p.Version = 200;
    p.Size = sizeof(p);
    p.BaseRes = 300;
    p.Width = kScriptedSheetWidth;
    p.Length = kScriptedSheetLength;
    p.XRes = p.YRes = kScriptedRes;
    p.PixelNum = kScriptedSheetWidth * kScriptedRes / 300 / 32 * 32;
    p.LineNum = kScriptedSheetLength * kScriptedRes / 300 / 16 * 16;
    p.BitsPerPixel = 8;
    p.BytesPerLine = p.PixelNum;
    p.ScanMode = jpeg ? 0x06000002 : 2;
    p.Compression = jpeg ? 0x84 : 0;
    p.ScanMethod = 4;
    p.CtrlMode = ctrlMode;
    p.CacheMode = 1;
    p.CacheSize = 1;
    return p;
}

#endif
