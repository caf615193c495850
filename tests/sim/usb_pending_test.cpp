// A device that has no data at once keeps the host's bulk-in transfer
// waiting and completes it later with bulk data.
#include <gtest/gtest.h>

#include <atomic>

#include "simulator.h"
#include "usb_client.h"

using namespace simtest;

namespace {

constexpr uint16_t kCtrlId = 0x4B53;

// A ZOD50 whose bulk-in answers "not yet" a few times before each transfer.
class SlowToAnswer : public emu::UsbDeviceModel {
public:
    explicit SlowToAnswer(std::unique_ptr<emu::Zod50UsbModel> inner) : inner_(std::move(inner)) {}

    std::vector<uint8_t> descriptors() const override { return inner_->descriptors(); }
    std::string stringDescriptor(uint8_t index) const override { return inner_->stringDescriptor(index); }
    emu::XferResult control(const emu::UsbSetup& s, uint8_t* d, size_t n) override { return inner_->control(s, d, n); }
    emu::XferResult bulkOut(uint8_t e, const uint8_t* d, size_t n) override { return inner_->bulkOut(e, d, n); }
    emu::XferResult bulkIn(uint8_t e, uint8_t* b, size_t n) override {
        if (++asked_ % 3 != 0) {
            ++deferred_;
            return {emu::XferStatus::Pending, 0};
        }
        return inner_->bulkIn(e, b, n);
    }
    // Nothing is ever read from the interrupt endpoint here.
    emu::XferResult interruptIn(uint8_t, uint8_t*, size_t) override {
        ++interruptReads_;
        return {emu::XferStatus::Stall, 0};
    }
    void interfaceClaimed(uint8_t n) override { inner_->interfaceClaimed(n); }

    std::atomic<int> deferred_{0}, interruptReads_{0};

private:
    std::unique_ptr<emu::Zod50UsbModel> inner_;
    int asked_ = 0;
};

TEST(SimUsbPending, DeferredBulkInCompletesWithBulkData) {
    if (!emu::Simulator::preloadActive()) GTEST_SKIP() << "needs LD_PRELOAD=libumockdev-preload.so.0";
    emu::Simulator sim;
    auto model = std::make_unique<SlowToAnswer>(emu::makeZod50(emu::zod::Zod50Options{}));
    SlowToAnswer* slow = model.get();
    emu::UsbAddress at = sim.addUsbDevice(std::move(model));
    UsbClient c;
    ASSERT_TRUE(c.open(at.bus, at.device));
    HostSession h(c.transport(), kCtrlId);
    std::vector<uint8_t> d;
    ASSERT_TRUE(h.inquiry(&d).good());
    EXPECT_EQ(d.size(), 178u);
    ASSERT_TRUE(h.read(0x0069, 262, &d).good());
    EXPECT_EQ(d[51], 'Z');
    EXPECT_GT(slow->deferred_.load(), 0);
    EXPECT_EQ(slow->interruptReads_.load(), 0);
}

}  // namespace
