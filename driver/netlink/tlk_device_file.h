// "TLK.json" in the user's Documents folder: the companion service's
// description of the one network scanner it relays.
#ifndef KS_NETLINK_TLK_DEVICE_FILE_H
#define KS_NETLINK_TLK_DEVICE_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#define TLK_DEVICE_FILE_FORMAT "%s/Documents/TLK/TLK.json"
constexpr size_t TLK_PATH_MAX = 255;
// Larger files are refused: the real one is a few hundred bytes.
constexpr uint64_t TLK_FILE_MAX = 1024 * 1024;

struct TlkDeviceFile {
    char szVendorName[64];
    char szProductName[64];
    char szSerialNo[128];
    uint16_t wVID;
    uint16_t wPID;
    char szIpAddr[16];
    uint16_t wPort;
    int iDeviceType;  // 0 when the key is missing
};

// The file's path under HOME; false without HOME or when it would be longer
// than TLK_PATH_MAX.
bool BuildTlkDeviceFilePath(char* path, size_t size);
// Reads, logs and checks the file. False (after a log line) when HOME, the
// file or a required key is missing, the text does not parse, or a value
// does not fit its field or is not a valid number.
bool ReadTlkDeviceFile(TlkDeviceFile* out);
// The file's text, as read, to the record: line feeds removed, parsed, and
// every key read and checked as ReadTlkDeviceFile does.
bool ParseTlkDeviceText(const std::string& text, TlkDeviceFile* out);

#endif
