// What the local companion service hands the driver, from arbitrary bytes:
// a shared area of any size and mode (an anonymous file in place of the
// service's), mapped as the driver maps it, and replies of any status and
// count read against it for every kind of transfer. Each buffer is exactly
// as large as the driver's caller makes it, so a copy past its end or past
// the area's shows.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "companion/tk_area_map.h"
#include "companion/tk_message.h"
#include "companion/tk_reply.h"

namespace {

struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n != 0 ? (--n, *p++) : 0; }
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
};

// The area's file: `size` bytes, the first of them from the input.
int MakeAreaFile(uint32_t size, mode_t mode, Input& in)
{
    const int fd = memfd_create("companion_area", 0);
    if (fd < 0)
        return -1;
    const size_t contents = in.n < size ? in.n : size;
    if (ftruncate(fd, size) != 0 || fchmod(fd, mode) != 0 ||
        (contents != 0 && pwrite(fd, in.p + in.n - contents, contents, 0) != ssize_t(contents))) {
        close(fd);
        return -1;
    }
    return fd;
}

void ReadReply(Input& in, const uint8_t* area, uint32_t areaSize)
{
    const uint8_t kind = in.Byte();
    const uint32_t arg = in.U32();
    msgTK reply;
    reply.mtype = TKMSG_BULK_IN_REPLY;
    for (uint8_t& b : reply.payload)
        b = in.Byte();
    switch (kind % 3) {
    case 0:
        TKStatusReplyDone(reply);
        break;
    case 1: {
        // The driver asks for 1 byte up to the area's size at a time.
        const uint32_t ask = 1 + arg % areaSize;
        std::unique_ptr<uint8_t[]> data(new uint8_t[ask]);
        uint32_t delivered = 0;
        if (TakeBulkInReply(reply, area, data.get(), ask, &delivered) == TKReplyOutcome::kDone && delivered > ask)
            std::abort();
        break;
    }
    default: {
        // A report buffer of at most the area's size.
        const uint32_t size = arg % (areaSize + 1);
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
        TakeInterruptInReply(reply, (kind & 4) != 0, area, buffer.get(), size);
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    const TKAreaDescription& area = TKAreas[in.Byte() % TK_AREA_COUNT];
    const mode_t mode = 0600 | (in.Byte() & 077);
    const uint32_t fileSize = in.U32() % uint32_t(2 * area.size + 1);
    const uint8_t replies = in.Byte() % 16;
    const int fd = MakeAreaFile(fileSize, mode, in);
    if (fd < 0)
        return 0;
    uint8_t* map = nullptr;
    const char* error = nullptr;
    if (MapTKArea(fd, area, &map, &error)) {
        if ((mode & 077) != 0 || fileSize < area.size)
            std::abort();  // an area the driver must refuse was taken
        for (uint8_t i = 0; i < replies; ++i)
            ReadReply(in, map, uint32_t(area.size));
        munmap(map, area.size);
    } else if (error == nullptr) {
        std::abort();
    }
    close(fd);
    return 0;
}
