// How fast the emulated ZOD50 hands out raw colour pages (A4, 300 dpi,
// 26 MB a side): through the in-process front and through the network link,
// each reported with its ratio to memcpy of the same bytes in the same
// chunks, measured in this run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "fronts/inprocess_link.h"
#include "fronts/netlink_peer.h"
#include "zod50/scanner_device.h"
#include "fronts/usbip_header.h"
#include "smoke_run.h"

namespace {

constexpr uint16_t kCtrlId = 0x4B53;
constexpr uint32_t kChunk = 0x40000;  // the driver's transfer size for 24-bit data
constexpr uint32_t kPixels = 2480, kLines = 3508;
// 2480 x 3508 x 3 = 26,099,520 bytes: 99 full chunks of 262,144 and a last one of 147,264.
constexpr uint64_t kPageBytes = uint64_t(kPixels) * kLines * 3;

using Exchange = std::function<bool(const uint8_t*, uint8_t*, uint32_t, const uint8_t*, uint32_t, uint8_t*)>;

// Starts a 12-byte command block with the control id high byte first; the bytes left at zero
// include the length fields that callers fill in.
std::array<uint8_t, 12> block(uint8_t op) {
    std::array<uint8_t, 12> b{};
    b[0] = op;
    b[1] = kCtrlId >> 8;
    b[2] = kCtrlId & 0xFF;
    return b;
}

// Writes high byte first whatever the host's byte order: 0x40000 becomes 00 04 00 00.
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// The 96 bytes sent once at job start. Multi-byte values go high byte first, so the pair 0x01,
// 0x2C is 300, and byte 4 repeats the block's own size.
std::vector<uint8_t> window() {
    std::vector<uint8_t> d(96, 0);
    d[0] = kCtrlId >> 8;
    d[1] = kCtrlId & 0xFF;
    d[2] = 2;
    d[4] = 96;
    d[5] = 0x01;
    d[6] = 0x2C;
    put32(&d[15], 2480);
    put32(&d[19], 3508);
    d[23] = d[25] = 0x01;
    d[24] = d[26] = 0x2C;
    put32(&d[27], kPixels);
    put32(&d[31], kLines);
    put32(&d[35], kPixels * 3);
    put32(&d[39], 0x80);
    d[44] = 1;
    d[50] = d[51] = 128;
    return d;
}

// Job start, then pages: reserve, image reads to the end of the page, release.
class PageScanner {
public:
    // Both job-start exchanges happen here, once, so the pages scanned later all use this one
    // window and their timing leaves it out.
    explicit PageScanner(Exchange x) : x_(std::move(x)), buf_(kChunk) {
        uint8_t st[3];
        auto b = block(0xE6);
        b[11] = 2;
        x_(b.data(), nullptr, 0, nullptr, 0, st);
        auto w = block(0xE4);
        w[10] = 96;
        auto data = window();
        x_(w.data(), nullptr, 0, data.data(), 96, st);
    }
    // Returns the page's byte count. Whole chunks are added while the third status byte is 0; the
    // first other value ends the page, and the sense data then tells how much of that last read
    // counts. A page of 26,099,520 bytes would be 99 chunks plus a sense count of 147,264.
    uint64_t scanPage() {
        uint8_t st[3];
        auto reserve = block(0xE6);
        x_(reserve.data(), nullptr, 0, nullptr, 0, st);
        auto read = block(0xA8);
        // The length takes bytes 7 to 10 and has to match the size passed to the exchange below,
        // which is also the size of buf_.
        put32(&read[7], kChunk);
        uint64_t total = 0;
        for (;;) {
            if (!x_(read.data(), buf_.data(), kChunk, nullptr, 0, st)) return 0;
            if (st[2] == 0) {
                total += kChunk;
                continue;
            }
            uint8_t sense[44];
            auto rs = block(0xE3);
            rs[10] = 44;
            x_(rs.data(), sense, 44, nullptr, 0, st);
            total += (uint32_t(sense[9]) << 24) | (uint32_t(sense[10]) << 16) | (uint32_t(sense[11]) << 8) | sense[12];
            break;
        }
        auto release = block(0xE7);
        x_(release.data(), nullptr, 0, nullptr, 0, st);
        return total;
    }

private:
    Exchange x_;
    // One chunk, overwritten by each read: the page is counted, not kept, just as the memcpy case
    // reuses its destination.
    std::vector<uint8_t> buf_;
};

// A stack this deep keeps the feeder from running empty, however often the benchmark repeats the
// page.
emu::zod::Zod50Options bigStack() {
    emu::zod::Zod50Options o;
    o.sheets = 1000000;
    return o;
}

double g_memcpyRate = 0;  // bytes per second, measured first

// Times itself because the other cases need the rate as a number while the program still runs.
// Google Benchmark may call this several times with growing iteration counts; each call overwrites
// the rate, so the last one stands.
void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> src(kPageBytes, 0x5A), dst(kChunk);
    uint64_t bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (uint64_t at = 0; at < kPageBytes; at += kChunk) {
            size_t n = size_t(std::min<uint64_t>(kChunk, kPageBytes - at));
            std::memcpy(dst.data(), src.data() + at, n);
            // Keeps the compiler from dropping copies whose result is not read.
            benchmark::DoNotOptimize(dst.data());
        }
        bytes += kPageBytes;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_memcpyRate = bytes / secs;
    state.SetBytesProcessed(int64_t(bytes));
}

