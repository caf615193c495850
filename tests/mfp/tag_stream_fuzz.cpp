// Tag streams as a device might send them: parsing and every load must stay
// inside the stream, whatever the bytes say.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/ksmfp_error.h"
#include "streams/ksmfp_tag_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        KSMFP_TagStream s(data, size);
        for (std::uint32_t n = 0; n < s.getTagNumber(); ++n) {
            std::uint64_t v = 0;
            std::uint64_t list[32];
            char text[64];
            try { s.LoadQWORD_Max(&v, n); } catch (const KSMFP_Error&) {}
            try { s.LoadQWORDs(list, n, 32); } catch (const KSMFP_Error&) {}
            try { s.Loadnchars(text, n, sizeof text); } catch (const KSMFP_Error&) {}
            try { s.Loadchars(text, n, sizeof text); } catch (const KSMFP_Error&) {}
            try { s.SaveQWORD(&v, n, 0); } catch (const KSMFP_Error&) {}
            try { s.Savenchars("fuzz", n, 4); } catch (const KSMFP_Error&) {}
        }
        std::vector<std::uint8_t> copy(s.getTagStreamSize());
        s.getTagStream(copy.data());
    } catch (const KSMFP_Error&) {
    }
    return 0;
}
