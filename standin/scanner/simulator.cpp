/*
 * Passes device calls on to the one UsbFront it owns, converting between the front's bus and
 * device pairs and UsbAddress.
 */
#include "simulator.h"

#include <cstdlib>
#include <cstring>

#include "fronts/usb_front.h"

namespace emu {

Simulator::Simulator() : front_(std::make_unique<UsbFront>()) {}

// Defaulted here rather than in the header, where UsbFront is only declared: unique_ptr needs the
// complete type to delete it.
Simulator::~Simulator() = default;

UsbAddress Simulator::addUsbDevice(std::unique_ptr<UsbDeviceModel> model) {
    auto at = front_->add(std::move(model));
    return UsbAddress{at.first, at.second};
}

void Simulator::removeUsbDevice(UsbAddress address) { front_->remove(address.bus, address.device); }

void Simulator::unplugAllUsbDevices() { front_->unplugAll(); }

size_t Simulator::hostsInUse() const { return front_->hostsInUse(); }

UsbDeviceModel* Simulator::model(UsbAddress address) const { return front_->model(address.bus, address.device); }

std::vector<UsbAddress> Simulator::devices() const {
    std::vector<UsbAddress> out;
    for (const auto& d : front_->devices()) out.push_back(UsbAddress{d.first, d.second});
    return out;
}

std::string Simulator::rootDir() const { return front_->rootDir(); }

bool Simulator::preloadActive() {
    // The variable may list several libraries with paths, hence the substring search; unset gives
    // false.
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

}  // namespace emu
