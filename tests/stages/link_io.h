// A transport for tests: the driver's IoObject in front of the emulated
// ZOD50, one in-process exchange per command. Besides the device's own
// protocol trace it keeps what each exchange carried, so that a test can
// check the bytes the driver sent.
#ifndef KS_TEST_STAGES_LINK_IO_H
#define KS_TEST_STAGES_LINK_IO_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fronts/inprocess_link.h"
#include "zod50/protocol_trace.h"
#include "zod50/scanner_device.h"
#include "transport/io_object.h"

struct LinkExchange {
    std::vector<uint8_t> command;
    std::vector<uint8_t> out;  // data sent
    std::vector<uint8_t> in;   // data received
};

class LinkIo : public IoObject {
public:
    explicit LinkIo(std::shared_ptr<emu::zod::ScannerDevice> device) : m_link(device)
    {
        m_dwIOTimeout = 1000;
    }

    bool DoIo(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize) override
    {
        LinkExchange ex;
        ex.command.assign(command, command + KS_COMMAND_BLOCK_SIZE);
        if (failDataType >= 0 && ((command[3] << 8) | command[4]) == failDataType) {
            // The transfer itself breaks, as when the cable is pulled.
            exchanges.push_back(ex);
            SetStatusWord(-2023);
            return false;
        }
        if (outSize > 0)
            ex.out.assign(data, data + outSize);
        uint8_t status[3] = {};
        const bool ok = m_link.exchange(command, inSize ? data : nullptr, inSize, outSize ? data : nullptr, outSize,
                                        status);
        if (inSize > 0)
            ex.in.assign(data, data + inSize);
        exchanges.push_back(ex);
        if (!ok) {
            SetStatusWord(-2023);
            return false;
        }
        if (inSize > 0 && !CheckDataControlID(command, data, inSize))
            return false;
        return HandleStatusBlock(command, status);
    }

    bool GetButtonStatus(uint8_t* report) override
    {
        std::memset(report, 0, 7);
        return true;
    }

    // Exchanges of one opcode and data type.
    std::vector<LinkExchange> With(uint8_t opcode, uint16_t type) const
    {
        std::vector<LinkExchange> out;
        for (const LinkExchange& ex : exchanges)
            if (ex.command[0] == opcode && ((ex.command[3] << 8) | ex.command[4]) == type)
                out.push_back(ex);
        return out;
    }

    std::vector<LinkExchange> exchanges;
    int failDataType = -1;  // a data type whose exchange fails at the transfer

private:
    emu::InProcessLink m_link;
};

#endif
