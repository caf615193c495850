// A host process killed in the middle of a request: its memory can no longer
// be read or written. The emulated device answers what it can and goes on
// serving the next host (a crash here took every later client with it).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "simulator.h"
#include "usb_client.h"
#include "zod50/zod50_usb_model.h"

using namespace simtest;

namespace {

constexpr uint16_t kCtrlId = 0x4B53;

// A ZOD50 whose button endpoint holds the front's thread on the second ask
// until the test lets it go, and then has a report: the test can kill the
// host while the front is in the middle of answering its reap.
class HeldButtons : public emu::UsbDeviceModel {
public:
    explicit HeldButtons(std::unique_ptr<emu::UsbDeviceModel> inner) : inner_(std::move(inner)) {}
    std::vector<uint8_t> descriptors() const override { return inner_->descriptors(); }
    std::string stringDescriptor(uint8_t index) const override { return inner_->stringDescriptor(index); }
    emu::XferResult control(const emu::UsbSetup& s, uint8_t* d, size_t n) override { return inner_->control(s, d, n); }
    emu::XferResult bulkOut(uint8_t ep, const uint8_t* d, size_t n) override { return inner_->bulkOut(ep, d, n); }
    emu::XferResult bulkIn(uint8_t ep, uint8_t* b, size_t n) override { return inner_->bulkIn(ep, b, n); }
    void interfaceClaimed(uint8_t i) override { inner_->interfaceClaimed(i); }
    void interfaceReleased(uint8_t i) override { inner_->interfaceReleased(i); }
    emu::XferResult interruptIn(uint8_t, uint8_t* buf, size_t len) override {
        if (asks_++ == 0) return {emu::XferStatus::Pending, 0};
        if (asks_ == 2) {
            reached_.set_value();
            released_.wait_for(std::chrono::seconds(30));
        }
        for (size_t i = 0; i < len; ++i) buf[i] = 0;
        return {emu::XferStatus::Done, len < 8 ? len : 8};
    }

    std::future<void> reached() { return reached_.get_future(); }
    void release() { release_.set_value(); }

private:
    std::unique_ptr<emu::UsbDeviceModel> inner_;
    int asks_ = 0;
    std::promise<void> reached_;
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
};

class SimUsbVanishedHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!emu::Simulator::preloadActive()) GTEST_SKIP() << "needs LD_PRELOAD=libumockdev-preload.so.0";
        sim = std::make_unique<emu::Simulator>();
        auto model = std::make_unique<HeldButtons>(emu::makeZod50(emu::zod::Zod50Options{}));
        held = model.get();
        reached = held->reached();
        at = sim->addUsbDevice(std::move(model));
    }
    std::unique_ptr<emu::Simulator> sim;
    HeldButtons* held = nullptr;
    std::future<void> reached;
    emu::UsbAddress at;
};

TEST_F(SimUsbVanishedHost, AHostKilledWhileItsTransferIsAnsweredLeavesTheDeviceServing) {

    const pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        UsbClient c;
        if (c.open(at.bus, at.device)) {
            uint8_t report[8];
            int got = 0;
            c.readButtons(report, &got);
        }
        _exit(0);
    }
    const bool inReap = reached.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    kill(host, SIGKILL);
    int status = 0;
    waitpid(host, &status, 0);
    held->release();
    ASSERT_TRUE(inReap) << "the host never reaped its button transfer";

    // The front learns of the closed connection on its next turn through
    // the socket events (the kernel would at once): the claim is free soon.
    std::unique_ptr<UsbClient> next;
    for (int tries = 0; tries < 100; ++tries) {
        next = std::make_unique<UsbClient>();
        if (next->open(at.bus, at.device)) break;
        next.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(next) << "the device is not claimable after its host was killed";
    HostSession h(next->transport(), kCtrlId);
    std::vector<uint8_t> inquiry;
    EXPECT_TRUE(h.inquiry(&inquiry).good());
    EXPECT_EQ(inquiry.size(), 178u);
}

// A host killed while its first request still waits in the socket, behind
// another host's transfer: when the front comes to it, the host's memory is
// gone. The front must answer without it and serve the hosts that remain.
TEST_F(SimUsbVanishedHost, ARequestLeftByAKilledHostIsAnsweredWithoutItsMemory) {

    // This process's own host holds the front's thread in its button reap.
    UsbClient first;
    ASSERT_TRUE(first.open(at.bus, at.device));
    std::thread buttons([&first] {
        uint8_t report[8];
        int got = 0;
        first.readButtons(report, &got);
    });
    const bool inReap = reached.wait_for(std::chrono::seconds(30)) == std::future_status::ready;

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t host = fork();
    if (host == 0) {
        UsbClient c;
        const char go = 1;
        if (write(ready[1], &go, 1) != 1) _exit(1);
        c.open(at.bus, at.device);  // its first request waits behind the held one
        _exit(0);
    }
    char go = 0;
    const bool started = host > 0 && read(ready[0], &go, 1) == 1;
    close(ready[0]);
    close(ready[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // time to send its request
    if (host > 0) {
        kill(host, SIGKILL);
        waitpid(host, nullptr, 0);
    }
    held->release();
    buttons.join();
    ASSERT_TRUE(inReap);
    ASSERT_TRUE(started);

    HostSession h(first.transport(), kCtrlId);
    std::vector<uint8_t> inquiry;
    EXPECT_TRUE(h.inquiry(&inquiry).good());
    EXPECT_EQ(inquiry.size(), 178u);
}

}  // namespace
