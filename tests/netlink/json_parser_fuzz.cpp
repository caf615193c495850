// Any text through the JSON reader, then lookups by paths taken from the
// same input: nothing may crash, overflow or read outside the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "json/json_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first line, if any, is a lookup path; the rest is the text.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\n');
    const std::string path = split == std::string::npos ? "a" : input.substr(0, split);
    const std::string text = split == std::string::npos ? input : input.substr(split + 1);
    mJSONParser parser;
    long position = 0;
    if (parser.Load(text.c_str(), &position)) {
        const char* value = nullptr;
        int type = 0;
        const char* paths[] = {path.c_str(), "a", "a.b", "a[0]", "a.b[1].c", "VendorName", "[0]"};
        for (const char* p : paths) {
            if (parser.GetKeyValue(p, &value, &type)) {
                volatile size_t n = std::string(value).size();
                (void)n;
            }
        }
    } else if (position < 0 || static_cast<size_t>(position) > text.size()) {
        __builtin_trap();
    }
    return 0;
}
