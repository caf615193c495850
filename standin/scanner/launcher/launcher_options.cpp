/*
 * Turns the command line into a LauncherOptions value and builds the help text. Options are read
 * up to "--" and what follows becomes the command, while device texts are gathered first and split
 * into requests only at the end. Bad input is thrown as std::invalid_argument, so a caller gets
 * either a complete result or a message. Model options pass through as plain text and are not
 * checked here.
 */
#include "launcher/launcher_options.h"

#include <stdexcept>

#include "zod50/zod50_options.h"

namespace emu {

// Splits the text at commas; the first item is the model and the rest are keys.
// "ZOD50,sheets=5,link=net" gives model ZOD50, link Netlink and options {sheets: "5"}. The default
// link applies unless a link key follows, and a repeated key keeps its last value.
DeviceRequest parseDeviceSpec(const std::string& spec, bool netlinkDefault) {
    DeviceRequest r;
    r.link = netlinkDefault ? Link::Netlink : Link::Usb;
    size_t start = 0;
    bool first = true;
    // The comparison includes the end, so an empty text still gets one turn and fails for lack of
    // a model name. After the last item, start is size + 1, which ends the loop.
    while (start <= spec.size()) {
        size_t end = spec.find(',', start);
        if (end == std::string::npos) end = spec.size();
        std::string item = spec.substr(start, end - start);
        start = end + 1;
        if (first) {
            if (item.empty()) throw std::invalid_argument("--device needs a model name");
            r.model = item;
            first = false;
            continue;
        }
        // Empty items, as from a trailing or doubled comma, are skipped.
        if (item.empty()) continue;
        size_t eq = item.find('=');
        // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c". A key without
        // '=' gets an empty value.
        std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (key == "link") {
            if (value == "usb")
                r.link = Link::Usb;
            else if (value == "net" || value == "netlink")
                r.link = Link::Netlink;
            else
                throw std::invalid_argument("link= takes usb or net");
        } else if (key == "greeting") {
            // Commas separate items before this point, so a greeting cannot contain one.
            r.greeting = value;
        } else {
            // Unknown keys are not an error here; they are handed on for the model to interpret.
            r.options[key] = value;
        }
    }
    return r;
}

LauncherOptions parseLauncherOptions(int argc, char** argv) {
    LauncherOptions o;
    std::vector<std::string> specs;
    int i = 1;
    // Takes the argument after the current one and moves i onto it, so the loop's own ++i then
    // steps past it. The next argument is taken even if it looks like an option: "--home --keep"
    // sets the home to "--keep".
    auto value = [&](const char* name) -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument(std::string(name) + " needs a value");
        return argv[++i];
    };
    for (; i < argc; ++i) {
        std::string a = argv[i];
        // The index is moved past "--" so that the second loop starts at the command. For "--keep
        // -- ls -l", i goes from 2 to 3 and the command becomes "ls", "-l". Without "--" the loop
        // runs to argc and the command stays empty.
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--device")
            specs.push_back(value("--device"));
        else if (a.rfind("--device=", 0) == 0)
            specs.push_back(a.substr(9));
        else if (a == "--netlink")
            o.netlinkDefault = true;
        else if (a == "--home")
            o.home = value("--home");
        else if (a == "--trace")
            o.tracePath = value("--trace");
        else if (a == "--sheets-left")
            o.sheetsLeftPath = value("--sheets-left");
        else if (a == "--strict")
            o.strict = true;
        else if (a == "--keep")
            o.keep = true;
        else
            throw std::invalid_argument("unknown option " + a + " (see --help)");
    }
    for (; i < argc; ++i) o.command.push_back(argv[i]);
    // With no --device at all, one ZOD50 with default options is attached.
    if (specs.empty()) specs.push_back("ZOD50");
    // Device texts wait until all options are read, so --netlink also applies to a --device that
    // stands before it.
    for (const auto& s : specs) o.devices.push_back(parseDeviceSpec(s, o.netlinkDefault));
    // Help is the one case that needs no command, as nothing will be run.
    if (!o.help && o.command.empty()) throw std::invalid_argument("no command given after -- (see --help)");
    return o;
}

// The model names come from the caller, so the list shows what has been registered by then. The
// ZOD50 keys are taken from the device's own help, which keeps them in one place.
std::string launcherHelp(const std::vector<std::string>& models) {
    std::string text =
        "Usage: kestova-scanner-sim [OPTION]... -- COMMAND [ARG]...\n"
        "Attaches emulated Kestova scanners and runs COMMAND against them; exits with\n"
        "COMMAND's exit code. USB devices are reached through umockdev (COMMAND runs with\n"
        "libumockdev-preload), network-link devices through a TCP peer on 127.0.0.1.\n"
        "Default: one ZOD50 on USB with three sheets printed on both sides.\n\n"
        "Options:\n"
        "  --device NAME[,key=value...]  attach a device (repeatable); launcher keys:\n"
        "                                link=usb|net (default usb, or net with --netlink),\n"
        "                                greeting=TEXT (network link: BUSY, BUSY_x, NODEVICE,\n"
        "                                HAVEREALDEVICEPLUGIN or any text instead of VID&PID&serial)\n"
        "  --netlink                     devices go on the network link unless they say link=usb\n"
        "  --home DIR                    HOME of COMMAND; TLK.json goes to DIR/Documents/TLK/\n"
        "                                (default with network devices: a folder of this run)\n"
        "  --trace FILE                  append every command exchange and violation to FILE\n"
        "  --sheets-left FILE            after COMMAND, write the sheets left in each ZOD50's\n"
        "                                feeder to FILE, a line \"SERIAL N\" per device\n"
        "  --strict                      exit with 3 when COMMAND succeeded but a device saw a\n"
        "                                protocol violation\n"
        "  --keep                        keep this run's folder (non-volatile records, HOME)\n"
        "  --help                        this text\n\n"
        "With USB devices and no SANE_CONFIG_DIR, COMMAND runs with a SANE configuration that\n"
        "lists only the kestova_ds backend before SANE's own folders: umockdev cannot follow\n"
        "every backend of a distribution's dll.conf at once.\n\n"
        "Models:";
    for (const auto& m : models) text += " " + m;
    text += "\n\nZOD50 keys:\n" + zod::Zod50Options::help();
    text += "\nOther models take the keys their own documentation gives.\n"
            "Examples:\n"
            "  kestova-scanner-sim -- lsusb -v\n"
            "  kestova-scanner-sim --netlink -- scanimage -L\n"
            "  kestova-scanner-sim --device ZOD50,sheets=5,jam=2 --device ZOD50,serial=ZOD50EMU0002 -- scanimage -L\n";
    return text;
}

}  // namespace emu
