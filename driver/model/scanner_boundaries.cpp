// Pixel and line boundaries a device imposes on a request, and the size of
// one device read.
#include <algorithm>

#include "model/scanner.h"
#include "registry/scanner_item.h"

namespace {

// Inquiry bytes holding the device boundaries.
enum : uint32_t {
    kPixelLineArt = 70,
    kPixelGrey8 = 71,
    kPixelColour = 72,
    kPixelHalftone = 73,
    kPixelDiffusion = 74,
    kPixelGrey4 = 75,
    kLineLineArt = 112,
    kLineGrey8 = 113,
    kLineColour = 114,
    kLineHalftone = 115,
    kLineDiffusion = 116,
    kLineGrey4 = 117,
    kLineGreyJpeg = 118,
    kLineColourJpeg = 119,
};

// Callers divide by the boundary, so a zero byte has to become 1, meaning no constraint.
int AtLeastOne(uint8_t value)
{
    return value == 0 ? 1 : value;
}

bool IsGreyLike(uint32_t mode)
{
    return mode == 2 || mode == 6 || mode == 7;
}

bool IsFeederMethod(uint16_t method)
{
    return method == 1 || method == 4 || method == 5;
}

}  // namespace

// Looks up the device's pixel boundary in the inquiry data. It expects a bare mode: one with
// transfer bits in the high byte matches no case and gets 16, so the transforms mask the mode
// first.
int CScanner::PixelBoundaryForMode(uint32_t scanMode, uint8_t bitsPerPixel) const
{
    uint32_t offset = 0;
    switch (scanMode) {
    case 0:
    case 3:
        offset = kPixelLineArt;
        break;
    case 1:
        offset = kPixelHalftone;
        break;
    case 2:
    case 6:
    case 7:
        // Only a depth of 4 has its own byte; every other grey depth uses the 8-bit one.
        offset = bitsPerPixel == 4 ? kPixelGrey4 : kPixelGrey8;
        break;
    case 4:
        offset = kPixelColour;
        break;
    case 5:
        offset = kPixelDiffusion;
        break;
    default:
        return 16;
    }
    return AtLeastOne(InquiryByte(offset));
}

// Uses the full scan mode of the device request, so the result is right only after the transform
// has settled mode and depth.
int CScanner::GetLineBoundary()
{
    const SCANPARAMETER_UNION& p = m_NewScanParameter;
    uint32_t offset = 0;
    switch (p.ScanMode) {
    case 0:
    case 3:
        offset = kLineLineArt;
        break;
    case 1:
        offset = kLineHalftone;
        break;
    case 4:
        offset = kLineColour;
        break;
    case 5:
        offset = kLineDiffusion;
        break;
    case 2:
    case 6:
    case 7:
        if (p.BitsPerPixel == 4)
            offset = kLineGrey4;
        else if (p.BitsPerPixel == 8)
            offset = kLineGrey8;
        else
            return 1;
        break;
    // The JPEG modes have line boundaries of their own, separate from those of the uncompressed
    // modes.
    case 0x3000004:
    case 0x4000004:
    case 0x5000004:
        offset = kLineColourJpeg;
        break;
    case 0x6000002:
        offset = kLineGreyJpeg;
        break;
    default:
        return 1;
    }
    return AtLeastOne(InquiryByte(offset));
}

int CScanner::GetPixelBoundaryFWSide(void* deviceRecord, const SCANPARAMETER_UNION* parameters)
{
    CScannerManagerScannerItem* item = static_cast<CScannerManagerScannerItem*>(deviceRecord);
    // The model in the device record takes precedence over this object, which serves only when the
    // record or its model is absent.
    const CScanner* model = (item != nullptr && item->pScanner != nullptr) ? item->pScanner : this;
    if (parameters == nullptr)
        return 1;
    return model->PixelBoundaryForMode(parameters->ScanMode, parameters->BitsPerPixel);
}

int CScanner::GetPixelBoundaryAPSide(void* deviceRecord, const SCANPARAMETER_UNION* parameters)
{
    CScannerManagerScannerItem* item = static_cast<CScannerManagerScannerItem*>(deviceRecord);
    CScanner* model = item != nullptr ? item->pScanner : nullptr;
    // Without a model that fixes its pixel bounds, the application side has the same boundary as
    // the device side.
    if (model == nullptr || !model->GetFeature(KS_FEATURE_FIXED_PIXEL_BOUNDS))
        return GetPixelBoundaryFWSide(deviceRecord, parameters);
    if (parameters == nullptr)
        return 1;
    switch (parameters->ScanMode) {
    case 0:
    case 1:
    case 3:
    case 5:
        // Eight one-bit pixels fill a byte, so lines end on whole bytes.
        return 8;
    case 2:
    case 6:
    case 7:
    case 0x6000002:
        // Two 4-bit pixels share a byte.
        return parameters->BitsPerPixel == 4 ? 2 : 1;
    default:
        return 1;
    }
}

// Computes the size of one device read from the device request, so it has to be called after the
// transform.
uint32_t CScanner::GetTransferSize()
{
    const SCANPARAMETER_UNION& p = m_NewScanParameter;
    // The top byte tells the transfer format: 0x6000002 gives 6, a compressed one, whose read size
    // does not depend on the depth.
    const uint32_t format = p.ScanMode >> 24;
    if (format >= 3 && format <= 7)
        return p.XRes == 1200 ? 0x80000u : m_dwTransferSize;
    // The base size is meant for 24 bits per pixel: 65536 bytes become 21845 at 8 bits. The
    // product is formed in 64 bits to avoid overflow.
    const uint32_t scaled = uint32_t(uint64_t(m_dwTransferSize) * p.BitsPerPixel / 24);
    if (GetFeature(KS_FEATURE_SCALED_TRANSFER) || !IsFeederMethod(p.ScanMethod))
        return scaled;
    // Continuous here means bit 2 of CtrlMode set and bit 0 clear.
    const bool continuous = (p.CtrlMode & 0x4) != 0 && (p.CtrlMode & 0x1) == 0;
    if (!continuous || GetFeature(KS_FEATURE_KEEP_SCALED_TRANSFER_CONTINUOUS))
        return scaled;
    // One inch of lines, computed in 64 bits so that a large request cannot wrap.
    const uint64_t inch = uint64_t(p.BitsPerPixel) * p.PixelNum / 8 * p.YRes;
    // At 1 bit, 1600 pixels and 200 lines per inch, an inch takes 40000 bytes, which is below a
    // transfer size of 65536 and is used; larger inches are capped at the transfer size.
    return uint32_t(std::min<uint64_t>(m_dwTransferSize, inch));
}
