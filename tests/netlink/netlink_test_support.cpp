/*
 * Gives the network-link tests a private HOME and builds the inputs that lead the driver to a
 * local peer. TestHome redirects the process-wide HOME variable on construction and restores it on
 * destruction, so objects that overlap must end in reverse order. The free functions supply the
 * text for its TLK.json, or a ready device record that needs no file, and timings without the
 * disconnect pause.
 */
#include "netlink_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace nltest {

TestHome::TestHome()
{
    char pattern[] = "/tmp/ks-netlink-home-XXXXXX";
    // mkdtemp writes the chosen name into the array itself, so the pattern cannot be a string
    // literal.
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp");
    path_ = pattern;
    const char* old = std::getenv("HOME");
    // Remembers whether HOME existed at all, since an unset variable must not come back as an
    // empty one.
    hadHome_ = old != nullptr;
    if (old != nullptr)
        oldHome_ = old;
    setenv("HOME", path_.c_str(), 1);
    mkdir((path_ + "/Documents").c_str(), 0700);
    mkdir((path_ + "/Documents/TLK").c_str(), 0700);
}

TestHome::~TestHome()
{
    // rmdir removes empty folders only, so the file goes first and then the folders from the
    // inside out.
    RemoveTlkJson();
    rmdir((path_ + "/Documents/TLK").c_str());
    rmdir((path_ + "/Documents").c_str());
    rmdir(path_.c_str());
    if (hadHome_)
        setenv("HOME", oldHome_.c_str(), 1);
    else
        unsetenv("HOME");
}

void TestHome::WriteTlkJson(const std::string& text) const
{
    std::ofstream out(path_ + "/Documents/TLK/TLK.json", std::ios::binary | std::ios::trunc);
    out << text;
}

void TestHome::RemoveTlkJson() const
{
    unlink((path_ + "/Documents/TLK/TLK.json").c_str());
}

std::string TlkJson(uint16_t port, const std::string& serial, int deviceType)
{
    std::string text = "{\n \"VendorName\" : \"Kestova\",\n \"ProductName\" : \"ZOD50\",\n";
    text += " \"SerialNo\" : \"" + serial + "\",\n \"VID\" : \"0x3F10\",\n \"PID\" : \"0150\",\n";
    text += " \"IpAddr\" : \"127.0.0.1\",\n \"ScSiPort\" : \"" + std::to_string(port) + "\"";
    if (deviceType >= 0)
        text += ",\n \"DeviceType\" : \"" + std::to_string(deviceType) + "\"";
    return text + "\n}\n";
}

KsDrvDeviceInformation PeerRecord(uint16_t port, uint32_t pieceSize)
{
    KsDrvDeviceInformation r;
    std::memset(&r, 0, sizeof(r));
    r.LinkType = KS_LINK_VIRTUAL_USB;
    r.InformationBlock.USB.wVID = kVid;
    r.InformationBlock.USB.wPID = kPid;
    std::snprintf(r.szSerialNumber, sizeof(r.szSerialNumber), "%s", kSerial);
    std::snprintf(r.szLinkAddress, sizeof(r.szLinkAddress), "127.0.0.1");
    r.wLinkPort = port;
    r.byBulkInEndpoint = 1;
    r.byBulkOutEndpoint = 2;
    r.byInterruptInEndpoint = 3;
    r.dwBulkMaxTransferSize = pieceSize;
    return r;
}

NetLinkTimings QuickTimings()
{
    NetLinkTimings t;
    t.disconnectPauseMs = 0;
    return t;
}

}  // namespace nltest
