// A recording test transport: every exchange is recorded (command block and
// data sent) and answered by a scripted device function, with the same
// framing checks a real transport applies.
#ifndef KS_TEST_FAKE_IO_H
#define KS_TEST_FAKE_IO_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "transport/io_object.h"

struct FakeExchange {
    std::vector<uint8_t> command;
    std::vector<uint8_t> dataOut;
    uint32_t inSize = 0;
};

struct FakeReply {
    bool transferOk = true;          // false: the transfer itself fails
    std::vector<uint8_t> dataIn;     // padded with zeros to the requested size
    uint8_t status = 0;              // 0 good, 2 check condition
    bool echoCtrlId = true;          // status begins with the control identifier
    bool dataEchoCtrlId = true;      // typed reads begin with the identifier
};

class FakeIo : public IoObject {
public:
    using Device = std::function<FakeReply(const FakeExchange&)>;

    explicit FakeIo(Device device) : m_device(std::move(device)) {}

    bool DoIo(uint8_t* command, uint8_t* data, uint32_t inSize, uint32_t outSize) override
    {
        FakeExchange ex;
        ex.command.assign(command, command + KS_COMMAND_BLOCK_SIZE);
        if (outSize > 0)
            ex.dataOut.assign(data, data + outSize);
        ex.inSize = inSize;
        exchanges.push_back(ex);
        FakeReply reply = m_device(ex);
        if (!reply.transferOk) {
            SetStatusWord(-2023);
            return false;
        }
        if (inSize > 0) {
            std::vector<uint8_t> in = reply.dataIn;
            in.resize(inSize, 0);
            const uint16_t type = uint16_t((command[3] << 8) | command[4]);
            if (reply.dataEchoCtrlId && type != 0 && type != 0x9A && type != 0x9B && inSize >= 2) {
                in[0] = uint8_t(m_wCtrlID >> 8);
                in[1] = uint8_t(m_wCtrlID);
            }
            std::memcpy(data, in.data(), inSize);
            if (!CheckDataControlID(command, data, inSize))
                return false;
        }
        uint8_t status[3] = {uint8_t(m_wCtrlID >> 8), uint8_t(m_wCtrlID), reply.status};
        if (!reply.echoCtrlId)
            status[0] ^= 0xFF;
        return HandleStatusBlock(command, status);
    }

    bool GetButtonStatus(uint8_t* report) override
    {
        std::memset(report, 0, 7);
        return true;
    }

    // Exchanges with one opcode (and, when given, one data type).
    std::vector<FakeExchange> With(uint8_t opcode, int dataType = -1) const
    {
        std::vector<FakeExchange> out;
        for (const FakeExchange& ex : exchanges) {
            const int type = (ex.command[3] << 8) | ex.command[4];
            if (ex.command[0] == opcode && (dataType < 0 || type == dataType))
                out.push_back(ex);
        }
        return out;
    }

    std::vector<FakeExchange> exchanges;

private:
    Device m_device;
};

// Sense data of a condition: response code 0x70, key, ASC/ASCQ, information.
inline std::vector<uint8_t> SenseBytes(uint8_t key, uint16_t ascAscq, uint32_t info = 0)
{
    std::vector<uint8_t> s(44, 0);
    s[4] = 0x70;
    s[5] = key;
    s[7] = uint8_t(ascAscq >> 8);
    s[8] = uint8_t(ascAscq);
    s[9] = uint8_t(info >> 24);
    s[10] = uint8_t(info >> 16);
    s[11] = uint8_t(info >> 8);
    s[12] = uint8_t(info);
    return s;
}

#endif
