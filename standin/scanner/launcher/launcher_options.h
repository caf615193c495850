// Command line of kestova-scanner-sim.
#ifndef KS_SIM_LAUNCHER_OPTIONS_H
#define KS_SIM_LAUNCHER_OPTIONS_H

#include <string>
#include <vector>

#include "usb_device_model.h"

namespace emu {

enum class Link { Usb, Netlink };

struct DeviceRequest {
    std::string model;
    Link link = Link::Usb;
    std::string greeting;  // network link only
    ModelOptions options;
};

struct LauncherOptions {
    std::vector<DeviceRequest> devices;
    bool netlinkDefault = false;
    std::string home;
    std::string tracePath;
    std::string sheetsLeftPath;  // where the sheets left in each feeder go after COMMAND
    bool strict = false;
    bool keep = false;
    bool help = false;
    std::vector<std::string> command;
};

// Throws std::invalid_argument with a message for the user.
LauncherOptions parseLauncherOptions(int argc, char** argv);
// "NAME,key=value,..." into a request; link= and greeting= are the launcher's own keys.
DeviceRequest parseDeviceSpec(const std::string& spec, bool netlinkDefault);
std::string launcherHelp(const std::vector<std::string>& models);

}  // namespace emu

#endif
