// Fuzzes what the local companion service answers the driver: the status
// and count of every reply on its queue and the bytes it leaves in the
// shared areas, through the real CTKIO found by its GetDeviceList, for the
// commands after an open and a button read.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "companion/ctkio.h"
#include "companion/tk_client.h"
#include "companion_service.h"
#include "netlink_test_support.h"
#include "registry/scanner_manager.h"

using namespace nltest;

namespace {

constexpr uint32_t kPending = 0x40000000;
constexpr int kReplyWaitMs = 50;
constexpr const char* kRelaunched = "KS_COMPANION_FUZZ_RELAUNCHED";

// The stand-in service makes and removes the shared areas under the
// companion's fixed names, so the target runs where /dev/shm is its own:
// the test launcher's tmpfs.
bool SharedMemoryIsPrivate()
{
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        if (line.find(" /dev/shm ") != std::string::npos && line.find(" ks-test-shm ") != std::string::npos)
            return true;
    }
    return false;
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t U32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return v;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// One reply per request: a control byte (bits 0-1: done, pending, an error
// status, or no reply at all; bit 2: a count of the input's in place of the
// count asked; bit 3: the data begin with the control ID), then for reads the
// bytes left in the area, zeros where the input has ended. An interrupt
// request is always answered, so that no input waits out the button read.
ServiceReply Answer(Input& in, const ServiceRequest& r, uint8_t* const* areas)
{
    ServiceReply reply;
    const uint8_t control = in.Byte();
    const uint32_t kind = control & 3;
    reply.send = kind != 3 || r.type == 5;
    reply.status = kind == 1 ? kPending : (kind >= 2 ? 5 : 0);
    reply.delivered = (control & 4) != 0 ? in.U32() : r.count;
    const int area = r.type == 3 ? kBulkIn : (r.type == 5 ? kInterruptIn : -1);
    if (area >= 0) {
        const size_t n = std::min<size_t>({reply.delivered, r.count, CompanionService::AreaSize(area)});
        for (size_t i = 0; i < n; ++i)
            areas[area][i] = in.Byte();
        if ((control & 8) != 0 && n >= 2) {
            areas[area][0] = uint8_t(kCtrlId >> 8);
            areas[area][1] = uint8_t(kCtrlId);
        }
    }
    return reply;
}

void Exercise(IoObject* io)
{
    uint8_t inquiry[96];
    io->Inquiry(inquiry, sizeof(inquiry), nullptr, 0);
    uint8_t block[20];
    io->Read(block, sizeof(block), 0x00A1);
    const uint8_t control[20] = {0, 0, 1, 20};
    io->Send(control, sizeof(control), 0x0093);
    uint8_t report[8];
    io->GetButtonStatus(report);
    // More than one area's worth: the read goes in pieces.
    std::vector<uint8_t> raw(131072 + 4096);
    io->Read(raw.data(), uint32_t(raw.size()), 0x009A);
}

}  // namespace

// Started by hand or by a campaign outside the launcher: run again inside it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (SharedMemoryIsPrivate() || std::getenv(kRelaunched) != nullptr)
        return 0;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return 0;
    self[n] = '\0';
    std::vector<char*> args{const_cast<char*>(KS_TEST_LAUNCHER_PATH), self};
    for (int i = 1; i < *argc; ++i)
        args.push_back((*argv)[i]);
    args.push_back(nullptr);
    setenv(kRelaunched, "1", 1);
    execv(KS_TEST_LAUNCHER_PATH, args.data());
    std::fprintf(stderr, "companion fuzz: %s cannot be started; running with the shared /dev/shm\n",
                 KS_TEST_LAUNCHER_PATH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static TestHome* home = new TestHome();
    CScannerManager::SetCtrlID(kCtrlId);
    CTKClient::SetReplyWaitMs(kReplyWaitMs);
    // Bit 0: a device file naming a scanner the device table does not know.
    std::string json = TlkJson(1234);
    if ((data[0] & 1) != 0)
        json.replace(json.find("0150"), 4, "0999");
    home->WriteTlkJson(json);
    Input in(data + 1, size - 1);
    KsDrvDeviceInformation* list = nullptr;
    uint32_t count = 0;
    CTKIO::GetDeviceList(&list, &count);
    if ((count == 1) != ((data[0] & 1) == 0) || (count == 0) != (list == nullptr))
        std::abort();
    if (count == 1) {
        CompanionService service(home->Path() + "/Documents/TLK/TLK.json",
                                 [&in](const ServiceRequest& r, uint8_t* const* areas) { return Answer(in, r, areas); });
        IoObject* io = service.Ready() ? CTKIO::Create(&list[0]) : nullptr;
        if (io != nullptr) {
            Exercise(io);
            delete io;
        }
    }
    delete[] list;
    return 0;
}
