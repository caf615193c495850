#include "nvram_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "mfp_identity.h"

namespace emu::mfp {
namespace {

// Per sensor: four sample counts, then the first and second sample lists.
constexpr uint32_t kPreGammaBases[] = {0x10018, 0x1002D, 0x10039, 0x10045, 0x10051};
constexpr size_t kSamplesPerList = 15;

void addPreGamma(TagStream& s, uint32_t base) {
    for (uint32_t t = base; t < base + 4; ++t) s.add(TagStream::number(t, tagtype::Byte, 0));
    const std::vector<uint64_t> zeros(kSamplesPerList, 0);
    for (uint32_t t = base + 4; t < base + 12; ++t) s.add(TagStream::list(t, tagtype::WordArray, zeros));
}

bool writeAll(int fd, const std::vector<uint8_t>& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

TagStream NvramStore::factoryContents(const std::string& serial) {
    using namespace nvtag;
    TagStream s;
    // Texts stay shorter than their records so that a host writing a full
    // field back (its last byte forced to 0) loses nothing.
    s.add(TagStream::text(SerialNumber, serial.substr(0, 23), 24));
    s.add(TagStream::text(FormalName, kModelName, 16));
    s.add(TagStream::text(IdentifyInfo, "KG20-EMU", 16));
    for (uint32_t t = FlatbedScanCount; t <= JamCount; ++t) s.add(TagStream::number(t, tagtype::Dword, 0));
    // Edge adjustments are signed: the host stores them sign-extended.
    for (uint32_t t = FirstEdge; t <= LastEdge; ++t) s.add(TagStream::number(t, tagtype::SignedWord, 0));
    s.add(TagStream::number(PowerSavingSeconds, tagtype::Dword, 900));
    const uint64_t dates[] = {2024, 1, 15, 2024, 2, 1};  // born, then first scan: Y, M, D
    for (uint32_t i = 0; i < 6; ++i) s.add(TagStream::number(BornYear + i, tagtype::Word, dates[i]));
    addPreGamma(s, kPreGammaBases[0]);
    s.add(TagStream::text(FactoryVendor, kVendorText, 16));
    s.add(TagStream::text(FactoryCode, "000000", 8));
    s.add(TagStream::text(FactoryModel, "", 40));
    for (size_t i = 1; i < std::size(kPreGammaBases); ++i) addPreGamma(s, kPreGammaBases[i]);
    s.add(TagStream::number(VerticalMagnification, tagtype::Word, 0));
    return s;
}

NvramStore::NvramStore(std::string path, const std::string& serial)
    : path_(std::move(path)), stream_(factoryContents(serial)) {
    if (path_.empty()) return;
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        persist();
        return;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto loaded = TagStream::parse(data.data(), data.size());
    if (loaded)
        stream_ = std::move(*loaded);
    else
        loadProblem_ = "NVRAM file " + path_ + " is not a tag stream; factory contents used";
}

bool NvramStore::replace(const uint8_t* data, size_t size) {
    auto incoming = TagStream::parse(data, size);
    if (!incoming || !incoming->sameLayout(stream_)) return false;
    stream_ = std::move(*incoming);
    persist();
    return true;
}

void NvramStore::addToCounter(uint32_t tag, uint64_t n) {
    const auto v = stream_.numberOf(tag);
    if (!v) return;
    stream_.setNumber(tag, *v + n);
    persist();
}

void NvramStore::persist() {
    if (path_.empty()) return;
    // Write a new file and rename it over the old one, so a crash never
    // leaves a half-written memory behind.
    const std::string tmp = path_ + ".tmp";
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        loadProblem_ = "cannot write NVRAM file " + tmp;
        return;
    }
    const bool ok = writeAll(fd, stream_.bytes());
    ::close(fd);
    if (!ok || std::rename(tmp.c_str(), path_.c_str()) != 0) {
        ::unlink(tmp.c_str());
        loadProblem_ = "cannot write NVRAM file " + path_;
    }
}

}  // namespace emu::mfp
