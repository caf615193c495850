/*
 * Answers the usbfs ioctls that umockdev forwards, so that client processes see a USB device whose
 * behaviour comes from a UsbDeviceModel. A request enters at onIoctl, passes the gate and reaches
 * handle, which first notes the client's process and then completes the request or declines it.
 * submit runs a transfer on the model at once and queues the outcome; reap delivers it later,
 * after the model's delay, and asks again for IN transfers left pending. Three maps keep
 * transfers, interface claims and host processes, and each of their entries owns one reference to
 * its client. Requests use them with the gate held.
 */
#include "fronts/emulated_usb_device.h"

#include <errno.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include "host_processes.h"

#include <cstdio>
#include <cstring>

namespace emu {
namespace {

// The standard USB request GET_DESCRIPTOR, which processControl answers itself when it is
// addressed to the device (bmRequestType 0x80).
constexpr uint8_t kGetDescriptor = 6;

// umockdev hands out a reference with every resolved piece of client memory;
// one kept per transfer would hold its buffer for the life of the run. The
// pieces are released once the ioctl has been completed, when umockdev has
// written them back to the client.
struct Resolved {
    UMockdevIoctlData* data = nullptr;
    Resolved() = default;
    explicit Resolved(UMockdevIoctlData* d) : data(d) {}
    Resolved(const Resolved&) = delete;
    Resolved& operator=(const Resolved&) = delete;
    // Needed by submit, which declares an empty holder and fills it only when there is data to
    // fetch. The old reference is dropped first and the source is emptied, so each reference is
    // released once.
    Resolved& operator=(Resolved&& other) noexcept {
        if (this != &other) {
            if (data) umockdev_ioctl_data_unref(data);
            data = other.data;
            other.data = nullptr;
        }
        return *this;
    }
    ~Resolved() {
        if (data) umockdev_ioctl_data_unref(data);
    }
};

// Two lower-case digits per byte with no separator: {0x09, 0xff} becomes "09ff". The three chars
// hold both digits and the terminator.
std::string hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        out += b;
    }
    return out;
}

// Memory of the calling process. Null when it cannot be read: the process
// was killed in the middle of its request, so nothing may be taken from it
// or written to it.
// Client memory, null when the client's address cannot be read (the client
// may have died mid-request); the reference umockdev hands out is released
// with the holder.
Resolved resolve(UMockdevIoctlData* parent, gulong offset, gsize length) {
    // A null parent gives an empty holder as well, so a caller that passes on a request without an
    // argument needs only the one check on data.
    return Resolved(parent ? umockdev_ioctl_data_resolve(parent, offset, length, nullptr) : nullptr);
}

}  // namespace

EmulatedUsbDevice::EmulatedUsbDevice(std::unique_ptr<UsbDeviceModel> m, int b, int d, GMainContext* context)
    : model(std::move(m)), bus(b), device(d) {
    // Taking a reference makes sure that the class is initialised, without which its properties
    // could not be looked up.
    GObjectClass* cls = G_OBJECT_CLASS(g_type_class_ref(UMOCKDEV_TYPE_IOCTL_BASE));
    // Newer umockdev takes the main context as a property; older ones use the default context.
    if (context && g_object_class_find_property(cls, "ctx"))
        handler = UMOCKDEV_IOCTL_BASE(g_object_new(UMOCKDEV_TYPE_IOCTL_BASE, "ctx", context, nullptr));
    else
        handler = umockdev_ioctl_base_new();
    g_type_class_unref(cls);
    // The lambda keeps a bare pointer to this object, which is why the destructor retires the gate
    // before it takes anything apart.
    gate_ = std::make_shared<IoctlGate>([this](UMockdevIoctlClient* client) { return handle(client); });
    // The closure owns a reference to the gate, so a request that umockdev's
    // thread is about to answer finds the gate even after this object died.
    g_signal_connect_data(handler, "handle-ioctl", G_CALLBACK(&EmulatedUsbDevice::onIoctl),
                          new std::shared_ptr<IoctlGate>(gate_),
                          [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<IoctlGate>*>(data); },
                          GConnectFlags(0));
}

