// kestova-scanner-sim: attaches emulated scanners and runs a command
// against them (see --help).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "launcher/child_process.h"
#include "launcher/launcher_options.h"
#include "launcher/sane_config_folder.h"
#include "simulator.h"
#ifdef KS_SIM_HAVE_MFP
#include "mfp/mfp_models.h"
#endif

namespace {

// Members are destroyed in reverse order, so the peer goes before this reference to the device it
// was built on.
struct NetDevice {
    std::shared_ptr<emu::zod::ScannerDevice> device;
    std::unique_ptr<emu::NetlinkPeer> peer;
};

// mkdtemp replaces the X characters in place, hence the writable, null-terminated copy of the
// pattern. The folder is readable by its owner only, and an empty TMPDIR counts as unset.
std::string makeRunFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kestova-sim.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("cannot create a run folder");
    return buf.data();
}

// Every ZOD50 keeps its non-volatile record in the run folder unless told otherwise.
void defaultNvmFile(emu::DeviceRequest& r, const std::string& runFolder, size_t index) {
    // The index counts requested devices of every model and link, so two ZOD50 units in one run
    // get different files, such as zod50-0.nvm and zod50-1.nvm. A caller's own nvm_file is kept as
    // it is.
    if (r.model == "ZOD50" && r.options.find("nvm_file") == r.options.end())
        r.options["nvm_file"] = runFolder + "/zod50-" + std::to_string(index) + ".nvm";
}

// Under umockdev the system's whole list of SANE backends cannot start (see
// sane_config_folder.h); a command given no SANE configuration of the
// caller's own gets one that lists this backend only, and is told so.
void limitSaneBackends(const std::string& runFolder, emu::EnvironmentChanges& env) {
    const char* own = std::getenv("SANE_CONFIG_DIR");
    // A variable that is set but empty is treated as absent, so the limited configuration is still
    // made.
    if (own && *own) return;
    const std::string dirs = emu::makeSaneConfigFolder(runFolder);
    // Failure is reported but does not stop the run: the command then starts without
    // SANE_CONFIG_DIR being changed.
    if (dirs.empty()) {
        std::fprintf(stderr, "kestova-scanner-sim: cannot write a SANE configuration in %s\n", runFolder.c_str());
        return;
    }
    env["SANE_CONFIG_DIR"] = dirs;
    std::fprintf(stderr,
                 "kestova-scanner-sim: SANE backends limited to %s for emulated USB (SANE_CONFIG_DIR=%s); "
                 "set SANE_CONFIG_DIR to use your own\n",
                 emu::kSaneBackendName, dirs.c_str());
}

// What the command left in the feeders, for a caller that counts the
// sheets a scan fed.
void writeSheetsLeft(const std::string& path, const std::vector<std::shared_ptr<emu::zod::ScannerDevice>>& zods) {
    if (path.empty()) return;
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + path);
    for (const auto& z : zods) std::fprintf(f, "%s %u\n", z->options().serial.c_str(), z->sheetsLeft());
    std::fclose(f);
}

