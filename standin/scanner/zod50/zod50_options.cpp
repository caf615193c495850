/*
 * Turns the key=value pairs of a device description into a Zod50Options. fromModelOptions() starts
 * from the struct's defaults and walks the pairs once, sending each value through a small parser
 * that either returns a checked value or throws std::invalid_argument. The result is built in a
 * local object, so a bad pair leaves the caller with an exception and no half-filled options. Keys
 * not known here are offered to the feature sheet and processing sheet parsers before they are
 * refused. help() describes the same keys in text kept by hand.
 */
#include "zod50/zod50_options.h"

#include "pages/feature_sheet_options.h"
#include "zod50/option_number.h"

#include <stdexcept>

namespace emu::zod {
namespace {

// Callers cast the result to narrower fields and pass the matching ceiling as max, such as 0xFF
// ahead of a uint8_t or 0xFFFF ahead of a uint16_t. A field that changes its width needs its max
// changed with it.
unsigned long number(const std::string& key, const std::string& value, int base = 10,
                     unsigned long max = 0xFFFFFFFFul) {
    return optionNumber(key, value, base, max);
}

bool flag(const std::string& key, const std::string& value) {
    // An empty value counts as yes, so a key given without a value switches its option on. The
    // words are matched exactly: "Yes" is refused.
    if (value == "1" || value == "yes" || value == "on" || value.empty()) return true;
    if (value == "0" || value == "no" || value == "off") return false;
    throw std::invalid_argument("option " + key + ": expected 0 or 1, got '" + value + "'");
}

std::vector<uint8_t> hexBytes(const std::string& key, const std::string& value) {
    std::vector<uint8_t> bytes;
    size_t start = 0;
    // The comparison is <= so that the piece after a final colon is still passed to number()
    // instead of being dropped, and an empty value still makes one call. For "F0:1A" the pieces
    // start at 0 and 3, and start = 6 then passes the size of 5 and ends the loop.
    while (start <= value.size()) {
        size_t end = value.find(':', start);
        if (end == std::string::npos) end = value.size();
        bytes.push_back(uint8_t(number(key, value.substr(start, end - start), 16, 0xFF)));
        start = end + 1;
    }
    return bytes;
}

// A signed decimal number of degrees within [-limit, limit].
double degrees(const std::string& key, const std::string& value, double limit) {
    // stod() stops at the first character it cannot use and reports how many it took, so this
    // count is what exposes trailing text: "5x" gives 1 against a size of 2.
    size_t used = 0;
    double v = 0;
    try {
        v = std::stod(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The empty string needs its own test because used is 0 there and equals the size. The range
    // is written as a negated "inside" test so that a NaN, for which both comparisons are false,
    // is refused as well.
    if (value.empty() || used != value.size() || !(v >= -limit && v <= limit))
        throw std::invalid_argument("option " + key + ": bad angle '" + value + "'");
    return v;
}

// Documents as W:L:X:Y[:DEG] items joined by '/'.
std::vector<Zod50Options::Document> documentList(const std::string& key, const std::string& value) {
    std::vector<Zod50Options::Document> docs;
    size_t start = 0;
    // Here the comparison is <, unlike the field loop below, so one '/' at the very end is
    // ignored. An empty item between two slashes still gets through and fails the field count.
    while (start < value.size()) {
        size_t end = value.find('/', start);
        if (end == std::string::npos) end = value.size();
        const std::string item = value.substr(start, end - start);
        std::vector<std::string> f;
        size_t a = 0;
        // With <= an empty last field is kept: "600:900:1240:" gives four fields, the last one
        // empty, and not three. An empty item likewise gives one empty field.
        while (a <= item.size()) {
            size_t b = item.find(':', a);
            if (b == std::string::npos) b = item.size();
            f.push_back(item.substr(a, b - a));
            a = b + 1;
        }
        if (f.size() != 4 && f.size() != 5)
            throw std::invalid_argument("option " + key + ": W:L:X:Y[:DEG] items joined by '/'");
        // The order of the braces must follow the members of Document: width, length, centre x,
        // centre y, degrees. "600:900:1240:1754" is a sheet 2 by 3 inches centred at (1240, 1754),
        // with the missing fifth field read as no turn.
        Zod50Options::Document d{uint32_t(number(key, f[0], 10, 30000)), uint32_t(number(key, f[1], 10, 30000)),
                                 uint32_t(number(key, f[2], 10, 30000)), uint32_t(number(key, f[3], 10, 30000)),
                                 f.size() == 5 ? degrees(key, f[4], 45) : 0.0};
        // 30 units of 1/300 inch make a tenth of an inch, the least size for either side.
        if (d.width < 30 || d.length < 30) throw std::invalid_argument("option " + key + ": document too small");
        docs.push_back(d);
        start = end + 1;
    }
    // This also catches an empty value, for which the loop above never runs.
    if (docs.empty() || docs.size() > 16) throw std::invalid_argument("option " + key + ": 1 to 16 documents");
    return docs;
}

// E has to be named at the call, since it cannot be deduced from nested braces. The comparison
// with value is by content, and case matters.
template <typename E>
E choice(const std::string& key, const std::string& value,
         std::initializer_list<std::pair<const char*, E>> choices) {
    for (const auto& c : choices)
        if (value == c.first) return c.second;
    throw std::invalid_argument("option " + key + ": unknown choice '" + value + "'");
}

}  // namespace

// Pairs are applied in the order the container yields them, and where two of them write the same
// field the later one stands.
Zod50Options Zod50Options::fromModelOptions(const ModelOptions& options) {
    Zod50Options o;
    FaultPlan& f = o.faults;
    for (const auto& [key, value] : options) {
        // rfind() with position 0 can match only at the start of the key, so this is a prefix test
        // that does not search the rest.
        if (key.rfind("inquiry.", 0) == 0) {
            // The offset is the key's text after the eight characters of "inquiry.", read with
            // base 0 so that it may be decimal or 0x hex. Patches are appended, so several of them
            // can be given and they keep their order.
            o.inquiryPatches.emplace_back(number(key, key.substr(8), 0, 1156), hexBytes(key, value));
        } else if (key == "serial") {
            if (value.empty() || value.size() > 23)
                throw std::invalid_argument("option serial: 1 to 23 characters");
            for (char c : value)
                if (!isalnum(static_cast<unsigned char>(c)))
                    throw std::invalid_argument("option serial: letters and digits only");
            o.serial = value;
        } else if (key == "base_res") {
            o.baseResolution = uint16_t(number(key, value, 10, 1200));
            // An explicit 0 is refused here although the field's default is 0: that value means
            // "keep the profile's resolution" and is had by leaving the key out.
            if (o.baseResolution < 50) throw std::invalid_argument("option base_res: 50 to 1200");
        } else if (key == "profile") {
            o.profilePath = value;
        } else if (key == "imprinter") {
            o.imprinter = flag(key, value);
        } else if (key == "printer_interface") {
            o.printerInterface = flag(key, value);
        } else if (key == "interface_class") {
            // Read in base 16, so "10" means sixteen.
            o.scannerInterfaceClass = uint8_t(number(key, value, 16, 0xFF));
        } else if (key == "interrupt_endpoint") {
            o.interruptEndpoint = flag(key, value);
        } else if (key == "nvm_version") {
            o.nvmVersion = int(number(key, value, 10, 2));
            // number() is given only an upper limit, so the lower one has to be tested here.
            if (o.nvmVersion < 1) throw std::invalid_argument("option nvm_version: 1 or 2");
        } else if (key == "nvm_file") {
            o.nvmFile = value;
        } else if (key == "sheets") {
            o.sheets = unsigned(number(key, value, 10, 100000));
        } else if (key == "no_paper") {
            // Writes the same field as "sheets", so when both are given the one that comes later
            // decides. no_paper=0 leaves the count as it is.
            if (flag(key, value)) o.sheets = 0;
        } else if (key == "both_sides") {
            o.printedBothSides = flag(key, value);
        } else if (key == "front_image") {
            o.frontImage = value;
        } else if (key == "rear_image") {
            o.rearImage = value;
        } else if (key == "paper") {
            o.paperColour = uint32_t(number(key, value, 16, 0xFFFFFF));
        } else if (key == "sheet") {
            // For "2480x3508" the 'x' is at 4, so the width is the first four characters and the
            // length starts at 5. The length may go up to 300000 units, or 1000 inches, ten times
            // the limit for the width.
            size_t x = value.find('x');
            if (x == std::string::npos) throw std::invalid_argument("option sheet: WIDTHxLENGTH in 1/300 inch");
            o.sheetWidth = uint32_t(number(key, value.substr(0, x), 10, 30000));
            o.sheetLength = uint32_t(number(key, value.substr(x + 1), 10, 300000));
            if (o.sheetWidth < 30 || o.sheetLength < 30) throw std::invalid_argument("option sheet: too small");
        } else if (key == "page") {
            o.pageKind = choice<PageKind>(key, value, {{"test", PageKind::Test}, {"text", PageKind::Text},
                                                       {"book", PageKind::Book}, {"note", PageKind::Note}});
        } else if (key == "stamp") {
            // The 24-bit limit keeps the result non-negative in an int32_t, so no colour can
            // collide with -1, the mark for no stamp. stamp=000000 therefore asks for a black
            // stamp.
            o.noteStamp = int32_t(number(key, value, 16, 0xFFFFFF));
        } else if (key == "skew") {
            o.skewDegrees = degrees(key, value, 45);
        } else if (key == "turn") {
            const unsigned long t = number(key, value, 10, 270);
            // Together with the limit of 270 this leaves four values, stored as quarter turns: 270
            // becomes 3.
            if (t % 90) throw std::invalid_argument("option turn: 0, 90, 180 or 270");
            o.contentQuarters = int(t / 90);
        } else if (key == "docs") {
            o.documents = documentList(key, value);
        } else if (key == "flatbed_loaded") {
            o.flatbedLoaded = flag(key, value);
        } else if (key == "duplex_mode") {
            // Accepts 0 to 7 only. The default of -1, which lets the kind of job choose the mode,
            // is had by leaving the key out.
            o.duplexMode = int(number(key, value, 10, 7));
        } else if (key == "demux") {
            o.demultiplexLines = uint16_t(number(key, value, 10, 0xFFFF));
        } else if (key == "calibration") {
            o.calibration = choice<CalibrationMode>(key, value, {{"none", CalibrationMode::NotNeeded},
                                                                 {"full", CalibrationMode::Full}});
        } else if (key == "device_calibration_passes") {
            o.deviceCalibrationPasses = unsigned(number(key, value, 10, 100));
        } else if (key == "page_end") {
            o.pageEnd = choice<PageEndReport>(key, value, {{"eop", PageEndReport::EndOfPage},
                                                           {"eod", PageEndReport::EndOfData},
                                                           {"eos", PageEndReport::EndOfScan}});
        } else if (key == "eof_lines") {
            o.endOfFileLines = uint32_t(number(key, value, 10, 0xFFFFFF));
        } else if (key == "rear_eof_lines") {
            o.rearEndOfFileLines = uint32_t(number(key, value, 10, 0xFFFFFF));
        } else if (key == "button") {
            o.pressedButton = uint8_t(number(key, value, 10, 5));
        } else if (key == "panel") {
            o.panelSelection = uint8_t(number(key, value, 10, 3));
        } else if (key == "ctrlid") {
            // Base 0 allows a 0x prefix. Giving 0 is the same as leaving the key out: the ID is
            // learned from the session.
            o.ctrlId = uint16_t(number(key, value, 0, 0xFFFF));
        } else if (key == "trace") {
            o.tracePath = value;
        } else if (key == "cover_open") {
            f.coverOpen = flag(key, value);
        } else if (key == "jam") {
            f.jamAtSheet = unsigned(number(key, value));
        } else if (key == "multifeed") {
            f.multifeedAtSheet = unsigned(number(key, value));
        } else if (key == "multifeed_report") {
            f.multifeedReport = choice<MultifeedReport>(key, value, {{"chunk", MultifeedReport::Chunk},
                                                                     {"end", MultifeedReport::PageEnd},
                                                                     {"release", MultifeedReport::Release}});
        } else if (key == "lamp_warming") {
            f.lampWarmingChecks = unsigned(number(key, value));
        } else if (key == "lamp_off") {
            f.lampOffChecks = unsigned(number(key, value));
        } else if (key == "skew_report") {
            f.skewAtSheet = unsigned(number(key, value));
        } else if (key == "busy") {
            f.reserveBusy = unsigned(number(key, value));
        } else if (key == "disconnect_after") {
            f.disconnectAfterTransfers = number(key, value);
        } else if (key == "delay_ms") {
            f.delayPerTransferMs = unsigned(number(key, value, 10, 60000));
        } else if (key == "jpeg_damage") {
            f.jpegDamageAtSheet = unsigned(number(key, value));
        } else if (key == "send_fail") {
            // Without an '@' find() returns npos, and substr(0, npos) is then the whole value, so
            // the type is read the same way in both forms.
            const size_t at = value.find('@');
            f.failSendType = uint16_t(number(key, value.substr(0, at), 16, 0xFFFF));
            // "2A@3" stores type 0x2A and 3, while "2A" stores 0 for every SEND of that type. npos
            // must be tested before at + 1 is used, as that sum would wrap to 0 and read the type
            // again as the count.
            f.failSendAt = at == std::string::npos ? 0 : unsigned(number(key, value.substr(at + 1)));
        } else if (!takeFeatureKey(key, value, &o.features) &&
                   !takeProcessingSheetKey(key, value, &o.processing)) {
            throw std::invalid_argument("unknown ZOD50 option '" + key + "'");
        }
    }
    return o;
}

// Nothing ties this text to the chain in fromModelOptions() or to the defaults in the struct. A
// new key, a changed limit or a changed default has to be written here as well, while the lines
// for the two helpers' keys come from the functions added at the end.
std::string Zod50Options::help() {
    return "  serial=TEXT              serial number (letters and digits, at most 23; default ZOD50EMU0001)\n"
           "  profile=FILE             inquiry profile file (default: the built-in ZOD50 profile)\n"
           "  inquiry.OFFSET=HH:HH...  bytes laid over the inquiry data at OFFSET (decimal or 0x..)\n"
           "  base_res=N               the inquiry's base resolution, its areas and overscan restated in it\n"
           "  imprinter=0|1            an imprinter is attached (inquiry byte 97 bit 2)\n"
           "  printer_interface=0|1    a printer interface comes before the scanner interface\n"
           "  interface_class=HH       class of the scanner interface (hex; 07 printer, default FF)\n"
           "  interrupt_endpoint=0|1   the scanner interface has its interrupt-in endpoint (default 1)\n"
           "  nvm_version=1|2          non-volatile record version (132 or 262 bytes; default 2)\n"
           "  nvm_file=FILE            keep the non-volatile record in FILE\n"
           "  sheets=N                 sheets in the feeder (default 3)\n"
           "  no_paper=1               the feeder is empty\n"
           "  both_sides=0|1           rear sides printed too (default 1)\n"
           "  front_image=FILE         page image of every front side (PNM P5/P6 or JPEG)\n"
           "  rear_image=FILE          page image of every rear side\n"
           "  paper=RRGGBB             paper colour of the generated page (default F0E0C0)\n"
           "  sheet=WxL                sheet size in 1/300 inch (default 2480x3508, A4)\n"
           "  flatbed_loaded=0|1       a document lies on the flatbed (default 1)\n"
           "  page=test|text|book|note generated page: the test page (default), paragraphs of English\n"
           "                           text, a book spread whose lines curve toward the spine, or a note:\n"
           "                           four words near the top of the front, the rear blank\n"
           "  stamp=RRGGBB             the note carries a stamp of this colour, 1.5 by 1 inch, under its words\n"
           "  skew=DEG                 the sheet lies turned by DEG degrees clockwise (-45..45) on the\n"
           "                           feeder or the glass, the backing visible around it\n"
           "  turn=0|90|180|270        the sheet's content is turned clockwise\n"
           "  docs=W:L:X:Y[:DEG]/...   documents on the glass instead of one sheet: size, centre\n"
           "                           (1/300 inch) and turn of each, of the page kind above\n"
           "  duplex_mode=0..7         duplex transfer mode reported (default 0 raw, 6 JPEG)\n"
           "  demux=N                  de-multiplex value in lines (default 1)\n"
           "  calibration=none|full    calibration information: not needed, or a full pass\n"
           "  device_calibration_passes=N  passes of the device's own calibration (default 1)\n"
           "  page_end=eop|eod|eos     report that ends a front page (default eop: end of page)\n"
           "  eof_lines=N              raw front sides end a file after N lines, then go on (default 0: never);\n"
           "                           in duplex modes 1-5 and 7 too, in 1-3 both sides' documents end there\n"
           "  rear_eof_lines=N         the same for raw rear sides in duplex modes 4, 5 and 7\n"
           "  button=N                 button N is pressed at power-on\n"
           "  panel=0..3               the panel's answer to the multi-feed question\n"
           "  ctrlid=N                 accept only this control ID (default: learn it per session)\n"
           "  trace=FILE               write this device's protocol trace to FILE\n"
           "  faults:\n"
           "  cover_open=1             the feeder cover is open\n"
           "  jam=N                    paper jam at sheet N\n"
           "  multifeed=N              multi-feed at sheet N\n"
           "  multifeed_report=chunk|end|release  reported on the first read, at the page end (default end)\n"
           "                           or by the release of the sheet's page cycle\n"
           "  lamp_warming=N           the lamp reports warming up for N checks\n"
           "  lamp_off=N               then the lamp reports off for N checks (a lamp-on send ends it)\n"
           "  skew_report=N            the device reports sheet N as fed skewed (on its first read, not at its end;\n"
           "                           by its release when that read held the whole side)\n"
           "  busy=N                   N job reserves are answered busy\n"
           "  disconnect_after=N       the device vanishes after N transfers\n"
           "  delay_ms=N               every transfer is answered N ms late\n"
           "  send_fail=TYPE[@N]       SENDs of data type TYPE (hex) fail, or only the Nth of the run\n"
           "  jpeg_damage=N            the device JPEG of sheet N's front side is damaged half-way\n" +
           featureKeysHelp() + processingSheetKeysHelp();
}

}  // namespace emu::zod