EmulatedUsbDevice::~EmulatedUsbDevice() {
    // Clients may outlive this object inside umockdev: from here on their
    // requests stop at the gate, which waits for one in progress.
    gate_->retire([this] { return hostPids(); });
    // References are counted per map entry, not per client: one with queued transfers, two claimed
    // interfaces and a noted host gives back four of them in these loops.
    std::map<UMockdevIoctlClient*, ClientUrbs> clients;
    clients.swap(clients_);
    for (auto& entry : clients) g_object_unref(entry.first);
    std::map<unsigned, UMockdevIoctlClient*> claims;
    claims.swap(claims_);
    for (auto& entry : claims) g_object_unref(entry.second);
    std::map<UMockdevIoctlClient*, pid_t> hosts;
    hosts.swap(hosts_);
    for (auto& entry : hosts) g_object_unref(entry.first);
    if (handler) g_object_unref(handler);
}

// Both numbers are padded to three digits: bus 1, device 5 gives /dev/bus/usb/001/005.
std::string EmulatedUsbDevice::devnode() const {
    char path[64];
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03d/%03d", bus, device);
    return path;
}

// Bus 1, device 5 gives /devices/pci0000:00/usb1/1-5, without padding.
std::string EmulatedUsbDevice::sysfsPath() const {
    char path[64];
    std::snprintf(path, sizeof path, "/devices/pci0000:00/usb%d/%d-%d", bus, bus, device);
    return path;
}

std::string EmulatedUsbDevice::description() const {
    char head[512];
    // In umockdev's format a line break inside an attribute value is written as a backslash and an
    // n, hence the doubled backslash; the real line break after it ends the entry.
    std::snprintf(head, sizeof head,
                  "P: %s\nN: bus/usb/%03d/%03d\nE: SUBSYSTEM=usb\nE: DEVNAME=%s\nE: DEVTYPE=usb_device\n"
                  "E: BUSNUM=%03d\nE: DEVNUM=%03d\nA: busnum=%d\\n\nA: devnum=%d\\n\nA: speed=480\\n\n"
                  "A: bConfigurationValue=1\\n\n",
                  sysfsPath().c_str(), bus, device, devnode().c_str(), bus, device, bus, device);
    std::string text = head;
    // The index serves both as the USB string index asked of the model and as the place in kNames.
    // Index 0 has no name because USB reserves it for the language list. An empty string leaves
    // its attribute out.
    for (uint8_t index = 1; index <= 3; ++index) {
        static const char* kNames[] = {"", "manufacturer", "product", "serial"};
        std::string value = model->stringDescriptor(index);
        if (!value.empty()) text += std::string("A: ") + kNames[index] + "=" + value + "\\n\n";
    }
    // The H entry carries a binary attribute as hex digits; libraries that read sysfs take the
    // device and configuration descriptors from it.
    text += "H: descriptors=" + hex(model->descriptors()) + "\n";
    return text;
}

void EmulatedUsbDevice::unplug() {
    // The flag is read by requests, which run under the gate.
    gate_->exclusive([this] { unplugged_ = true; });
}

// One entry per connection: a process that opened the node twice is listed twice, and an unknown
// host is listed as 0.
std::vector<pid_t> EmulatedUsbDevice::hostPids() const {
    std::vector<pid_t> pids;
    for (const auto& entry : hosts_) pids.push_back(entry.second);
    return pids;
}

size_t EmulatedUsbDevice::liveHosts(pid_t self) {
    // Only the copy is made under the gate. The look at each process through /proc comes
    // afterwards, so that it does not hold up requests.
    std::vector<pid_t> pids;
    gate_->exclusive([&] { pids = hostPids(); });
    return runningHosts(pids, self);
}