// A client that the command left running (a scan in the background) would
// be aborted by umockdev's preload library the moment this process ends.
// Its devices are unplugged instead, so that it is told "no device" as after
// a real unplug, and it is given a while to end.
void unplugForRemainingClients(emu::Simulator& sim) {
    sim.unplugAllUsbDevices();
    // The limit keeps a client that does not let go of its device from holding the launcher for
    // ever. The steady clock makes it immune to changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool told = false;
    // The loop condition asks for the number of users again on each turn, so the wait ends within
    // about 20 ms of the last one leaving. With no clients left the body does not run and nothing
    // is printed.
    for (size_t hosts; (hosts = sim.hostsInUse()) > 0 && std::chrono::steady_clock::now() < deadline;) {
        if (!told)
            std::fprintf(stderr, "kestova-scanner-sim: devices unplugged; waiting for %zu process(es) still using them\n",
                         hosts);
        told = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Attaches the requested devices, prepares the environment, runs the command and then reports. The
// order matters: the devices must exist before the environment can name the simulator's root or
// the peer's port, and the results are read only after the command and its leftover USB clients
// have had time to finish. Setup errors are thrown and end in main() as exit code 2.
int run(const emu::LauncherOptions& o, const std::string& runFolder) {
    auto trace = std::make_shared<emu::ProtocolTrace>();
    if (!o.tracePath.empty() && !trace->openFile(o.tracePath))
        throw std::runtime_error("cannot open the trace file " + o.tracePath);
    std::vector<std::shared_ptr<emu::zod::ScannerDevice>> zods;
    std::unique_ptr<emu::Simulator> sim;
    std::vector<NetDevice> net;
    size_t index = 0;
    // The request is taken by value, since defaultNvmFile() adds to its options and the parsed
    // ones are const.
    for (emu::DeviceRequest r : o.devices) {
        defaultNvmFile(r, runFolder, index++);
        if (r.link == emu::Link::Netlink) {
            if (r.model != "ZOD50") throw std::invalid_argument(r.model + " cannot be reached over the network link");
            NetDevice d;
            d.device = std::make_shared<emu::zod::ScannerDevice>(emu::zod::Zod50Options::fromModelOptions(r.options));
            d.peer = std::make_unique<emu::NetlinkPeer>(d.device);
            if (!r.greeting.empty()) d.peer->setGreeting(r.greeting);
            if (!d.peer->start()) throw std::runtime_error("cannot listen on 127.0.0.1");
            zods.push_back(d.device);
            net.push_back(std::move(d));
            continue;
        }
        auto model = emu::makeModel(r.model, r.options);
        if (!model) throw std::invalid_argument("unknown model " + r.model + " (see --help)");
        // The device behind a ZOD50 USB model is picked up here because the model itself is moved
        // into the simulator a few lines below, after which this pointer is empty.
        if (auto* z = dynamic_cast<emu::Zod50UsbModel*>(model.get())) zods.push_back(z->sharedDevice());
        // The simulator is made with the first USB device. A null sim later therefore means that
        // all devices are on the network link, and the umockdev variables are left out.
        if (!sim) sim = std::make_unique<emu::Simulator>();
        emu::UsbAddress at = sim->addUsbDevice(std::move(model));
        std::fprintf(stderr, "kestova-scanner-sim: %s on USB bus %03d device %03d\n", r.model.c_str(), at.bus,
                     at.device);
    }
    for (auto& z : zods)
        if (!z->trace()) z->setTrace(trace);

    emu::EnvironmentChanges env;
    if (sim) {
        env["LD_PRELOAD"] = "libumockdev-preload.so.0";
        // AddressSanitizer normally insists on being the first library loaded. With umockdev's
        // library preloaded ahead of it, a sanitized command would refuse to start without this
        // setting.
        env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
        env["UMOCKDEV_DIR"] = sim->rootDir();
        limitSaneBackends(runFolder, env);
    }
    std::string home = o.home;
    // With network devices and no --home, the command gets a home inside the run folder, so that
    // TLK.json is not written into the user's real one. With USB devices alone HOME is left as it
    // is.
    if (home.empty() && !net.empty()) {
        home = runFolder + "/home";
        ::mkdir(home.c_str(), 0700);
    }
    if (!home.empty()) {
        env["HOME"] = home;
        if (!net.empty()) {
            // Only the first network device is written to TLK.json and named in the message, even
            // when several peers are listening.
            if (!net.front().peer->writeTlkJson(home)) throw std::runtime_error("cannot write TLK.json in " + home);
            std::fprintf(stderr, "kestova-scanner-sim: ZOD50 on the network link at 127.0.0.1:%u (HOME=%s)\n",
                         net.front().peer->port(), home.c_str());
        }
    }
    int code = emu::runChild(o.command, env);
    // This comes before the sheet counts and violations are read, so that they include what a
    // background client did up to its end or the deadline.
    if (sim) unplugForRemainingClients(*sim);
    writeSheetsLeft(o.sheetsLeftPath, zods);

    size_t violations = 0;
    for (auto& z : zods)
        for (const auto& v : z->violations()) {
            std::fprintf(stderr, "kestova-scanner-sim: protocol violation: %s: %s\n", z->options().serial.c_str(),
                         v.c_str());
            ++violations;
        }
    for (auto& d : net) d.peer->stop();
    // Code 3 replaces success only. A command that failed by itself keeps its own exit code,
    // though the violations are still printed.
    if (o.strict && violations > 0 && code == 0) code = 3;
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // Models must be registered before the options are handled: the help text lists the registered
    // names, and run() looks models up by name.
    emu::registerZod50Model();
#ifdef KS_SIM_HAVE_MFP
    emu::registerMfpModels();
#endif
    emu::LauncherOptions options;
    try {
        options = emu::parseLauncherOptions(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestova-scanner-sim: %s\n", e.what());
        return 2;
    }
    if (options.help) {
        std::fputs(emu::launcherHelp(emu::registeredModelNames()).c_str(), stdout);
        return 0;
    }
    std::string runFolder;
    // From here on 2 stands for a launcher failure, whether in the options or in run(); other
    // values come from run().
    int code = 1;
    try {
        runFolder = makeRunFolder();
        code = run(options, runFolder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestova-scanner-sim: %s\n", e.what());
        code = 2;
    }
    // By now run() has returned or thrown, so its simulator, devices and peers are no longer held
    // by its locals when the folder with their files is deleted. With --keep the path is printed
    // instead, since its random part cannot be guessed.
    if (!runFolder.empty() && !options.keep) {
        // The error_code form does not throw, so a folder that cannot be removed leaves the exit
        // code unchanged.
        std::error_code ec;
        std::filesystem::remove_all(runFolder, ec);
    } else if (!runFolder.empty()) {
        std::fprintf(stderr, "kestova-scanner-sim: run folder kept: %s\n", runFolder.c_str());
    }
    return code;
}
