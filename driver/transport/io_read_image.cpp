// Reads the front and rear image buffers of one chunk and folds both
// outcomes into one status: end of page, end of data, end of scan and
// multi-feed are conditions of the page, everything else is a hard error.
#include <mutex>

#include "ks_status.h"
#include "log/driver_log.h"
#include "transport/io_object.h"

namespace {

// How the read of one side ended. Flags can combine: an end of page with multi-feed sets two of
// them, and hard joins them when soft multi-feed is off. With no flag set, the side was read in
// full.
struct SideOutcome {
    bool hard = false;
    bool endOfPage = false;
    bool endOfFile = false;
    bool endOfScan = false;
    bool multiFeed = false;
    int32_t code = 0;
    uint32_t size = 0;
};

}  // namespace

namespace {

// Limits the device's byte count to the requested size, so a caller never takes more bytes as
// valid than it asked for. With 1000 requested, a reported 400 stays 400 and a reported 1200
// becomes 1000.
uint32_t SizeFromSense(const IoObject& io, uint32_t requested, const char* side, const char* what)
{
    const uint32_t reported = io.GetSenseInformation().dwSenseInfo;
    if (reported <= requested)
        return reported;
    DbgPrintf(1, "IoObject::ReadImage() detect error : %s %s size=%d exceed transfer size, change to %d", side, what,
              static_cast<int>(reported), static_cast<int>(requested));
    return requested;
}

// Classifies a failed read of one side. `front` allows the end of scan,
// which only the front side may report.
SideOutcome ClassifyRead(const IoObject& io, uint32_t requested, bool front)
{
    SideOutcome out;
    const char* side = front ? "Front" : "Rear";
    out.code = io.GetStatusWord();
    out.size = requested;
    if (out.code == -VAZU_END_OF_PAGE) {
        out.endOfPage = true;
        out.size = SizeFromSense(io, requested, side, "EOP");
    } else if (out.code == KSAPI_END_OF_DATA) {
        out.endOfFile = true;
        out.size = SizeFromSense(io, requested, side, "EOF");
    } else if (out.code == KSAPI_END_OF_SCAN && front) {
        // An end of scan from the rear side fails this test and falls through to the hard error.
        out.endOfScan = true;
        out.size = SizeFromSense(io, requested, side, "S_EOS");
    } else if (out.code == KSAPI_EOP_WITH_MULTI_FEED) {
        out.endOfPage = true;
        out.multiFeed = true;
        out.size = SizeFromSense(io, requested, side, "EOP");
    } else if (out.code == -VAZU_MULTI_FEED) {
        // A multi-feed alone keeps the full requested size, as it does not end the page.
        out.multiFeed = true;
    } else {
        out.hard = true;
    }
    if (out.multiFeed && !io.IsSoftMultiFeed())
        out.hard = true;
    return out;
}

SideOutcome ReadSide(IoObject& io, uint8_t* buffer, uint32_t size, uint16_t dataType, bool front)
{
    SideOutcome out;
    out.size = size;
    // The status word and the sense describe the latest command, so the classification has to come
    // before any other read.
    if (!io.Read(buffer, size, dataType))
        out = ClassifyRead(io, size, front);
    return out;
}

}  // namespace

bool IoObject::ReadImage(void*, uint8_t* front, uint8_t* rear, uint32_t size, uint16_t dataType, uint32_t* sizeOut)
{
    std::lock_guard<std::recursive_mutex> guard(IoMutex());
    DbgPrintf(2, "=>IoObject::ReadImage()");
    DbgPrintf(2, "Front=%x Rear=%x type=%d Read size=%d", front != nullptr, rear != nullptr, dataType,
              static_cast<int>(size));
    uint32_t dummy = 0;
    uint32_t& outSize = sizeOut != nullptr ? *sizeOut : dummy;
    outSize = size;

    SideOutcome f, r;
    m_byFrontPageEnded = 0;
    if (front != nullptr)
        f = ReadSide(*this, front, size, dataType, true);
    if (rear != nullptr && f.endOfPage && !f.multiFeed) {
        // Kept apart: a failing rear read must not cost the front page.
        m_byFrontPageEnded = 1;
        // Saved before the rear read, which can replace m_Sense. The size stored with it is the
        // limited one, not the raw report.
        m_FrontPageEndSense = m_Sense;
        m_FrontPageEndSense.dwSenseInfo = f.size;
    }
    // Only a hard front error skips the rear; after an end of page, data or scan on the front the
    // rear is still read.
    if (rear != nullptr && !f.hard)
        r = ReadSide(*this, rear, size, dataType, false);
    else
        r.size = size;
    // With both sides present the front's size is the one reported, even if the rear ended at a
    // different one.
    outSize = front != nullptr ? f.size : r.size;

    bool ok = false;
    // The first match wins: hard error, end of data, end of scan, end of page, multi-feed. A front
    // end of page with a rear end of data therefore reports KSAPI_END_OF_DATA. A hard error leaves
    // the status word as the failing read set it, and the result is true only if no side reported
    // a condition.
    if (f.hard || r.hard) {
        outSize = 0;
        DbgPrintf(1, "IoObject::ReadImage() Error Code Front=%d, Rear=%d", f.code, r.code);
    } else if (f.endOfFile || r.endOfFile) {
        SetStatusWord(KSAPI_END_OF_DATA);
    } else if (f.endOfScan) {
        SetStatusWord(KSAPI_END_OF_SCAN);
    } else if (f.endOfPage || r.endOfPage) {
        if (front != nullptr && rear != nullptr) {
            if (f.endOfPage != r.endOfPage)
                DbgPrintf(1, "IoObject::ReadImage() detect error : Front EOP=%d RearEOP=%d, not both page have EOP",
                          f.endOfPage, r.endOfPage);
            else if (f.size != r.size)
                DbgPrintf(1,
                          "IoObject::ReadImage() detect error : Front EOP size=%d RearEOP size=%d, both page does "
                          "different EOP size",
                          static_cast<int>(f.size), static_cast<int>(r.size));
        }
        // A mismatch between the sides is only logged. The status is written again because the
        // rear read came last and may have ended differently from the front.
        SetStatusWord((f.multiFeed || r.multiFeed) ? KSAPI_EOP_WITH_MULTI_FEED : -VAZU_END_OF_PAGE);
    } else if (f.multiFeed || r.multiFeed) {
        SetStatusWord(-VAZU_MULTI_FEED);
    } else {
        ok = true;
    }
    DbgPrintf(2, "<=IoObject::ReadImage() ret=%d", ok ? 1 : 0);
    return ok;
}
