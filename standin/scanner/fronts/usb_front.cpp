#include "fronts/usb_front.h"

#include <umockdev.h>

#include <unistd.h>

#include <future>
#include <stdexcept>

#include "fronts/emulated_usb_device.h"
#include "fronts/ioctl_gate.h"

namespace emu {

UsbFront::UsbFront() {
    // The testbed sets UMOCKDEV_DIR for this process and its children.
    testbed_ = umockdev_testbed_new();
    if (!testbed_) throw std::runtime_error("cannot create the umockdev testbed");
    GObjectClass* cls = G_OBJECT_CLASS(g_type_class_ref(UMOCKDEV_TYPE_IOCTL_BASE));
    ownContext_ = g_object_class_find_property(cls, "ctx") != nullptr;
    g_type_class_unref(cls);
    context_ = ownContext_ ? g_main_context_new() : g_main_context_ref(g_main_context_default());
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] {
        // A private context becomes this thread's default; the global one is just run here.
        if (ownContext_) g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        if (ownContext_) g_main_context_pop_thread_default(context_);
    });
    // Only a running loop owns the context. Before that, a quit would be
    // undone when the loop starts (the thread would then never end), and
    // work handed over would run on the caller's thread instead.
    runOnLoop([] {});
}

UsbFront::~UsbFront() {
    for (const auto& d : devices()) remove(d.first, d.second);
    runOnLoop([this] {
        for (const RemovedNode& node : removedNodes_) {
            umockdev_testbed_detach_ioctl(testbed_, node.devnode.c_str(), nullptr);
            g_object_unref(node.handler);
        }
        removedNodes_.clear();
    });
    // Quitting from inside the loop cannot be lost, whatever it is doing.
    runOnLoop([this] { g_main_loop_quit(loop_); });
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        devices_.clear();
        removed_.clear();
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    g_object_unref(testbed_);
}

void UsbFront::runOnLoop(const std::function<void()>& work) {
    struct Job {
        const std::function<void()>* work;
        std::promise<void> done;
    } job{&work, {}};
    auto future = job.done.get_future();
    // Always a source on the loop's context, never g_main_context_invoke:
    // that runs the work at once on the calling thread whenever the context
    // has no owner at that moment.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer p) -> gboolean {
            auto* j = static_cast<Job*>(p);
            (*j->work)();
            j->done.set_value();
            return G_SOURCE_REMOVE;
        },
        &job, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
    future.wait();
}

std::pair<int, int> UsbFront::add(std::unique_ptr<UsbDeviceModel> model) {
    if (!model) throw std::invalid_argument("no device model");
    int number;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (nextDevice_ > 127) throw std::runtime_error("no free USB device number");
        number = nextDevice_++;
    }
    std::unique_ptr<EmulatedUsbDevice> device;
    bool ok = false;
    runOnLoop([&] {
        // GLib objects are made and used on the loop thread only; the handler
        // must be in place before the node appears.
        device = std::make_unique<EmulatedUsbDevice>(std::move(model), 1, number, ownContext_ ? context_ : nullptr);
        GError* error = nullptr;
        if (!umockdev_testbed_attach_ioctl(testbed_, device->devnode().c_str(), device->handler, &error)) {
            if (error) g_error_free(error);
            return;
        }
        ok = umockdev_testbed_add_from_string(testbed_, device->description().c_str(), &error);
        if (error) g_error_free(error);
    });
    if (!ok) throw std::runtime_error("cannot add the emulated device to the testbed");
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[number] = std::move(device);
    return {1, number};
}

void UsbFront::remove(int bus, int device) {
    std::unique_ptr<EmulatedUsbDevice> gone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = devices_.find(device);
        if (bus != 1 || it == devices_.end()) return;
        gone = std::move(it->second);
        devices_.erase(it);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        removed_.push_back(gone->gate());
    }
    runOnLoop([&] {
        gone->unplug();
        std::string sys = "/sys" + gone->sysfsPath();
        // The uevent reaches libusb's hotplug monitor; its sender resolves the
        // device through libudev, which sees the testbed only under the preload.
        if (umockdev_in_mock_environment()) umockdev_testbed_uevent(testbed_, sys.c_str(), "remove");
        umockdev_testbed_remove_device(testbed_, sys.c_str());
        // The handler stays attached, answering "no device" (through the
        // gate) to the connections that had the device open, until the
        // front ends.
        removedNodes_.push_back({gone->devnode(), UMOCKDEV_IOCTL_BASE(g_object_ref(gone->handler))});
        // Handler objects die on the loop thread, where their clients live.
        gone.reset();
    });
}

void UsbFront::unplugAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& d : devices_) d.second->unplug();
}

size_t UsbFront::hostsInUse() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t hosts = 0;
    for (const auto& d : devices_) hosts += d.second->liveHosts(::getpid());
    for (const auto& gate : removed_) hosts += gate->liveHosts(::getpid());
    return hosts;
}

UsbDeviceModel* UsbFront::model(int bus, int device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = devices_.find(device);
    return bus == 1 && it != devices_.end() ? it->second->model.get() : nullptr;
}

std::vector<std::pair<int, int>> UsbFront::devices() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<int, int>> out;
    for (const auto& d : devices_) out.emplace_back(1, d.first);
    return out;
}

std::string UsbFront::rootDir() const {
    gchar* dir = umockdev_testbed_get_root_dir(testbed_);
    std::string out = dir ? dir : "";
    g_free(dir);
    return out;
}

}  // namespace emu