// The caller takes the start time after its own setup, so device, link and window are not part of
// the rate.
void reportRatio(benchmark::State& state, uint64_t bytes, std::chrono::steady_clock::time_point start) {
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["GB_per_s"] = bytes / secs / 1e9;
    // When BM_Memcpy was filtered out of the run the rate is still 0, and the ratio is left out
    // rather than divided by zero.
    if (g_memcpyRate > 0) state.counters["ratio_to_memcpy"] = (bytes / secs) / g_memcpyRate;
}

void BM_InProcessRawColour(benchmark::State& state) {
    auto device = std::make_shared<emu::zod::ScannerDevice>(bigStack());
    emu::InProcessLink link(device);
    PageScanner scanner([&](const uint8_t* b, uint8_t* in, uint32_t n, const uint8_t* out, uint32_t m, uint8_t* st) {
        return link.exchange(b, in, n, out, m, st);
    });
    uint64_t bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) bytes += scanner.scanPage();
    reportRatio(state, bytes, start);
}

// The host side of the network link, as the driver speaks it: 52-byte
// headers, bulk-in pieces of 131072 bytes.
class NetHost {
public:
    // Connects over loopback with Nagle's algorithm off, since each small request waits for its
    // reply before the next is sent.
    explicit NetHost(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The greeting has to be taken off the stream before the first request, or its bytes would
        // be read as a reply header.
        char greeting[127];
        ::recv(fd_, greeting, 126, 0);
    }
    ~NetHost() { ::close(fd_); }
    // One command is a chain of requests: the 12-byte block, the data in or out, then 3 status
    // bytes. A full 0x40000 read takes two pieces of 131072, so four round trips in all.
    bool exchange(const uint8_t* b, uint8_t* in, uint32_t n, const uint8_t* out, uint32_t m, uint8_t* st) {
        if (!request(0x17, 0, b, 12, nullptr)) return false;
        for (uint32_t got = 0; got < n;) {
            uint32_t piece = std::min<uint32_t>(131072, n - got);
            if (!request(0x09, 1, nullptr, piece, in + got)) return false;
            got += piece;
        }
        if (m && !request(0x09, 0, out, m, nullptr)) return false;
        return request(0x09, 1, nullptr, 3, st);
    }

private:
    // Sends one header with its payload, if any, and blocks until the reply is in. For direction
    // 1, `in` must have room for len bytes.
    bool request(uint16_t function, uint32_t direction, const uint8_t* out, uint32_t len, uint8_t* in) {
        emu::UsbipHeader h;
        h.command = 1;
        h.seqnum = ++seq_;
        h.devid = 1;
        h.direction = direction;
        // Function 0x17 goes to endpoint 0; otherwise data comes in on endpoint 1 and goes out on
        // endpoint 2.
        h.endpoint = direction ? 1 : (function == 0x17 ? 0 : 2);
        h.function = function;
        h.flags = 2;
        h.length = len;
        h.setup = {0x40, 0x04, 0, 0, 0, 0, 0x0C, 0};
        auto wire = h.encode();
        // MSG_MORE holds the header back until the payload follows, so that the two can leave in
        // one segment despite TCP_NODELAY.
        if (::send(fd_, wire.data(), wire.size(), out ? MSG_MORE : 0) != 52) return false;
        if (out && ::send(fd_, out, len, 0) != ssize_t(len)) return false;
        uint8_t reply[52];
        if (!recvAll(reply, 52)) return false;
        // Only an inbound request has data behind the reply header; reading any after an outbound
        // one would block.
        return direction == 0 || recvAll(in, len);
    }
    // TCP may deliver a reply in parts of any size, so this reads on until n bytes are there; a
    // closed connection or an error gives false.
    bool recvAll(uint8_t* p, size_t n) {
        for (size_t got = 0; got < n;) {
            ssize_t r = ::recv(fd_, p + got, n - got, 0);
            if (r <= 0) return false;
            got += size_t(r);
        }
        return true;
    }
    int fd_ = -1;
    uint32_t seq_ = 0;
};

// Fetches the same pages as the in-process case, so the gap between the two ratios is the cost of
// the link.
void BM_NetlinkRawColour(benchmark::State& state) {
    auto device = std::make_shared<emu::zod::ScannerDevice>(bigStack());
    emu::NetlinkPeer peer(device);
    if (!peer.start()) {
        state.SkipWithError("cannot listen");
        return;
    }
    // Declared after the peer and so destroyed before it: the socket closes first.
    NetHost host(peer.port());
    PageScanner scanner([&](const uint8_t* b, uint8_t* in, uint32_t n, const uint8_t* out, uint32_t m, uint8_t* st) {
        return host.exchange(b, in, n, out, m, st);
    });
    uint64_t bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) bytes += scanner.scanPage();
    reportRatio(state, bytes, start);
}

}  // namespace

// Keep this registration first: benchmarks run in the order registered, and the two below divide
// by the rate it leaves.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MinTime(SmokeOr(0.01, 1.0));
BENCHMARK(BM_InProcessRawColour)->Unit(benchmark::kMillisecond)->MinTime(SmokeOr(0.01, 2.0));
BENCHMARK(BM_NetlinkRawColour)->Unit(benchmark::kMillisecond)->MinTime(SmokeOr(0.01, 2.0));
BENCHMARK_MAIN();
