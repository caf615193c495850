// Registry of device models by name, filled before the launcher parses its
// arguments (ZOD50 here, the multifunction models from their own folder).
#include <mutex>
#include <stdexcept>

#include "usb_device_model.h"

namespace emu {
namespace {

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, ModelFactory>& registry() {
    static std::map<std::string, ModelFactory> r;
    return r;
}

}  // namespace

void registerModel(const std::string& name, ModelFactory factory) {
    std::lock_guard<std::mutex> lock(registryMutex());
    registry()[name] = std::move(factory);
}

std::unique_ptr<UsbDeviceModel> makeModel(const std::string& name, const ModelOptions& options) {
    ModelFactory factory;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto it = registry().find(name);
        if (it == registry().end()) return nullptr;
        factory = it->second;
    }
    return factory(options);
}

std::vector<std::string> registeredModelNames() {
    std::lock_guard<std::mutex> lock(registryMutex());
    std::vector<std::string> names;
    for (const auto& entry : registry()) names.push_back(entry.first);
    return names;
}

}  // namespace emu
