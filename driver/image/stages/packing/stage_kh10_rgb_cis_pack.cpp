// Contact-sensor reordering, KH10RgbCisPack. A raw line holds one plane per
// byte of a pixel; in a plane the sensor's four sections interleave pixel by
// pixel. The map built at Init takes the sections in their physical order,
// drops their unused edge pixels and gathers the planes into whole pixels.
#include <algorithm>
#include <cstring>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/stages/packing/shuffle_plan.h"
#include "image/chain/stage_access.h"
#include "image/chain/stage_allocation.h"
#include "image/vector/vector_kernels.h"

namespace {

constexpr DWORD kSections = 4;

// Output pixels [dwOut, dwOut + dwPixels) from pixels [dwFrom, ...) of each
// plane of the section-ordered line.
struct SectionRun {
    DWORD dwOut;
    DWORD dwFrom;
    DWORD dwPixels;
};

// Runs shorter than this on average are left to the plan.
constexpr uint64_t kShortestMeanRun = 16;

struct Kh10CisState : CImageProcess_StagePrivate {
    std::unique_ptr<DWORD[]> pMap;  // source byte of every output byte
    uint64_t qwEntries = 0;
    // The vector form first turns each plane into its four sections, one
    // after the other (pixel x of section s at s * dwPixelsPerSection + x),
    // so that the bytes of an output run lie close together; the plan maps
    // the output from that line.
    ShufflePlan plan;
    std::unique_ptr<BYTE[]> pSections;
    // Where the output takes one or three planes' pixels in runs of rising
    // positions of that line, the runs stand in for the plan: each run is
    // a copy, or an interleave of three planes.
    std::unique_ptr<SectionRun[]> pRuns;
    uint64_t qwRuns = 0;
};

struct SectionSpan {
    DWORD dwStart;
    DWORD dwCount;
};

SectionSpan SpanOf(const CImageProcess_Parameter_KH10RgbCisPack& p, DWORD section) {
    if (p.blNotCutUnUsedPixels != 0) {
        return {0, p.dwPixelsPerSection};
    }
    const BYTE cut[kSections][2] = {{p.bCutSection0Left, p.bCutSection0Right},
                                    {p.bCutSection1Left, p.bCutSection1Right},
                                    {p.bCutSection2Left, p.bCutSection2Right},
                                    {p.bCutSection3Left, p.bCutSection3Right}};
    return {cut[section][0], p.dwPixelsPerSection - cut[section][0] - cut[section][1]};
}

DWORD SectionAt(const CImageProcess_Parameter_KH10RgbCisPack& p, DWORD position) {
    return p.blNotReorderSection != 0 ? position : p.bSectionOrder[position];
}

bool ParametersUsable(const CImageProcess_Parameter_KH10RgbCisPack& p) {
    if (p.dwPixelsPerSection == 0 || p.dwBytesPerPixel == 0) {
        return false;
    }
    for (DWORD i = 0; i < kSections; ++i) {
        if (p.blNotReorderSection == 0 && p.bSectionOrder[i] >= kSections) {
            return false;
        }
    }
    if (p.blNotCutUnUsedPixels == 0) {
        const DWORD sums[kSections] = {DWORD(p.bCutSection0Left) + p.bCutSection0Right,
                                       DWORD(p.bCutSection1Left) + p.bCutSection1Right,
                                       DWORD(p.bCutSection2Left) + p.bCutSection2Right,
                                       DWORD(p.bCutSection3Left) + p.bCutSection3Right};
        for (DWORD sum : sums) {
            if (sum > p.dwPixelsPerSection) {
                return false;
            }
        }
    }
    return true;
}

uint64_t CountEntries(const CImageProcess_Parameter_KH10RgbCisPack& p) {
    uint64_t pixels = 0;
    for (DWORD i = 0; i < kSections; ++i) {
        pixels += SpanOf(p, SectionAt(p, i)).dwCount;
    }
    return pixels * p.dwBytesPerPixel;
}

void BuildMap(const CImageProcess_Parameter_KH10RgbCisPack& p, Kh10CisState* s) {
    const uint64_t bpp = p.dwBytesPerPixel;
    const uint64_t plane = uint64_t(kSections) * p.dwPixelsPerSection;
    const uint64_t pixels = s->qwEntries / bpp;
    uint64_t q = 0;
    for (DWORD i = 0; i < kSections; ++i) {
        const DWORD section = SectionAt(p, i);
        const SectionSpan span = SpanOf(p, section);
        for (uint64_t x = span.dwStart; x < uint64_t(span.dwStart) + span.dwCount; ++x, ++q) {
            const uint64_t target = p.blReverse != 0 ? pixels - 1 - q : q;
            for (uint64_t b = 0; b < bpp; ++b) {
                s->pMap[target * bpp + b] = static_cast<DWORD>(section + kSections * x + b * plane);
            }
        }
    }
}

// True when every output pixel of map[0, count) takes its bytes from one
// position of the planes in order, a pixel that follows its predecessor's
// position continuing the run.
bool PixelsFromPlanes(const DWORD* map, uint64_t count, uint64_t bpp, uint64_t plane) {
    for (uint64_t j = 0; j < count; ++j) {
        if (map[j] != map[j - j % bpp] + j % bpp * plane || map[j - j % bpp] >= plane) {
            return false;
        }
    }
    return true;
}

// The runs of a section-ordered map of one- or three-byte pixels; false
// (and no runs) when the map is not of that form, the runs are short or
// memory is short.
bool PlanRuns(const DWORD* map, uint64_t count, uint64_t bpp, uint64_t plane, Kh10CisState* s) {
    if ((bpp != 1 && bpp != 3) || count == 0 || !PixelsFromPlanes(map, count, bpp, plane)) {
        return false;
    }
    const uint64_t pixels = count / bpp;
    uint64_t runs = 1;
    for (uint64_t q = 1; q < pixels; ++q) {
        runs += map[q * bpp] != map[(q - 1) * bpp] + 1 ? 1 : 0;
    }
    if (runs * kShortestMeanRun > pixels) {
        return false;
    }
    s->pRuns = AllocateStageArray<SectionRun>(runs);
    if (s->pRuns == nullptr) {
        return false;
    }
    uint64_t r = 0;
    for (uint64_t q = 0; q < pixels; ++q) {
        if (q == 0 || map[q * bpp] != map[(q - 1) * bpp] + 1) {
            s->pRuns[r++] = {static_cast<DWORD>(q), map[q * bpp], 0};
        }
        ++s->pRuns[r - 1].dwPixels;
    }
    s->qwRuns = runs;
    return true;
}

// The output of the runs from the section-ordered line.
void CopyRuns(const Kh10CisState& s, uint64_t bpp, uint64_t plane, BYTE* __restrict out) {
    const BYTE* __restrict sections = s.pSections.get();
    for (uint64_t r = 0; r < s.qwRuns; ++r) {
        const SectionRun& run = s.pRuns[r];
        const BYTE* from = sections + run.dwFrom;
        BYTE* to = out + bpp * run.dwOut;
        if (bpp == 1) {
            std::memcpy(to, from, run.dwPixels);
            continue;
        }
        for (uint64_t x = VectorInterleavePlanes(from, from + plane, from + 2 * plane, to, run.dwPixels);
             x < run.dwPixels; ++x) {
            to[3 * x] = from[x];
            to[3 * x + 1] = from[plane + x];
            to[3 * x + 2] = from[2 * plane + x];
        }
    }
}

// The vector form's plan over the section-ordered line; without it (memory
// short, or nothing mapped) the portable loop does every line.
void PlanSections(const CImageProcess_Parameter_KH10RgbCisPack& p, Kh10CisState* s) {
    const uint64_t plane = uint64_t(kSections) * p.dwPixelsPerSection;
    const uint64_t rawBytes = plane * p.dwBytesPerPixel;
    const uint64_t first = uint64_t(p.dwLeft) * p.dwBytesPerPixel;
    if (first >= s->qwEntries) {
        return;
    }
    const uint64_t mapped = std::min<uint64_t>(uint64_t(p.dwPixels) * p.dwBytesPerPixel, s->qwEntries - first);
    std::unique_ptr<DWORD[]> map = AllocateStageArray<DWORD>(mapped);
    s->pSections = AllocateStageArray<BYTE>(rawBytes);
    if (map == nullptr || s->pSections == nullptr) {
        return;
    }
    for (uint64_t j = 0; j < mapped; ++j) {
        const uint64_t e = s->pMap[first + j];
        const uint64_t inPlane = e % plane;
        map[j] = static_cast<DWORD>(e - inPlane + inPlane % kSections * p.dwPixelsPerSection + inPlane / kSections);
    }
    if (!PlanRuns(map.get(), mapped, p.dwBytesPerPixel, plane, s)) {
        s->plan.Build(map.get(), mapped, rawBytes);
    }
}

// A raw line in section order, plane by plane.
void OrderSections(const BYTE* raw, uint64_t planes, uint64_t pixelsPerSection, BYTE* out) {
    const uint64_t plane = kSections * pixelsPerSection;
    for (uint64_t b = 0; b < planes; ++b, raw += plane, out += plane) {
        for (uint64_t x = VectorSplitFourWays(raw, out, pixelsPerSection); x < pixelsPerSection; ++x) {
            for (uint64_t section = 0; section < kSections; ++section) {
                out[section * pixelsPerSection + x] = raw[kSections * x + section];
            }
        }
    }
}

}  // namespace

