/*
 * Collects command exchanges and protocol violations in memory and, once a file is open, appends
 * each as a line of text. One mutex guards both lists and the file pointer, so callers on several
 * threads get whole lines, in the order the lists hold them. Without a file, recording goes on in
 * memory.
 */
#include "zod50/protocol_trace.h"

#include <fcntl.h>
#include <unistd.h>

namespace emu {

ProtocolTrace::~ProtocolTrace() {
    if (file_) std::fclose(file_);
}

bool ProtocolTrace::openFile(const std::string& path) {
    // Trace files may sit in shared folders: never follow a planted link.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::FILE* f = ::fdopen(fd, "a");
    if (!f) {
        ::close(fd);
        return false;
    }
    // The old file is closed only once the new one is ready, so a failed open leaves tracing as it
    // was.
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = f;
    return true;
}

std::string ProtocolTrace::format(const TraceEntry& e) {
    char buf[256];
    int n = std::snprintf(buf, sizeof buf,
                          "%s CMD %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X DATA %c %llu STATUS %u",
                          e.device.c_str(), e.block[0], e.block[1], e.block[2], e.block[3], e.block[4], e.block[5],
                          e.block[6], e.block[7], e.block[8], e.block[9], e.block[10], e.block[11], e.direction,
                          static_cast<unsigned long long>(e.dataLength), e.status);
    std::string line(buf, n > 0 ? size_t(n) : 0);
    // Sense is appended only after a check condition; ASC 80 with ASCQ 01 prints as asc/ascq=8001.
    if (e.status == 2) {
        std::snprintf(buf, sizeof buf, " SENSE key=%u asc/ascq=%04X info=%u", e.senseKey, e.ascq, e.senseInfo);
        line += buf;
    }
    return line;
}

void ProtocolTrace::record(const TraceEntry& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
    if (file_) {
        std::fprintf(file_, "%s\n", format(entry).c_str());
        // Flushing each line keeps the trace readable up to the last command if the process dies.
        std::fflush(file_);
    }
}

void ProtocolTrace::violation(const std::string& device, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    violations_.push_back(device + ": " + text);
    if (file_) {
        std::fprintf(file_, "%s VIOLATION %s\n", device.c_str(), text.c_str());
        std::fflush(file_);
    }
}

std::vector<TraceEntry> ProtocolTrace::entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

std::vector<std::string> ProtocolTrace::violations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return violations_;
}

// Empties the lists only; lines already in the file stay.
void ProtocolTrace::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    violations_.clear();
}

}  // namespace emu
