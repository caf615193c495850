// TLK.json, the companion service's description of the network scanner:
// one key per line, every value quoted, LF line ends, blanks only, so both
// the driver's JSON reader and the backend's line reader accept it.
#ifndef KS_SIM_TLK_JSON_WRITER_H
#define KS_SIM_TLK_JSON_WRITER_H

#include <cstdint>
#include <string>

namespace emu {

struct TlkDescription {
    std::string vendorName, productName, serial;
    uint16_t vid = 0, pid = 0;
    std::string ipAddress = "127.0.0.1";
    uint16_t port = 0;
    int deviceType = -1;  // negative: key left out
};

std::string tlkJsonText(const TlkDescription& d);
// Writes HOME/Documents/TLK/TLK.json, creating the folders (mode 0700).
bool writeTlkJsonFile(const std::string& home, const TlkDescription& d);

}  // namespace emu

#endif
