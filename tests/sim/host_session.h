// A small host for the emulator tests: builds command blocks, runs them over
// any transport (in-process, libusb, TCP) and decodes status and sense the
// way a driver would. Written from the host side only.
#ifndef KS_TEST_SIM_HOST_SESSION_H
#define KS_TEST_SIM_HOST_SESSION_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace simtest {

// One exchange: block out, inSize bytes in or outSize bytes out, 3 status bytes in.
using Transport = std::function<bool(const uint8_t block[12], uint8_t* in, uint32_t inSize, const uint8_t* out,
                                     uint32_t outSize, uint8_t status[3])>;

struct SenseInfo {
    uint8_t key = 0;
    uint16_t ascq = 0;
    uint32_t info = 0, width = 0, height = 0, size = 0, bytesPerLine = 0, mode = 0;
};

struct Result {
    bool transferOk = false;
    uint8_t status = 0xFF;
    bool ctrlIdMatched = false;
    SenseInfo sense;  // filled after a check condition
    bool good() const { return transferOk && ctrlIdMatched && status == 0; }
};

struct WindowSpec {
    uint32_t left = 0, top = 0, width = 2480, length = 3508;  // 1/300 inch
    uint16_t res = 100;
    uint32_t imageType = 0x80;  // colour 24
    uint16_t method = 1;        // feeder front
    uint8_t format = 0;         // 0 raw, 3/4 JPEG
    uint8_t subFormat = 0;
    uint32_t lineNum = 0;       // 0: from length
    uint8_t threshold = 0;
    uint16_t sheets = 0;
    uint8_t byte62 = 0;
    uint8_t byte63 = 0x04;  // bit 4: long paper
};

struct Page {
    std::vector<uint8_t> bytes;
    SenseInfo end;
    uint16_t endAscq = 0;
    int reads = 0;
};

class HostSession {
public:
    HostSession(Transport transport, uint16_t ctrlId) : transport_(std::move(transport)), ctrlId_(ctrlId) {}

    std::array<uint8_t, 12> block(uint8_t opcode) const;
    Result run(const std::array<uint8_t, 12>& b, std::vector<uint8_t>* in, uint32_t inSize,
               const std::vector<uint8_t>& out = {});

    Result inquiry(std::vector<uint8_t>* data);
    Result requestSense(SenseInfo* sense, uint8_t argument = 0);
    Result read(uint16_t type, uint32_t len, std::vector<uint8_t>* data);
    Result send(uint16_t type, const std::vector<uint8_t>& data);
    Result reserve(uint8_t link);
    Result release(uint8_t link);
    Result mediaCheck(std::vector<uint8_t>* data, uint8_t mode = 0, uint8_t len = 5);
    Result setWindow(const WindowSpec& w);
    std::vector<uint8_t> windowBytes(const WindowSpec& w) const;

    // Reads a page side with image READs of chunk bytes until a page end
    // (or an error) is reported; fills page->end from the sense data.
    Result readPage(uint32_t chunk, Page* page, int maxReads = 100000);

    uint16_t ctrlId() const { return ctrlId_; }
    void setCtrlId(uint16_t id) { ctrlId_ = id; }

private:
    Transport transport_;
    uint16_t ctrlId_;
};

std::string hexOf(const std::vector<uint8_t>& v, size_t max = 64);

}  // namespace simtest

#endif
