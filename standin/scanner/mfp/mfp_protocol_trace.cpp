#include "mfp_protocol_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace emu::mfp {
namespace {
// Enough to show a whole command packet; data phases are cut here.
constexpr size_t kHexBytes = 64;
}

ProtocolTrace::ProtocolTrace(const std::string& path) {
    if (path.empty()) return;
    // The trace may lie in a shared folder: never follow a link there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    file_ = ::fdopen(fd, "w");
    if (file_ == nullptr) ::close(fd);
}

ProtocolTrace::~ProtocolTrace() {
    if (file_ != nullptr) std::fclose(file_);
}

void ProtocolTrace::transfer(const char* direction, const std::string& what, const uint8_t* data,
                             size_t size) {
    if (file_ == nullptr) return;
    std::fprintf(file_, "#%06llu %s %s len=%zu |", static_cast<unsigned long long>(++sequence_), direction,
                 what.c_str(), size);
    const size_t shown = std::min(size, kHexBytes);
    for (size_t i = 0; i < shown; ++i) std::fprintf(file_, " %02x", data[i]);
    if (shown < size) std::fputs(" ...", file_);
    std::fputc('\n', file_);
    std::fflush(file_);  // a trace must survive a crash of the process under test
}

void ProtocolTrace::note(const char* tag, const std::string& text) {
    if (file_ == nullptr) return;
    std::fprintf(file_, "%s %s\n", tag, text.c_str());
    std::fflush(file_);
}

}  // namespace emu::mfp
