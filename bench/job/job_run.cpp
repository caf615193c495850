/*
 * Runs a scan job through the driver and gathers its figures. `RunDriverJob` opens the device and
 * then calls `ScanPage` until it returns false, which happens quietly on an empty feeder or with
 * `error` set on a failure. The driver hands data and status codes to `Callback`, which finds the
 * page in progress and the consumer through two file-wide pointers, so one job can run at a time.
 * `Callback` and the waiting `ScanPage` share a `PageState` under its mutex.
 */
#include "job_run.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mutex>

#include "ks_build_settings.h"
#include "ksapi_job.h"
#include "interface/driver_state.h"
#include "log/driver_log.h"
#include "registry/scanner_item.h"

namespace {

// What the image callback has seen of the page in progress.
struct PageState {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool failed = false;
    uint64_t bytes = 0;
};

// Points at a local of `ScanPage`, so it is set only while that page is being scanned; while it is
// null, `Callback` returns 1 and touches nothing.
PageState* g_page = nullptr;
PageConsumer* g_consumer = nullptr;

// An end flag or an error ends the page; messages ride along.
bool EndsPage(int64_t code, bool* failed)
{
    // These three codes neither end nor fail the page. Of the rest, -2022 ends it well and any
    // other code ends it as failed.
    if (code == -3101 || code == -2033 || code == -2039)
        return false;
    if (code != -2022)
        *failed = true;
    return true;
}

long Callback(DWORD, void*, void* ptr, DWORD size, long, long, void* list)
{
    PageState* page = g_page;
    if (page == nullptr)
        return 1;
    std::lock_guard<std::mutex> lock(page->mutex);
    // A null data pointer ends the page by itself, even with no code in the status list.
    bool end = ptr == nullptr;
    // A size of 0xFFFFFFFF is not a byte count: the block is skipped, but its status list is still
    // read.
    if (ptr != nullptr && size != 0xFFFFFFFFu) {
        page->bytes += size;
        if (g_consumer != nullptr)
            g_consumer->Bytes(static_cast<const uint8_t*>(ptr), size);
    }
    const auto* l = static_cast<const STATUSLIST_VER200*>(list);
    for (int64_t code : l->Status) {
        if (code == 0)
            break;
        // `EndsPage` stands left of the `||` so that it runs for every code; the other way round,
        // an error after an end flag would go unnoticed.
        end = EndsPage(code, &page->failed) || end;
    }
    if (end) {
        page->done = true;
        page->ended.notify_all();
    }
    return 0;
}

// One page: false when KSStartScan refused (the feeder is empty) or the
// page did not end well within a minute.
bool ScanPage(DWORD* handle, JobFigures* f)
{
    PageState page;
    // Set before KSStartScan so that a callback arriving before that call returns already finds
    // the page.
    g_page = &page;
    const long start = KSStartScan(KS_APPLICATION_ID, handle, &Callback, 1 << 20);
    if (start != 0) {
        g_page = nullptr;
        // -2015 is the normal end of the job: `error` stays empty and only the false result stops
        // the loop.
        if (start != -2015)
            f->error = "KSStartScan " + std::to_string(start);
        return false;
    }
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(page.mutex);
        // The predicate also covers a page that ended before the wait began.
        ended = page.ended.wait_for(lock, std::chrono::seconds(60), [&] { return page.done; });
    }
    // Called after a timeout or a failed page too, and `g_page` is cleared only afterwards, so
    // callbacks during the stop still have a live page.
    const long stop = KSStopScan(KS_APPLICATION_ID, handle, 0);
    g_page = nullptr;
    if (!ended || page.failed || stop != 0) {
        f->error = "page " + std::to_string(f->pages) + (ended ? " failed, stop " + std::to_string(stop) : " hung");
        return false;
    }
    if (f->pages == 0) {
        const CScannerManagerScannerItem* item = FindDeviceRecord(handle);
        f->plan = item != nullptr ? item->Job.dwThreadPlan : 0;
    }
    if (g_consumer != nullptr) {
        const std::string error = g_consumer->PageDone();
        if (!error.empty()) {
            f->error = "page " + std::to_string(f->pages) + ": " + error;
            return false;
        }
    }
    // Counted only once the consumer has accepted the page, so the number in an error text is
    // zero-based: a failure on the third image reads "page 2".
    ++f->pages;
    f->bytes += page.bytes;
    return true;
}

bool Open(const SCANPARAMETER_VER200& params, DWORD* handle, JobFigures* f)
{
    if (KSInitializeDriver(KS_APPLICATION_ID) != 0) {
        f->error = "KSInitializeDriver";
        return false;
    }
    if (KSInitializeDevice(KS_APPLICATION_ID, nullptr, handle) != 0) {
        f->error = "KSInitializeDevice";
        return false;
    }
    SCANPARAMETER_VER200 p = params;
    if (KSSetParameter(KS_APPLICATION_ID, handle, &p) != 0) {
        f->error = "KSSetParameter";
        return false;
    }
    return true;
}

}  // namespace

SCANPARAMETER_VER200 A4DuplexColour()
{
    SCANPARAMETER_VER200 p;
    std::memset(&p, 0, sizeof(p));
    p.Version = 200;
    p.Size = sizeof(p);
    p.BaseRes = 300;
    p.Width = 2480;
    p.Length = 3508;
    p.XRes = p.YRes = 300;
    p.PixelNum = 2480;
    p.LineNum = 3508;
    p.BitsPerPixel = 24;
    // 7440 bytes per line without padding, so a page of 3508 lines holds 26,099,520 bytes.
    p.BytesPerLine = 2480 * 3;
    p.ScanMode = 4;
    p.ScanMethod = 4;
    return p;
}

JobFigures RunDriverJob(const SCANPARAMETER_VER200& params, const std::function<void()>& atJobStart,
                        PageConsumer* consumer)
{
    JobFigures f;
    g_consumer = consumer;
    DWORD handle = 0;
    if (Open(params, &handle, &f)) {
        // Another program's log configuration in the driver's fixed folder
        // turns logging on for this process too; the figures show it.
        f.logLevel = GetDebugLevel();
        atJobStart();
        ResetPeakRss();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = ProcessCpuSeconds();
        if (KSStartJob(KS_APPLICATION_ID, &handle) != 0)
            f.error = "KSStartJob";
        while (f.error.empty() && ScanPage(&handle, &f)) {
        }
        // Called even when KSStartJob failed, but an earlier error is kept, since it is the one
        // that explains the failure.
        if (KSStopJob(KS_APPLICATION_ID, &handle) != 0 && f.error.empty())
            f.error = "KSStopJob";
        f.cpuSeconds = ProcessCpuSeconds() - c0;
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        f.peakRssKiB = PeakRssKiB();
    }
    KSTerminateDriver(KS_APPLICATION_ID);
    g_consumer = nullptr;
    return f;
}
