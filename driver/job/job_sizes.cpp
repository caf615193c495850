/*
 * Turns a job's device and application requests into byte counts for the cache, lines, pages, read
 * chunks, JPEG strips and pipes. ComputeJobSizes fills one KsJobSizes step by step, and the order
 * matters: ChunkSize needs the line bytes and the model's transfer size, and PipeSizes needs the
 * page bytes, the raised transfer size and the batch threshold. MemoryCachePageLimit reads the
 * finished sizes, while the two application block functions work from their arguments alone.
 * Nothing is kept between calls.
 */
#include "job/job_sizes.h"

#include <algorithm>
#include <cstdint>

#include "job/gcd_lcm.h"
#include "ks_status.h"
#include "log/driver_log.h"

namespace {

constexpr uint64_t kDefaultHardLimit = 0x8000000;
constexpr uint64_t kOneMiB = 0x100000;
constexpr uint32_t kBatchScanCachePage = 4;
constexpr int64_t kUnknownLengthPage = 4194304;

// Products of device and caller values saturate instead of wrapping; a
// saturated page is far above the page limit and is refused.
int64_t Times(int64_t a, int64_t b)
{
    // The product of two 64-bit values always fits in 128 bits, so the comparison sees the true
    // size.
    const __int128 p = static_cast<__int128>(a) * b;
    return p > INT64_MAX ? INT64_MAX : static_cast<int64_t>(p);
}

uint32_t TopByte(uint32_t scanMode)
{
    return scanMode >> 24;
}

void PipeLimits(const KsJobSizeInput& in, KsJobSizes* out)
{
    const SCANPARAMETER_UNION& a = in.application;
    out->dwPipeMemoryUsageDivider = in.duplex ? 4 : 2;
    // A cache size counts only in mode 0 and up to 512 MiB. Duplex halves it, so 0x10000000
    // becomes 0x8000000.
    if (a.CacheMode == 0 && a.CacheSize >= 1 && a.CacheSize <= 0x20000000)
        out->qwPipeDiskModeHardLimit = in.duplex ? a.CacheSize / 2 : a.CacheSize;
    else
        out->qwPipeDiskModeHardLimit = kDefaultHardLimit;
    out->dwBatchScanPageRange[0] = 2;
    out->dwBatchScanPageRange[1] = kBatchScanCachePage;
    const uint64_t hard = out->qwPipeDiskModeHardLimit;
    // The threshold stays 1 MiB below the limit, 127 MiB for the default of 128 MiB. The test
    // keeps the unsigned subtraction from wrapping for small limits.
    out->qwBatchScanDisableThreshold = hard > kOneMiB ? hard - kOneMiB : hard;
    DbgPrintf(1, " BatchScan - PipeMemoryUsageDivider = %u", out->dwPipeMemoryUsageDivider);
    DbgPrintf(1, " BatchScan - PipeDiskModeHardLimit = %llu", static_cast<unsigned long long>(hard));
    DbgPrintf(1, " BatchScan - BatchScanPageRange = %u ~ %u ", out->dwBatchScanPageRange[0],
              out->dwBatchScanPageRange[1]);
    DbgPrintf(1, " BatchScan - BatchScanDisableThreshold = %llu",
              static_cast<unsigned long long>(out->qwBatchScanDisableThreshold));
}

void PageBytes(const KsJobSizeInput& in, KsJobSizes* out)
{
    const SCANPARAMETER_UNION& d = in.device;
    const SCANPARAMETER_UNION& a = in.application;
    const uint32_t format = TopByte(d.ScanMode);
    int64_t p = 0;
    // Formats 8 and 10 take one more whole byte per pixel, so 24 bits count as 4 bytes. The others
    // multiply before dividing, which keeps 1-bit pixels from rounding to nothing.
    if (format == 8 || format == 10)
        p = int64_t(d.PixelNum) * (d.BitsPerPixel / 8 + 1);
    else
        p = int64_t(d.PixelNum) * d.BitsPerPixel / 8;
    // Neither case can rely on LineNum. Unknown length takes a fixed size and wins over
    // continuous, which reckons with 14 times YRes lines, 4200 at 300.
    if (in.lengthUnknown)
        out->llPageBytes = kUnknownLengthPage;
    else if (in.continuous)
        out->llPageBytes = Times(p * 14, d.YRes);
    else
        out->llPageBytes = Times(p, d.LineNum);
    if (in.lengthUnknown || in.continuous)
        out->llApplicationPageBytes = out->llPageBytes;
    else
        out->llApplicationPageBytes = Times(int64_t(a.PixelNum) * a.BitsPerPixel / 8, a.LineNum);
}

// The chunk is a whole multiple of the transfer unit (and of the
// de-multiplex block pair) that fits the transfer size when it can.
long ChunkSize(const KsJobSizeInput& in, KsJobSizes* out)
{
    const uint32_t l = out->dwLineBytes;
    const uint32_t format = TopByte(in.device.ScanMode);
    if (format == 1 || format == 2)
        out->dwTransferUnit = l * GetLCM(in.lineBoundary, 2);
    else if (in.deviceJpeg)
        out->dwTransferUnit = in.jpegBoundary;
    else
        out->dwTransferUnit = in.lineBoundary * l;
    const uint32_t pairBlock = 2 * in.demultiplexBlock;
    uint32_t t = out->dwTransferSize;
    if (in.duplexModeThree) {
        // Whole block pairs and whole lines, as many as the transfer size
        // holds: one block pair a read would make a page hundreds of reads.
        const uint32_t c = GetLCM(pairBlock, l);
        // A zero here would be the divisor of the next statement.
        if (c == 0)
            return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
        // With t = 65536 and c = 20000 the chunk is 60000. When not even one c fits, the chunk is
        // c and the transfer size is raised below.
        out->dwChunkSize = t > c ? c * (t / c) : c;
    } else {
        // The unit must hold whole block pairs and still end on a line boundary.
        if (in.demultiplex)
            out->dwTransferUnit = GetLCM(2 * GetLCM(out->dwTransferUnit, in.demultiplexBlock), l);
        const uint32_t u = out->dwTransferUnit;
        if (u == 0)
            return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
        out->dwChunkSize = t >= u ? u * (t / u) : u;
    }
    if (out->dwChunkSize == 0)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    if (in.demultiplex && pairBlock > t)
        t = pairBlock;
    // From here on the transfer size is never smaller than the chunk.
    if (t < out->dwChunkSize)
        t = out->dwChunkSize;
    out->dwTransferSize = t;
    return 0;
}

void PipeSizes(const KsJobSizeInput& in, KsJobSizes* out)
{
    const int64_t a = out->llApplicationPageBytes;
    const int64_t b = out->llPageBytes;
    const int64_t t = out->dwTransferSize;
    int64_t r = 0, dmin = 0;
    // Continuous jobs can get here with a page above the limit, because ComputeJobSizes refuses
    // only the others.
    if (b > KS_APPLICATION_PAGE_LIMIT || a > KS_APPLICATION_PAGE_LIMIT) {
        dmin = r = KS_APPLICATION_PAGE_LIMIT;
    } else {
        r = a + a / 2;
        // For b = 1000000 and t = 65536 this is 1000000 + 28 * (15 + 12) + 254 = 1001010.
        dmin = b + 28 * (b / t + 12) + 254;
    }
    int64_t dmax = 0;
    if ((in.device.CtrlMode & 1) != 0 || in.lengthUnknown) {
        dmax = std::max(r, dmin);
    } else {
        dmax = dmin * kBatchScanCachePage;
        DbgPrintf(1, " BatchScan - BatchScanCachePage = %u", kBatchScanCachePage);
        if (in.demultiplex) {
            dmin *= 2;
            dmax *= 2;
        }
        const int64_t threshold = static_cast<int64_t>(out->qwBatchScanDisableThreshold);
        // The threshold caps the maximum, but never below one minimum. With the default threshold
        // of 133169152, a minimum of 40000000 gives 133169152 instead of 160000000.
        if (dmax > threshold)
            dmax = std::max(dmin, threshold);
    }
    out->llRearRead = r;
    out->llDeviceMin = dmin;
    out->llDeviceMax = dmax;
    out->llStageMin = 12 * t + 336;
    out->llStageMax = 20 * t + 560;
}

}  // namespace

