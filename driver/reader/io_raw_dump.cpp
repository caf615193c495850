// Level-3 raw dumps of what the device returned for a page: one file per
// side in the log folder, named for the device and the page, each piece of
// an end-of-file flow moved to a numbered name of its own. The files are
// the log folder's private files: never written through a link, mode 0600,
// only the user's own regular files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "log/driver_log.h"
#include "reader/ap_raw_dump.h"
#include "reader/io_thread_state.h"
#include "registry/scanner_item.h"

namespace {

constexpr DWORD kRawDumpLevel = 3;

struct RawNames {
    const char* plain;
    const char* infraredUltraviolet;
    const char* endOfFile;
};

constexpr RawNames kNames[2] = {
    {"%s-IORawFront%03d.raw", "%s-IORawFront%03d_IRUV.raw", "%s-IORawFront%03d_EOF%03d.raw"},
    {"%s-IORawRear%03d.raw", "%s-IORawRear%03d_IRUV.raw", "%s-IORawRear%03d_EOF%03d.raw"},
};

bool DumpOn()
{
    return GetDebugLevel() >= kRawDumpLevel;
}

bool HasRearFile(const IoThreadState& s)
{
    return s.form == KS_FORM_LOCKSTEP || s.form == KS_FORM_KH30 || s.form == KS_FORM_END_OF_FILE;
}

bool FullPath(const char* name, char* out, size_t size)
{
    const int n = std::snprintf(out, size, "%s%s", GetDebugSavePath(), name);
    return n > 0 && static_cast<size_t>(n) < size;
}

}  // namespace

void StartRawDumps(IoThreadState& s)
{
    s.rawName[KS_SIDE_FRONT][0] = s.rawName[KS_SIDE_REAR][0] = '\0';
    s.rawPiece = 0;
    if (!DumpOn())
        return;
    char serial[128];
    DumpFileSerial(s.item, serial, sizeof(serial));
    const bool infraredUltraviolet = s.format >= 8 && s.format <= 10 && (s.page % 2) == 0;
    for (int side = KS_SIDE_FRONT; side <= KS_SIDE_REAR; ++side) {
        if (side == KS_SIDE_REAR && !HasRearFile(s))
            break;
        const char* format = infraredUltraviolet ? kNames[side].infraredUltraviolet : kNames[side].plain;
        std::snprintf(s.rawName[side], sizeof(s.rawName[side]), format, serial, static_cast<int>(s.page));
        DeleteDebugRawFile(s.rawName[side]);
    }
}

void AppendRawDump(const IoThreadState& s, int side, const uint8_t* data, uint32_t length)
{
    if (length == 0 || data == nullptr || s.rawName[side][0] == '\0' || !DumpOn())
        return;
    AppendDebugRawFile(s.rawName[side], data, length);
}

// The piece that just ended moves to its numbered name, so that the next
// piece of the page starts a file of its own.
void RenameRawDumpAtEndOfFile(IoThreadState& s, int side)
{
    if (s.rawName[side][0] == '\0' || !DumpOn())
        return;
    ++s.rawPiece;
    char serial[128];
    DumpFileSerial(s.item, serial, sizeof(serial));
    char target[256];
    std::snprintf(target, sizeof(target), kNames[side].endOfFile, serial, static_cast<int>(s.page),
                  static_cast<int>(s.rawPiece));
    char from[512], to[512];
    if (!FullPath(s.rawName[side], from, sizeof(from)) || !FullPath(target, to, sizeof(to)))
        return;
    struct stat st;
    if (lstat(from, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return;  // only our own dump file is moved
    unlink(to);
    if (rename(from, to) != 0)
        DbgPrintf(1, "IOThread: raw dump not moved");
}
