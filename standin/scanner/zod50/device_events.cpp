// Events from outside the command protocol: button presses and the
// transfers the fronts count for the disconnect fault.
#include "zod50/device_state.h"

namespace emu::zod {


void DeviceState::pressButton(uint8_t button, uint8_t function) {
    buttonPressed_ = button;
    buttonFunction_ = function;
}

bool DeviceState::takeInterruptReport(uint8_t report[8]) {
    if (!buttonPressed_) return false;
    // Byte 0 press state, byte 1 the button, byte 6 the panel's function.
    for (int i = 0; i < 8; ++i) report[i] = 0;
    report[0] = 1;
    report[1] = buttonPressed_;
    report[6] = buttonFunction_;
    buttonPressed_ = 0;
    return true;
}

std::array<uint8_t, 20> DeviceState::takeButtonBlock() {
    std::array<uint8_t, 20> b{};
    b[0] = uint8_t(ctrlId_ >> 8);
    b[1] = uint8_t(ctrlId_);
    b[2] = 1;  // block version
    b[3] = 20;
    if (buttonPressed_) {
        b[4] = 1;
        b[5] = buttonPressed_;
        b[10] = buttonFunction_;
        buttonPressed_ = 0;
    }
    return b;
}

bool DeviceState::countTransfer() {
    if (disconnected_) return false;
    ++transfers_;
    uint64_t limit = options_.faults.disconnectAfterTransfers;
    if (limit && transfers_ > limit) disconnected_ = true;
    return !disconnected_;
}

}  // namespace emu::zod