uint32_t MemoryCachePageLimit(const KsJobSizeInput& in, const KsJobSizes& sizes)
{
    if (!in.deviceJpeg || in.continuous || in.lengthUnknown || (in.device.CtrlMode & 1) != 0)
        return 0;
    if (sizes.llDeviceMin <= 0)
        return 0;
    // Rounds down: 133169152 / 40000000 gives 3 pages.
    return uint32_t(std::max<int64_t>(1, sizes.llDeviceMax / sizes.llDeviceMin));
}

long ComputeJobSizes(const KsJobSizeInput& in, KsJobSizes* out)
{
    *out = KsJobSizes{};
    PipeLimits(in, out);
    out->dwLineBytes = uint32_t(uint64_t(in.device.BitsPerPixel) * in.device.PixelNum / 8);
    // These values are divisors further on, so zeros are refused before any size is worked out.
    if (out->dwLineBytes == 0 || in.transferSize == 0 || (in.demultiplex && in.demultiplexBlock == 0)) {
        DbgPrintf(1, "Get error code=%d", -VAZU_PARAMETER_CHECK_ERROR);
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    }
    PageBytes(in, out);
    out->dwTransferSize = in.transferSize;
    const long chunk = ChunkSize(in, out);
    if (chunk != 0)
        return chunk;
    const uint64_t s = 16ULL * out->dwLineBytes;
    // The strip is a whole number of 16-line bands and larger than the transfer size. With 1000
    // bytes a line and a transfer of 65536, s is 16000 and the strip 80000.
    const uint64_t strip = out->dwTransferSize >= s ? s * (out->dwTransferSize / s + 1) : s;
    out->dwJpegStripSize = strip > 0xFFFFFFFFULL ? 0xFFFFFFFFU : uint32_t(strip);
    DbgPrintf(1, "Jpeg decode buffer size=%u", out->dwJpegStripSize);
    if (!in.continuous && out->llApplicationPageBytes > KS_APPLICATION_PAGE_LIMIT)
        return KS_NEG(VAZU_ALLOCATE_MEMORY_FAILED);
    PipeSizes(in, out);
    return 0;
}