// The signal's user data is the heap-held shared_ptr made in the constructor, not the device, so
// nothing of the device is touched before the gate has been passed. The result tells umockdev
// whether the request was handled.
int EmulatedUsbDevice::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* gate) {
    return (*static_cast<std::shared_ptr<IoctlGate>*>(gate))->dispatch(client) ? TRUE : FALSE;
}

// A repeated claim by the holder succeeds without telling the model again. When someone else is
// the holder, claims of ended processes are dropped before EBUSY is given, so that a killed client
// does not block the next one.
int EmulatedUsbDevice::claim(UMockdevIoctlClient* client, unsigned number) {
    auto held = claims_.find(number);
    if (held != claims_.end() && held->second != client) {
        releaseVanishedClaims();
        // Looked up again because the clean-up may have erased the entry that the iterator pointed
        // to.
        held = claims_.find(number);
    }
    if (held != claims_.end()) return held->second == client ? 0 : EBUSY;  // as usbfs: one holder per interface
    claims_[number] = client;
    g_object_ref(client);
    model->interfaceClaimed(uint8_t(number));
    return 0;
}

int EmulatedUsbDevice::release(UMockdevIoctlClient* client, unsigned number) {
    auto held = claims_.find(number);
    // Only the holder releases; another process's release leaves the session alone.
    if (held == claims_.end() || held->second != client) return EINVAL;
    // Erased before the reference is dropped and the model is told, so the interface already
    // counts as free when the model reacts.
    claims_.erase(held);
    g_object_unref(client);
    model->interfaceReleased(uint8_t(number));
    return 0;
}

// Looks at all claims, whatever their interface number. The cheap test comes first: processes are
// examined only when another client does hold something, and the second test then tells whether
// that claim survived. With no claims at all the answer is false.
bool EmulatedUsbDevice::heldByOther(UMockdevIoctlClient* client) {
    const auto other = [&] {
        for (const auto& entry : claims_)
            if (entry.second != client) return true;
        return false;
    };
    if (!other()) return false;
    releaseVanishedClaims();
    return other();
}

void EmulatedUsbDevice::releaseVanishedClaims() {
    // A process that ended without releasing: the kernel closes its file
    // and releases what it held.
    std::vector<UMockdevIoctlClient*> gone;
    // Collected first because forget erases from claims_, which would invalidate this loop's
    // iterator. A client with two interfaces is listed twice; its second forget finds nothing left
    // to do.
    for (const auto& entry : claims_)
        if (hostGone(entry.second)) gone.push_back(entry.second);
    for (UMockdevIoctlClient* client : gone) forget(client);
}

bool EmulatedUsbDevice::hostGone(UMockdevIoctlClient* client) const {
    if (!umockdev_ioctl_client_get_connected(client)) return true;
    auto host = hosts_.find(client);
    // A host that could not be identified has pid 0, which hostEnded never reports as ended, so
    // for such a client only the connection state counts.
    return host != hosts_.end() && hostEnded(host->second);
}

// Has to run at the start of a connection's first request, because identifyNewHost picks the
// newest socket not handed out before. Later requests of the same client return at once.
void EmulatedUsbDevice::noteHost(UMockdevIoctlClient* client) {
    if (hosts_.count(client)) return;
    // A new connection: first forget the hosts whose process is gone, with
    // what they held, so that the maps stay as small as the set of live hosts.
    for (auto it = hosts_.begin(); it != hosts_.end();) {
        if (hostGone(it->first)) {
            // forget leaves hosts_ alone, so the iterator stays valid, and the reference held by
            // this entry keeps the client alive until forget is done with it.
            forget(it->first);
            g_object_unref(it->first);
            it = hosts_.erase(it);
        } else {
            ++it;
        }
    }
    g_object_ref(client);
    // Stored even when the result is 0, so that an unknown host is not looked up again at each
    // request.
    hosts_[client] = identifyNewHost();
}

