// A small caller of the driver's job and page calls, as a frontend's scan
// worker uses them: per page KSStartScan, wait for the page's end in the
// image callback, KSRequestImageInfo, KSStopScan.
#ifndef KS_TESTS_JOB_KS_JOB_CLIENT_H
#define KS_TESTS_JOB_KS_JOB_CLIENT_H

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "ks_build_settings.h"
#include "ksapi_interface.h"
#include "ksapi_job.h"

struct ClientPage {
    std::vector<uint8_t> bytes;
    std::vector<int64_t> statuses;  // every code of every status list, in order
    long startResult = 0;
    long stopResult = 0;
    bool ended = false;
    bool statusOnly = false;
    IMAGEINFORMATION_VER200 info{};
};

class KsJobClient {
public:
    explicit KsJobClient(DWORD handle) : m_handle(handle) {}

    // What the callback answers: 0 goes on; `cancelAfterBlocks` > 0 answers
    // 2 (cancel) at that block of the next page.
    int cancelAfterBlocks = 0;
    long blockSize = 65536;
    // A multi-feed rides with its page as a message, or it is an error that
    // ends the page, as the job's ExtParam0 reaction asked.
    bool multifeedIsMessage = true;
    // The same for a skew, by the job's ExtParam0 skew reaction.
    bool skewIsMessage = true;
    // The control KSStopScan ends each page with (1 cancels the job).
    long stopControl = 0;

    // One page: false when KSStartScan failed (its result is in the page).
    bool ScanPage(ClientPage* page, bool waitForEnd = true)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_page = page;
            m_blocks = 0;
        }
        page->startResult = KSStartScan(KS_APPLICATION_ID, &m_handle, &KsJobClient::Callback, blockSize);
        if (page->startResult != 0) {
            Detach();
            return false;
        }
        if (waitForEnd) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_ended.wait_for(lock, std::chrono::seconds(60), [&] { return page->ended; });
        }
        void* info = &page->info;
        KSRequestImageInfo(KS_APPLICATION_ID, &m_handle, &info);
        page->stopResult = KSStopScan(KS_APPLICATION_ID, &m_handle, stopControl);
        Detach();
        return true;
    }

    DWORD* handle() { return &m_handle; }

private:
    void Detach()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_page = nullptr;
    }

    static KsJobClient*& Current()
    {
        static KsJobClient* current = nullptr;
        return current;
    }

public:
    void Attach() { Current() = this; }

private:
    static long Callback(DWORD, void*, void* ptr, DWORD size, long, long, void* list)
    {
        KsJobClient* self = Current();
        std::lock_guard<std::mutex> lock(self->m_mutex);
        ClientPage* page = self->m_page;
        if (page == nullptr)
            return 1;
        if (ptr != nullptr && size != 0xFFFFFFFFu)
            page->bytes.insert(page->bytes.end(), static_cast<uint8_t*>(ptr), static_cast<uint8_t*>(ptr) + size);
        else
            page->statusOnly = true;
        const auto* l = static_cast<const STATUSLIST_VER200*>(list);
        // A status-only call ends the page; so does a call with no bytes
        // and a code, which can only be a status (messages ride with data).
        bool end = ptr == nullptr || (size == 0 && l->Status[0] != 0);
        for (int64_t code : l->Status) {
            if (code == 0)
                break;
            page->statuses.push_back(code);
            // An end flag or an error ends the page; messages ride along.
            if ((code != -3101 || !self->multifeedIsMessage) && (code != -2033 || !self->skewIsMessage) &&
                code != -2039)
                end = true;
        }
        ++self->m_blocks;
        long ret = 0;
        if (self->cancelAfterBlocks > 0 && self->m_blocks == self->cancelAfterBlocks) {
            ret = 2;
            end = true;
            self->cancelAfterBlocks = 0;
        }
        if (end) {
            page->ended = true;
            self->m_ended.notify_all();
        }
        return ret;
    }

    DWORD m_handle;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    ClientPage* m_page = nullptr;
    int m_blocks = 0;
};

// Whether a piece ended with an end of data only: the page goes on in the
// next KSStartScan, as a frontend restarts its transfer there.
inline bool EndOfDataOnly(const ClientPage& piece)
{
    bool eod = false, eop = false;
    for (int64_t c : piece.statuses) {
        eod = eod || c == -2038;
        eop = eop || c == -2022;
    }
    return piece.startResult == 0 && eod && !eop;
}

// One page gathered from its pieces: bytes and statuses in order, the last
// piece's results, the pieces' heights added up.
inline bool ScanWholePage(KsJobClient& client, ClientPage* page, int maxPieces = 8)
{
    bool started = false;
    for (int pieces = 0; pieces < maxPieces; ++pieces) {
        ClientPage piece;
        started = client.ScanPage(&piece);
        page->bytes.insert(page->bytes.end(), piece.bytes.begin(), piece.bytes.end());
        page->statuses.insert(page->statuses.end(), piece.statuses.begin(), piece.statuses.end());
        page->startResult = piece.startResult;
        page->stopResult = piece.stopResult;
        page->ended = piece.ended;
        const uint32_t height = page->info.Height + piece.info.Height;
        if (pieces == 0 || piece.info.Width != 0)
            page->info = piece.info;
        page->info.Height = height;
        if (!started || !EndOfDataOnly(piece))
            break;
    }
    return started;
}

#endif