uint64_t DefaultApplicationBlock(uint64_t applicationPage, uint32_t lineBytes, bool* adjusted)
{
    *adjusted = false;
    if (applicationPage < KS_APPLICATION_BUFFER_LIMIT)
        return applicationPage;
    DbgPrintf(1, "AP buffer size more than 50MB , need decrease.");
    // Cuts the limit down to whole lines: 5100 bytes a line gives 10280 lines, or 52428000 bytes.
    const uint64_t size = lineBytes == 0 ? KS_APPLICATION_BUFFER_LIMIT
                                         : (KS_APPLICATION_BUFFER_LIMIT / lineBytes) * lineBytes;
    DbgPrintf(1, "Reallocate AP buffer size=%lld", static_cast<long long>(size));
    *adjusted = true;
    return size;
}

uint32_t FallbackApplicationBlock(const SCANPARAMETER_UNION& a, uint32_t chunk, bool jpegAlign16)
{
    const uint32_t format = a.ScanMode >> 24;
    if (format >= 1 && format <= 7)
        return chunk;
    if (a.BytesPerLine == 0)
        return chunk;
    // A chunk of 65536 with 2550 bytes a line holds 25 lines, or 16 when aligned. If no line is
    // left, one is used so that the block is never empty.
    uint32_t lines = chunk / a.BytesPerLine;
    if (jpegAlign16)
        lines -= lines % 16;
    if (lines == 0)
        lines = 1;
    return lines * a.BytesPerLine;
}
