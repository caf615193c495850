/*
 * Runs one scan batch against the backend and measures it. RunSaneJob opens the device, sets the
 * options by name and calls ReadPage until it returns false. The error text in the figures steers
 * the job: once it is set, no further option or page is tried, but an opened device is still
 * cancelled and closed.
 */
#include "sane_job.h"

#include <sane/sane.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "frontend/backend_entry.h"
#include "sanei/sane_strstatus.h"
#include "process_figures.h"

namespace {

constexpr SANE_Int kReadPiece = 32 * 1024;  // what scanimage asks for at a time

double Since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Sets one option by its name; an empty text when it took.
std::string SetOption(SANE_Handle h, const OptionSetting& o)
{
    // Starts at 1 because SANE keeps the option count in option 0; a null descriptor marks the end
    // of the list.
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane_kestova_ds_get_option_descriptor(h, i);
        if (d == nullptr)
            return "no option " + o.first;
        if (d->name == nullptr || o.first != d->name)
            continue;
        SANE_Status st = SANE_STATUS_INVAL;
        if (d->type == SANE_TYPE_STRING) {
            std::vector<char> text(o.second.begin(), o.second.end());
            // The buffer holds at least the option's declared size and always a closing NUL: with
            // size 32, "None" gets 32 bytes and a 40-character text gets 41.
            text.resize(size_t(d->size) > text.size() ? size_t(d->size) : text.size() + 1, '\0');
            st = sane_kestova_ds_control_option(h, i, SANE_ACTION_SET_VALUE, text.data(), nullptr);
        } else if (d->type == SANE_TYPE_BOOL) {
            SANE_Bool b = o.second == "yes" ? SANE_TRUE : SANE_FALSE;
            st = sane_kestova_ds_control_option(h, i, SANE_ACTION_SET_VALUE, &b, nullptr);
        } else {
            const double v = std::strtod(o.second.c_str(), nullptr);
            // SANE_FIX scales by 65536, so "210" becomes 13762560; an integer option takes the
            // number with its fraction cut off.
            SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(v) : SANE_Word(v);
            st = sane_kestova_ds_control_option(h, i, SANE_ACTION_SET_VALUE, &w, nullptr);
        }
        return st == SANE_STATUS_GOOD ? "" : o.first + ": " + sane_strstatus(st);
    }
}

// One page to its end; false at the end of the batch or on an error.
bool ReadPage(SANE_Handle h, std::vector<SANE_Byte>* piece, SaneJobFigures* f)
{
    const SANE_Status start = sane_kestova_ds_start(h);
    // An empty feeder is the normal end of the batch, so no error is set.
    if (start == SANE_STATUS_NO_DOCS)
        return false;
    if (start != SANE_STATUS_GOOD) {
        f->error = std::string("sane_start: ") + sane_strstatus(start);
        return false;
    }
    for (;;) {
        SANE_Int n = 0;
        const SANE_Status st = sane_kestova_ds_read(h, piece->data(), kReadPiece, &n);
        // n is zeroed before each call, so a read that fails without setting it adds nothing.
        f->bytes += uint64_t(n);
        if (st == SANE_STATUS_EOF)
            break;
        if (st != SANE_STATUS_GOOD) {
            f->error = "sane_read on image " + std::to_string(f->images) + ": " + sane_strstatus(st);
            return false;
        }
    }
    // Counts finished pages only, which makes the number in the read error above the zero-based
    // index of the page that failed.
    ++f->images;
    return true;
}

}  // namespace

SaneJobFigures RunSaneJob(const std::string& device, const std::vector<OptionSetting>& options, pid_t peer)
{
    SaneJobFigures f;
    ResetPeakRss();
    f.startRssKiB = RssKiB();
    SANE_Handle h = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    const SANE_Status open = sane_kestova_ds_open(device.c_str(), &h);
    f.openSeconds = Since(t0);
    if (open != SANE_STATUS_GOOD) {
        f.error = std::string("sane_open: ") + sane_strstatus(open);
        return f;
    }
    for (const OptionSetting& o : options)
        if (f.error.empty())
            f.error = SetOption(h, o);
    std::vector<SANE_Byte> piece(kReadPiece);
    const auto t1 = std::chrono::steady_clock::now();
    // CPU readings start after the options are set, so the open and the option calls are not
    // charged to the pages.
    const double c1 = ProcessCpuSeconds();
    const double p1 = peer > 0 ? ProcessCpuSeconds(peer) : 0;
    while (f.error.empty() && ReadPage(h, &piece, &f)) {
    }
    f.cpuSeconds = ProcessCpuSeconds() - c1;
    if (peer > 0)
        f.peerCpuSeconds = ProcessCpuSeconds(peer) - p1;
    // Taken before cancel and close, whose time is therefore left out; the peak memory, read after
    // them, does include them.
    f.seconds = Since(t1);
    sane_kestova_ds_cancel(h);
    sane_kestova_ds_close(h);
    f.peakRssKiB = PeakRssKiB();
    return f;
}
