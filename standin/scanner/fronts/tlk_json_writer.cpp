/*
 * Builds the JSON text by hand from a description, then writes it in one call below the given home
 * folder, replacing an earlier file.
 */
#include "fronts/tlk_json_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace emu {
namespace {

// An existing folder counts as success. A plain file of that name passes too, but the next mkdir
// or open below it then fails.
bool makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

}  // namespace

std::string tlkJsonText(const TlkDescription& d) {
    char ids[64];
    std::snprintf(ids, sizeof ids, " \"VID\" : \"0x%04X\",\n \"PID\" : \"0x%04X\",\n", d.vid, d.pid);
    std::string text = "{\n";
    text += " \"VendorName\" : \"" + d.vendorName + "\",\n";
    text += " \"ProductName\" : \"" + d.productName + "\",\n";
    text += " \"SerialNo\" : \"" + d.serial + "\",\n";
    text += ids;
    text += " \"IpAddr\" : \"" + d.ipAddress + "\",\n";
    text += " \"ScSiPort\" : \"" + std::to_string(d.port) + "\"";
    // The comma comes with the optional key, so leaving the key out leaves no trailing comma.
    if (d.deviceType >= 0) text += ",\n \"DeviceType\" : \"" + std::to_string(d.deviceType) + "\"";
    text += "\n}\n";
    return text;
}

bool writeTlkJsonFile(const std::string& home, const TlkDescription& d) {
    std::string docs = home + "/Documents", tlk = docs + "/TLK";
    // mkdir creates one level only, so the parent must come first.
    if (!makeFolder(docs) || !makeFolder(tlk)) return false;
    std::string path = tlk + "/TLK.json";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::string text = tlkJsonText(d);
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    // Closing comes before the test of ok, so a short write does not leak the descriptor.
    return ::close(fd) == 0 && ok;
}

}  // namespace emu
