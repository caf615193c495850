/*
 * Finds the device description under HOME, loads it into memory and turns it into a record of
 * fixed-size fields. ReadTlkDeviceFile builds the path, reads and logs the text, then passes it to
 * ParseTlkDeviceText, which can also be called alone. The parser's values are fetched key by key
 * as text and checked before they are stored. The first bad required value stops the work, so
 * after a failure the record may be partly filled and must not be used.
 */
#include "netlink/tlk_device_file.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "json/json_parser.h"
#include "regular_file.h"
#include "log/driver_log.h"

namespace {

// Reads the whole file (at most TLK_FILE_MAX bytes) as one text.
bool ReadWholeFile(const char* path, std::string* text)
{
    // A FIFO or a device in the file's place is refused before any read.
    const char* why = nullptr;
    // A descriptor of 0 or more belongs to this function, and each way out of the loop below leads
    // to the close.
    const int fd = OpenRegularFile(path, TLK_FILE_MAX, &why);
    if (fd < 0) {
        DbgPrintf(1, " json open file fail");
        DbgPrintf(2, " json file %s", why);
        return false;
    }
    bool ok = true;
    char chunk[4096];
    while (ok) {
        const ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // 0 is the end of the file and a success; a negative count is a read error.
            ok = n == 0;
            break;
        }
        text->append(chunk, static_cast<size_t>(n));
        // The limit is applied again while reading, because the file can grow after it was opened.
        // The text never exceeds the limit by more than one chunk.
        if (text->size() > TLK_FILE_MAX)
            ok = false;
    }
    close(fd);
    return ok;
}

// The text in lines of at most 64 characters, as the file has them.
void LogFileText(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // A line of 150 characters is logged as 64, 64 and 22. An empty line logs nothing.
        for (size_t piece = start; piece < end; piece += 64) {
            const size_t n = end - piece < 64 ? end - piece : 64;
            DbgPrintf(2, "%.*s", static_cast<int>(n), text.c_str() + piece);
        }
        // Steps over the line feed. After a last line without one, this lands past the size and
        // ends the loop.
        start = end + 1;
    }
}

// The type the parser reports is not looked at. Whether the text suits its field is decided by
// CopyField or ParseUnsigned.
bool GetText(mJSONParser& parser, const char* key, const char** value)
{
    int type = 0;
    if (parser.GetKeyValue(key, value, &type))
        return true;
    DbgPrintf(1, " jsonParser Error Get - %s", key);
    return false;
}

bool CopyField(const char* key, const char* value, char* field, size_t size)
{
    if (std::strlen(value) >= size) {
        DbgPrintf(1, " jsonParser value too long - %s", key);
        return false;
    }
    std::strcpy(field, value);
    return true;
}

// Whole text as a number in `base` not above `max` ("0x" allowed in base 16).
bool ParseUnsigned(const char* key, const char* value, int base, unsigned long max, unsigned long* out)
{
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an old value would look
    // like an error.
    errno = 0;
    const unsigned long v = std::strtoul(value, &end, base);
    // strtoul accepts a minus sign and wraps the result, so a leading one is refused here. In base
    // 16 with a limit of 0xFFFF, "1234" gives 0x1234, "12G4" fails at the G and "10000" is over
    // the limit.
    if (value[0] == '\0' || value[0] == '-' || end == value || *end != '\0' || errno != 0 || v > max) {
        DbgPrintf(1, " jsonParser bad value - %s = %s", key, value);
        return false;
    }
    *out = v;
    return true;
}

// The optional device type: only 1 changes anything (the bulk-in piece
// size), so a value that is no whole decimal number in int's range is taken
// as no value (0), the file stays usable.
int ReadDeviceType(mJSONParser& parser)
{
    const char* v = nullptr;
    int type = 0;
    if (!parser.GetKeyValue("DeviceType", &v, &type))
        return 0;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(v, &end, 10);
    // `end == v` catches text without digits, including an empty one. The int limits matter where
    // long is wider than int, as the cast below would otherwise change the value.
    if (end == v || *end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX) {
        DbgPrintf(1, " jsonParser bad value - DeviceType = %s", v);
        return 0;
    }
    return static_cast<int>(n);
}