// Gives up the claims and queued transfers but not the entry in hosts_. The model hears of each
// interface released, just as after an orderly release. Calling it for a client that holds nothing
// has no effect.
void EmulatedUsbDevice::forget(UMockdevIoctlClient* client) {
    for (auto it = claims_.begin(); it != claims_.end();) {
        if (it->second == client) {
            // Copied because the entry is erased before the model is told its number.
            const unsigned number = it->first;
            g_object_unref(it->second);
            it = claims_.erase(it);
            model->interfaceReleased(uint8_t(number));
        } else {
            ++it;
        }
    }
    auto urbs = clients_.find(client);
    if (urbs != clients_.end()) {
        g_object_unref(urbs->first);
        clients_.erase(urbs);
    }
}

// Frees only the queues of clients that umockdev reports as disconnected. Their claims stay until
// a competing claim, a data transfer of another client or a new connection clears them.
void EmulatedUsbDevice::dropVanishedClients() {
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (!umockdev_ioctl_client_get_connected(it->first)) {
            g_object_unref(it->first);
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}

// Runs with the gate held. Each case completes the request before it returns true; false means
// that nothing was completed and the request is not one handled here. The Resolved holders are
// declared inside the cases, so they are released only after completion.
bool EmulatedUsbDevice::handle(UMockdevIoctlClient* client) {
    noteHost(client);
    unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            Resolved dHold = resolve(arg, 0, sizeof(guint32));
            UMockdevIoctlData* d = dHold.data;
            if (!d) {
                umockdev_ioctl_client_complete(client, -1, EFAULT);
                return true;
            }
            // One URB per transfer, whatever its length.
            guint32 caps = USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_ZERO_PACKET |
                           USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
            std::memcpy(d->data, &caps, sizeof caps);
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE: {
            Resolved dHold = resolve(arg, 0, sizeof(unsigned int));
            UMockdevIoctlData* d = dHold.data;
            if (!d) {
                umockdev_ioctl_client_complete(client, -1, EFAULT);
                return true;
            }
            unsigned int number = 0;
            std::memcpy(&number, d->data, sizeof number);
            // Once unplugged, a release fails like a claim, and the model is told of neither.
            if (unplugged_) {
                umockdev_ioctl_client_complete(client, -1, ENODEV);
                return true;
            }
            const int error = request == USBDEVFS_CLAIMINTERFACE ? claim(client, number) : release(client, number);
            umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
            return true;
        }
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESET:
        case USBDEVFS_RESETEP:
            // Accepted without any effect on the model or on queued transfers; only unplugging
            // makes them fail.
            umockdev_ioctl_client_complete(client, unplugged_ ? -1 : 0, unplugged_ ? ENODEV : 0);
            return true;
        case USBDEVFS_GETDRIVER:
            umockdev_ioctl_client_complete(client, -1, ENODATA);  // no kernel driver bound
            return true;
        case USBDEVFS_SUBMITURB: submit(client); return true;
        case USBDEVFS_REAPURB:
        // Both variants share one path that never waits: when nothing is ready, either gets
        // EAGAIN.
        case USBDEVFS_REAPURBNDELAY: reap(client); return true;
        case USBDEVFS_DISCARDURB: discard(client); return true;
        default: return false;
    }
}

