// Fuzzes discovery of the network scanner: the service's greeting and its
// replies to the three descriptor requests (headers and descriptor bytes)
// through the transport table's GetDeviceList, which reads TLK.json, fetches
// the configuration and fills the device record from it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netlink/ctkio_directlink.h"
#include "netlink/netlink_timings.h"
#include "netlink_test_support.h"
#include "scripted_peer.h"

using namespace nltest;

namespace {

constexpr int kDescriptorRequests = 3;

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t Take(int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | (at_ < size_ ? data_[at_++] : 0);
        return v;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

std::string Greeting(uint8_t choice)
{
    switch (choice & 3) {
    case 0:
        return IdentityGreeting(kVid, kPid, kSerial);
    case 1:
        return "BUSY";
    case 2:
        return "NODEVICE";
    default:
        return "HAVEREALDEVICEPLUGIN";
    }
}

// Each request's reply: a control byte (bit 0 a sequence number of the
// input's, bit 1 a length of the input's, bit 2 the peer hangs up instead),
// then the descriptor bytes, zeros where the input has ended.
void Serve(PeerConnection& c, Input& in, uint8_t greeting)
{
    if (!c.SendText(Greeting(greeting)))
        return;
    for (int i = 0; i < kDescriptorRequests; ++i) {
        WireHeader request;
        if (!c.ReadRequest(&request))
            return;
        const uint32_t control = in.Take(1);
        if ((control & 4) != 0)
            return;
        const uint32_t seqnum = (control & 1) != 0 ? in.Take(4) : request.seqnum;
        const uint32_t length = (control & 2) != 0 ? in.Take(2) : request.length;
        // Header and data in one send, as a peer without delays on its
        // socket would have them arrive.
        WireHeader reply;
        reply.command = 3;
        reply.seqnum = seqnum;
        reply.length = length;
        const auto header = EncodeHeader(reply);
        std::vector<uint8_t> bytes(header.begin(), header.end());
        for (uint32_t n = 0; n < length; ++n)
            bytes.push_back(static_cast<uint8_t>(in.Take(1)));
        if (!c.Send(bytes.data(), bytes.size()))
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // A reply shorter than announced ends soon, not after the protocol's 30 s.
    static const bool timed = [] {
        NetLinkTimings t = QuickTimings();
        t.receiveWaitMs = 200;
        SetNetLinkTimings(t);
        return true;
    }();
    (void)timed;
    Input in(data + 1, size - 1);
    const uint8_t settings = data[0];
    ScriptedPeer peer({[&in, settings](PeerConnection& c) { Serve(c, in, settings); }});
    TestHome home;
    home.WriteTlkJson(TlkJson(peer.Port(), kSerial, (settings & 4) != 0 ? 1 : 0));
    KsDrvDeviceInformation* list = nullptr;
    uint32_t count = 0;
    CTKIO_DIRECTLINK::GetDeviceList(&list, &count);
    if ((count == 0) != (list == nullptr) || count > 1)
        std::abort();
    if (count == 1 && (list[0].byBulkInEndpoint > 15 || list[0].byBulkOutEndpoint > 15 ||
                       list[0].byInterruptInEndpoint > 15 ||
                       list[0].dwBulkMaxTransferSize != ((settings & 4) != 0 ? 65536u : 131072u) ||
                       std::strcmp(list[0].szSerialNumber, kSerial) != 0))
        std::abort();
    delete[] list;
    peer.Join();
    return 0;
}