bool ReadTexts(mJSONParser& parser, TlkDeviceFile* out)
{
    const char* v = nullptr;
    if (!GetText(parser, "VendorName", &v) || !CopyField("VendorName", v, out->szVendorName, sizeof(out->szVendorName)))
        return false;
    DbgPrintf(2, " jsonParser Get - VendorName = %s", out->szVendorName);
    if (!GetText(parser, "ProductName", &v) ||
        !CopyField("ProductName", v, out->szProductName, sizeof(out->szProductName)))
        return false;
    DbgPrintf(2, " jsonParser Get - ProductName = %s", out->szProductName);
    if (!GetText(parser, "SerialNo", &v) || !CopyField("SerialNo", v, out->szSerialNo, sizeof(out->szSerialNo)))
        return false;
    DbgPrintf(2, " jsonParser Get - SerialNo = %s", out->szSerialNo);
    return true;
}

// VID and PID are read as hexadecimal, the port as decimal. The 0xFFFF limit means the casts to 16
// bits lose nothing. The address is only checked for length, not for its form.
bool ReadNumbers(mJSONParser& parser, TlkDeviceFile* out)
{
    const char* v = nullptr;
    unsigned long n = 0;
    if (!GetText(parser, "VID", &v) || !ParseUnsigned("VID", v, 16, 0xFFFF, &n))
        return false;
    out->wVID = static_cast<uint16_t>(n);
    DbgPrintf(2, " jsonParser Get - VID = %04X", out->wVID);
    if (!GetText(parser, "PID", &v) || !ParseUnsigned("PID", v, 16, 0xFFFF, &n))
        return false;
    out->wPID = static_cast<uint16_t>(n);
    DbgPrintf(2, " jsonParser Get - PID = %04X", out->wPID);
    if (!GetText(parser, "IpAddr", &v) || !CopyField("IpAddr", v, out->szIpAddr, sizeof(out->szIpAddr)))
        return false;
    DbgPrintf(2, " jsonParser Get - IpAddr = %s", out->szIpAddr);
    if (!GetText(parser, "ScSiPort", &v) || !ParseUnsigned("ScSiPort", v, 10, 0xFFFF, &n))
        return false;
    out->wPort = static_cast<uint16_t>(n);
    DbgPrintf(2, " jsonParser Get - ScSiPort = %d", out->wPort);
    out->iDeviceType = ReadDeviceType(parser);
    DbgPrintf(2, " jsonParser Get - DeviceType = %d", out->iDeviceType);
    return true;
}

}  // namespace

bool BuildTlkDeviceFilePath(char* path, size_t size)
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        DbgPrintf(1, " can't find HOME path !!");
        return false;
    }
    const int n = std::snprintf(path, size, TLK_DEVICE_FILE_FORMAT, home);
    // snprintf returns the length the whole path would have had, so a cut path shows as n >= size.
    // The last test keeps the limit of TLK_PATH_MAX even when the caller's buffer is larger.
    if (n < 0 || static_cast<size_t>(n) >= size || static_cast<size_t>(n) > TLK_PATH_MAX) {
        DbgPrintf(1, " json file path too long");
        return false;
    }
    return true;
}

bool ReadTlkDeviceFile(TlkDeviceFile* out)
{
    // Cleared before anything can fail, so a missing HOME or file leaves a zeroed record.
    std::memset(out, 0, sizeof(*out));
    char path[TLK_PATH_MAX + 1];
    if (!BuildTlkDeviceFilePath(path, sizeof(path)))
        return false;
    DbgPrintf(2, "json file path = %s , content as below", path);
    std::string text;
    if (!ReadWholeFile(path, &text))
        return false;
    if (text.empty()) {
        DbgPrintf(1, " json file empty");
        return false;
    }
    LogFileText(text);
    return ParseTlkDeviceText(text, out);
}

bool ParseTlkDeviceText(const std::string& text, TlkDeviceFile* out)
{
    std::memset(out, 0, sizeof(*out));
    // Only line feeds are dropped; a carriage return stays in the text. The parser's error index
    // therefore counts in this joined text, not in the file.
    std::string joined;
    joined.reserve(text.size());
    for (char c : text) {
        if (c != '\n')
            joined.push_back(c);
    }
    mJSONParser parser;
    long errorPosition = 0;
    if (!parser.Load(joined.c_str(), &errorPosition)) {
        DbgPrintf(1, " jsonParser Load fail , error index = %d", static_cast<int>(errorPosition));
        return false;
    }
    // The texts come first, and the numbers are not read when a text fails.
    return ReadTexts(parser, out) && ReadNumbers(parser, out);
}