void CImageProcess::InitKH10RgbCisPack(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_KH10RgbCisPack>(stage);
    if (!ParametersUsable(p)) {
        stage->lError = kStageErrorParameter;
        return;
    }
    Kh10CisState* s = InstallStageState(stage, NewStageState<Kh10CisState>());
    if (s == nullptr) {
        return;
    }
    s->qwEntries = CountEntries(p);
    s->pMap = AllocateStageArray<DWORD>(s->qwEntries);
    if (s->pMap == nullptr) {
        stage->lError = kStageErrorMemory;
        return;
    }
    BuildMap(p, s);
    PlanSections(p, s);
}

void CImageProcess::DoKH10RgbCisPack(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_KH10RgbCisPack>(stage);
    const Kh10CisState& s = *StageState<Kh10CisState>(stage);
    const uint64_t rawBytes = uint64_t(kSections) * p.dwPixelsPerSection * p.dwBytesPerPixel;
    const uint64_t outBytes = uint64_t(p.dwPixels) * p.dwBytesPerPixel;
    const uint64_t first = uint64_t(p.dwLeft) * p.dwBytesPerPixel;
    const uint64_t lines = stage->dwInputLength / rawBytes;
    if (!PrepareStageOutput(stage, lines * outBytes)) {
        return;
    }
    // Positions past the map are filled with 0xFF.
    const uint64_t mapped = first < s.qwEntries ? std::min(outBytes, s.qwEntries - first) : 0;
    const DWORD* __restrict map = s.pMap.get() + (mapped != 0 ? first : 0);
    for (uint64_t l = 0; l < lines; ++l) {
        const BYTE* __restrict raw = stage->pInput + l * rawBytes;
        BYTE* __restrict out = stage->pOutput + l * outBytes;
        uint64_t j = 0;
        if (ImageVectorKernelsEnabled() && s.qwRuns != 0) {
            OrderSections(raw, p.dwBytesPerPixel, p.dwPixelsPerSection, s.pSections.get());
            CopyRuns(s, p.dwBytesPerPixel, uint64_t(kSections) * p.dwPixelsPerSection, out);
            j = mapped;
        } else if (ImageVectorKernelsEnabled() && s.plan.Groups() != 0) {
            OrderSections(raw, p.dwBytesPerPixel, p.dwPixelsPerSection, s.pSections.get());
            j = VectorRunShufflePlan(s.plan, s.pSections.get(), out);
        }
        for (; j < mapped; ++j) {
            out[j] = raw[map[j]];
        }
        std::memset(out + mapped, 0xFF, outBytes - mapped);
    }
}