// Takes over one URB: checks it, runs it on the model through process, and queues it for reap.
// Failures found here fail the ioctl itself and queue nothing, whereas a stall reported by the
// model lets the submission succeed and shows up in the URB's status when it is reaped.
void EmulatedUsbDevice::submit(UMockdevIoctlClient* client) {
    dropVanishedClients();
    if (unplugged_) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    if (!arg) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    // The caller's own address of its URB, read before resolving replaces
    // it with the address of the local copy.
    unsigned long urbAddr = 0;
    // Kept in the Urb as its identity: discard compares it, and reap hands it back to the client.
    std::memcpy(&urbAddr, arg->data, sizeof urbAddr);
    Resolved urbDataHold = resolve(arg, 0, sizeof(usbdevfs_urb));
    UMockdevIoctlData* urbData = urbDataHold.data;
    if (!urbData) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    usbdevfs_urb header;
    std::memcpy(&header, urbData->data, sizeof header);
    Urb urb;
    urb.clientAddr = urbAddr;
    urb.type = header.type;
    urb.endpoint = header.endpoint;
    // A negative length would turn into a huge size_t in the conversions further on, so it counts
    // as 0.
    urb.bufferLength = header.buffer_length < 0 ? 0 : header.buffer_length;
    // Only data going to the device is fetched from the client here.
    bool toDevice = urb.type == USBDEVFS_URB_TYPE_CONTROL || !(urb.endpoint & 0x80);
    const uint8_t* buffer = nullptr;
    Resolved bufferHold;  // held while the data is used below
    if (toDevice && urb.bufferLength > 0) {
        bufferHold = resolve(urbData, G_STRUCT_OFFSET(usbdevfs_urb, buffer), size_t(urb.bufferLength));
        if (!bufferHold.data) {
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return;
        }
        buffer = bufferHold.data->data;
    }
    // The setup packet takes 8 bytes. processControl reads them unchecked and subtracts 8 from the
    // length, so it depends on this test.
    if (urb.type == USBDEVFS_URB_TYPE_CONTROL && (!buffer || urb.bufferLength < 8)) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    // Data endpoints belong to the scanner's interface: usbfs refuses them
    // to a process while another one holds that interface.
    if (urb.type != USBDEVFS_URB_TYPE_CONTROL && heldByOther(client)) {
        umockdev_ioctl_client_complete(client, -1, EBUSY);
        return;
    }
    // One reference for the map entry, however many URBs are queued. It is taken before the entry
    // is created below.
    if (clients_.find(client) == clients_.end()) g_object_ref(client);
    // The model sees the outgoing data here, while bufferHold still keeps it; the queued Urb does
    // not keep the pointer.
    process(urb, buffer);
    clients_[client].urbs.push_back(std::move(urb));
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Sends a transfer to the model by type and direction and records the outcome with finish.
// Interrupt OUT and the remaining types are not carried out and end as stalls.
void EmulatedUsbDevice::process(Urb& urb, const uint8_t* buffer) {
    switch (urb.type) {
        case USBDEVFS_URB_TYPE_CONTROL: processControl(urb, buffer); return;
        case USBDEVFS_URB_TYPE_BULK:
            if (urb.endpoint & 0x80) {
                // Sized to what the client asked for, which is also the limit given to the model.
                // The size stays the same when reap repeats a pending read.
                urb.inData.resize(size_t(urb.bufferLength));
                finish(urb, readIn(urb));
            } else {
                finish(urb, model->bulkOut(urb.endpoint, buffer, size_t(urb.bufferLength)));
            }
            return;
        case USBDEVFS_URB_TYPE_INTERRUPT:
            if (urb.endpoint & 0x80) {
                urb.inData.resize(size_t(urb.bufferLength));
                finish(urb, readIn(urb));
            } else {
                finish(urb, {XferStatus::Stall, 0});
            }
            return;
        default: finish(urb, {XferStatus::Stall, 0});
    }
}

XferResult EmulatedUsbDevice::readIn(Urb& urb) {
    // A transfer the device could not answer at once is asked again the way
    // it came: bulk data stays bulk data.
    if (urb.type == USBDEVFS_URB_TYPE_BULK) return model->bulkIn(urb.endpoint, urb.inData.data(), urb.inData.size());
    return model->interruptIn(urb.endpoint, urb.inData.data(), urb.inData.size());
}

// Builds the answer to GET_DESCRIPTOR. The high byte of wValue is the type and the low byte the
// index, so 0x0302 asks for string 2. False means that there is no such descriptor, which the
// caller turns into a stall.
bool EmulatedUsbDevice::standardDescriptor(const UsbSetup& setup, std::vector<uint8_t>& out) const {
    uint8_t type = uint8_t(setup.wValue >> 8), index = uint8_t(setup.wValue);
    std::vector<uint8_t> all = model->descriptors();
    if (type == 1 && all.size() >= 18) {
        // The model returns one run of bytes: the 18-byte device descriptor, then the
        // configuration with its interfaces and endpoints.
        out.assign(all.begin(), all.begin() + 18);
    } else if (type == 2 && all.size() > 18 && index == 0) {
        out.assign(all.begin() + 18, all.end());
    } else if (type == 3 && index == 0) {
        out = {4, 3, 0x09, 0x04};  // English (United States)
    } else if (type == 3) {
        std::string text = model->stringDescriptor(index);
        // The length byte covers a 2-byte header and two bytes per character: 126 characters give
        // 254, while 127 would give 256 and no longer fit.
        if (text.empty() || text.size() > 126) return false;
        out = {uint8_t(2 + 2 * text.size()), 3};
        // Each char becomes one little-endian UTF-16 unit, so "AB" yields 6, 3, 'A', 0, 'B', 0.
        for (char c : text) out.insert(out.end(), {uint8_t(c), 0});
    } else {
        return false;
    }
    // A host may ask for less than there is, commonly the first 9 bytes of a configuration to
    // learn its total length, and gets just that part.
    if (out.size() > setup.wLength) out.resize(setup.wLength);
    return true;
}

void EmulatedUsbDevice::processControl(Urb& urb, const uint8_t* buffer) {
    UsbSetup setup;
    setup.bmRequestType = buffer[0];
    setup.bRequest = buffer[1];
    // The 16-bit setup fields are little-endian: bytes 0x00, 0x01 make 0x0100, which is type 1,
    // index 0 in a descriptor request.
    setup.wValue = uint16_t(buffer[2] | (buffer[3] << 8));
    setup.wIndex = uint16_t(buffer[4] | (buffer[5] << 8));
    setup.wLength = uint16_t(buffer[6] | (buffer[7] << 8));
    // What the client's buffer holds after the setup packet. The smaller of this and wLength goes
    // to the model: a 40-byte buffer with wLength 64 leaves 32.
    size_t room = size_t(urb.bufferLength) - 8;
    size_t len = setup.wLength < room ? setup.wLength : room;
    if (setup.bmRequestType == 0x80 && setup.bRequest == kGetDescriptor) {
        std::vector<uint8_t> out;
        if (!standardDescriptor(setup, out)) {
            finish(urb, {XferStatus::Stall, 0});
            return;
        }
        // Eight blank bytes stand where the setup packet lies in the client's buffer, so that
        // offsets agree in both. reap skips them and leaves the client's setup bytes as they are.
        urb.inData.assign(8, 0);
        urb.inData.insert(urb.inData.end(), out.begin(), out.end());
        finish(urb, {XferStatus::Done, out.size()});
        return;
    }
    if (setup.bmRequestType & 0x80) {
        urb.inData.assign(8 + len, 0);
        finish(urb, model->control(setup, urb.inData.data() + 8, len));
    } else {
        std::vector<uint8_t> data(buffer + 8, buffer + 8 + len);
        finish(urb, model->control(setup, data.data(), len));
    }
}

// Turns the model's answer into what reap will report. A pending transfer gets no ready time; the
// delay starts only when the device has answered at last.
void EmulatedUsbDevice::finish(Urb& urb, XferResult result) {
    urb.pending = result.status == XferStatus::Pending;
    urb.status = 0;
    urb.actualLength = 0;
    switch (result.status) {
        // For control transfers this counts the data without the 8 setup bytes, as usbfs does in
        // actual_length.
        case XferStatus::Done: urb.actualLength = int(result.length); break;
        case XferStatus::Pending: return;
        case XferStatus::Stall: urb.status = -EPIPE; break;
        case XferStatus::Disconnect: urb.status = -ENODEV; break;
    }
    // With a delay of 5 ms, a reap after 3 ms still gets EAGAIN and one after 5 ms gets the
    // result. Failed transfers are delayed as well.
    urb.readyAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(model->transferDelayMs());
}

// Hands back at most one finished transfer. The queue is searched in order of submission, but a
// transfer that is not ready does not hold back a later one that is.
void EmulatedUsbDevice::reap(UMockdevIoctlClient* client) {
    auto it = clients_.find(client);
    if (it == clients_.end()) {
        umockdev_ioctl_client_complete(client, -1, unplugged_ ? ENODEV : EAGAIN);
        return;
    }
    auto& urbs = it->second.urbs;
    // Taken before the retries, so a pending transfer answered just now is normally picked up by a
    // later reap, even when the delay is 0.
    auto now = std::chrono::steady_clock::now();
    // Transfers that had to wait for the device get another chance first.
    for (Urb& u : urbs)
        if (u.pending && !u.discarded) finish(u, readIn(u));
    auto ready = urbs.end();
    for (auto u = urbs.begin(); u != urbs.end(); ++u)
        if (u->discarded || (!u->pending && u->readyAt <= now)) {
            ready = u;
            break;
        }
    if (ready == urbs.end()) {
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return;
    }
    // Moved out before the erase, which destroys the queue's element; the rest of the method works
    // on this copy.
    Urb urb = std::move(*ready);
    urbs.erase(ready);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    Resolved slotHold = resolve(arg, 0, sizeof(void*));
    UMockdevIoctlData* slot = slotHold.data;
    if (!slot) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    // Point the caller's variable at its URB, then write the URB's result.
    std::memcpy(slot->data, &urb.clientAddr, sizeof urb.clientAddr);
    // Resolving the slot follows the address just stored in it, which leads to the client's own
    // URB structure.
    Resolved urbDataHold = resolve(slot, 0, sizeof(usbdevfs_urb));
    UMockdevIoctlData* urbData = urbDataHold.data;
    if (!urbData) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    usbdevfs_urb header;
    // Starts from the client's present structure, so that only status and actual_length change.
    std::memcpy(&header, urbData->data, sizeof header);
    header.status = urb.discarded ? -ENOENT : urb.status;
    size_t prefix = urb.type == USBDEVFS_URB_TYPE_CONTROL ? 8 : 0;
    size_t actual = urb.discarded ? 0 : size_t(urb.actualLength);
    header.actual_length = int(actual);
    // Written before the buffer is resolved, since resolving replaces the buffer pointer inside
    // urbData and a later copy of header would undo that.
    std::memcpy(urbData->data, &header, sizeof header);
    // Only control requests that read put anything into inData, so its size gives the direction
    // there; other types have it in the endpoint address.
    bool toHost = urb.type == USBDEVFS_URB_TYPE_CONTROL ? urb.inData.size() > 8 : (urb.endpoint & 0x80) != 0;
    if (toHost && actual > 0 && urb.inData.size() >= prefix + actual) {
        // An 18-byte device descriptor has actual 18 and prefix 8: 26 bytes are resolved, and the
        // 18 data bytes are copied from offset 8 to offset 8.
        Resolved bHold = resolve(urbData, G_STRUCT_OFFSET(usbdevfs_urb, buffer), prefix + actual);
        UMockdevIoctlData* b = bHold.data;
        if (b) std::memcpy(b->data + prefix, urb.inData.data() + prefix, actual);
    }
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Only marks the transfer. It stays queued until the client reaps it, which then reports -ENOENT
// with length 0. An address that matches no queued URB gets EINVAL, for example after the transfer
// was reaped.
void EmulatedUsbDevice::discard(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    if (!arg) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    unsigned long urbAddr = 0;
    std::memcpy(&urbAddr, arg->data, sizeof urbAddr);
    auto it = clients_.find(client);
    if (it != clients_.end())
        for (Urb& u : it->second.urbs)
            if (u.clientAddr == urbAddr) {
                u.discarded = true;
                umockdev_ioctl_client_complete(client, 0, 0);
                return;
            }
    umockdev_ioctl_client_complete(client, -1, EINVAL);
}

}  // namespace emu
