/*
 * Selects the JPEG codec by placing or deleting a symlink in the folder `GetCurrentPath` reports,
 * and throws the library's switch when libjpeg-turbo is not offered.
 */
#include "jpeg_codec_switch.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "libjpeg/libjpeg_binding.h"
#include "runtime/jpg_result.h"
#include "runtime/module_path.h"

namespace {

std::string LinkPath()
{
    char folder[4096];
    const uint32_t n = GetCurrentPath(sizeof folder, folder);
    return n == 0 ? std::string() : std::string(folder, n) + "libjpeg-turbo.so";
}

}  // namespace

bool OfferLibjpegTurbo(bool offer)
{
    const std::string link = LinkPath();
    if (link.empty())
        return false;
    // An old link goes first in both cases, because symlink fails on an existing name; finding
    // none is no failure.
    if (unlink(link.c_str()) != 0 && errno != ENOENT)
        return false;
    if (!offer) {
        jpgDoRunLibJPEG(1);
        return true;
    }
    return KS_BENCH_SYSTEM_LIBJPEG[0] != '\0' && symlink(KS_BENCH_SYSTEM_LIBJPEG, link.c_str()) == 0;
}

void RemoveLibjpegTurboLink()
{
    const std::string link = LinkPath();
    if (!link.empty())
        unlink(link.c_str());
}

bool LibjpegTurboInUse()
{
    return jpgPVIsLibJPEGLoaded() != 0 && jpgDoRunLibJPEG(0) != 0;
}
