/*
 * Holds the state of one scanner model and gives the default answers that model classes may
 * override. InitObject brings everything to a known start; the setters then copy in inquiry data,
 * the non-volatile record and the application's request, and the getters copy them out again.
 * Feature queries read a bitmap built once from the model's list. The device request is only
 * cleared and read here, while the transform steps fill it from the application's request.
 */
#include "model/scanner.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "log/driver_log.h"
#include "model/stage_parameter_block.h"

namespace {
// Room for one parameter record per stage of each of the three lists.
constexpr size_t kStageParameterBlockSize = 64 * 1024;
constexpr uint8_t kSupportedInquiryVersion = 2;
static_assert(sizeof(KsStageParameterBlock) <= kStageParameterBlockSize, "the stage records fit the block");
}  // namespace

// Both pointers start as null because InitObject deletes whatever they hold before allocating.
CScanner::CScanner() : m_pStageParameters(nullptr), m_pFeatures(nullptr)
{
    InitObject(nullptr);
}

CScanner::CScanner(const Device_Features* list) : m_pStageParameters(nullptr), m_pFeatures(nullptr)
{
    InitObject(list);
}

CScanner::~CScanner()
{
    delete[] m_pFeatures;
    delete[] m_pStageParameters;
}

// Resets every setting, then allocates a fresh stage block and feature bitmap. It frees the old
// buffers first, so pointers obtained earlier from StageParameterBlock do not survive a second
// call.
void CScanner::InitObject(const Device_Features* list)
{
    std::memset(&m_Inquiry, 0, sizeof(m_Inquiry));
    std::memset(&m_EAT, 0, sizeof(m_EAT));
    m_dwInquiryLength = 0;
    m_byNVMVersion = 0;
    std::memset(m_byNVMVer1, 0, sizeof(m_byNVMVer1));
    std::memset(m_byNVMVer2, 0, sizeof(m_byNVMVer2));
    std::memset(&m_APScanParameter, 0, sizeof(m_APScanParameter));
    std::memset(&m_NewScanParameter, 0, sizeof(m_NewScanParameter));
    std::memset(m_byHWProcessFlag, 0, sizeof(m_byHWProcessFlag));
    std::memset(m_HWImageProc, 0, sizeof(m_HWImageProc));
    m_byQualityMode = 1;
    std::memset(m_bySpare, 0, sizeof(m_bySpare));
    m_byQ9EOP = 0;
    m_bySpare2 = 0;
    m_dwTransferSize = KS_BASE_TRANSFER_SIZE;
    m_dwDeviceLineCount = 0;
    m_dwRequestedLength = 0;
    m_dwAddedLines = 0;
    m_byResize = 0;
    m_DuplexMode = 0;
    m_wDeMuxDuplex = 0;
    m_DuplexMultiFeedStyle = 0;
    std::memset(&m_MainStages, 0, sizeof(m_MainStages));
    std::memset(&m_BackgroundStages, 0, sizeof(m_BackgroundStages));
    std::memset(&m_IRUVStages, 0, sizeof(m_IRUVStages));
    std::memset(m_dwSpare, 0, sizeof(m_dwSpare));
    m_dwLeftCrop = 0;
    m_dwRightCrop = 0;
    m_dwTopCrop = 0;
    m_byCalibrationData = 0;

    delete[] m_pStageParameters;
    // The parentheses zero the block; without them the records would start with arbitrary bytes.
    m_pStageParameters = new uint8_t[kStageParameterBlockSize]();

    delete[] m_pFeatures;
    m_pFeatures = nullptr;
    // Without a list the bitmap stays null, and GetFeature answers false for everything.
    if (list == nullptr)
        return;
    m_pFeatures = new uint8_t[KS_FEATURE_BITMAP_BYTES]();
    // The list has no length, so it must end with KS_FEATURE_LIST_END or the loop runs past it.
    for (const Device_Features* p = list; *p != KS_FEATURE_LIST_END; ++p) {
        const int n = *p;
        // Feature n sits in byte n / 8 at bit n % 8: feature 20 is bit 4 of byte 2. Numbers out of
        // range are skipped rather than written outside the bitmap.
        if (n > 0 && n <= KS_FEATURE_HIGHEST)
            m_pFeatures[n / 8] |= uint8_t(1u << (n % 8));
    }
}

bool CScanner::GetFeature(Device_Features feature)
{
    const int n = feature;
    // The bitmap has 9 bytes, so numbers from 72 up are answered with false.
    if (m_pFeatures == nullptr || n < 0 || n / 8 >= int(KS_FEATURE_BITMAP_BYTES))
        return false;
    return (m_pFeatures[n / 8] >> (n % 8)) & 1;
}

// Replaces the stored inquiry data and extended ability table. Both checks come before any write,
// so a refused call leaves the earlier data in place.
bool CScanner::SetInquiryData(const uint8_t* inquiry, const uint8_t* table)
{
    if (inquiry == nullptr)
        return false;
    if (inquiry[2] != kSupportedInquiryVersion) {
        DbgPrintf(1, "Error , not support inquiry version: %d", inquiry[2]);
        return false;
    }
    // The caller's buffer holds the full inquiry size, zero beyond what the
    // device sent, so the stated length bounds the copy safely.
    const uint32_t length = std::min<uint32_t>((uint32_t(inquiry[3]) << 8) | inquiry[4], KS_INQUIRY_DATA_SIZE);
    // Clearing first makes bytes beyond the stated length read as zero. The length is big-endian:
    // bytes 0x04 and 0x85 give 1157, the full size.
    std::memset(&m_Inquiry, 0, sizeof(m_Inquiry));
    std::memcpy(m_Inquiry.byData, inquiry, length);
    m_dwInquiryLength = length;
    // No table means an empty one, so values from an earlier call cannot linger.
    if (table != nullptr)
        std::memcpy(&m_EAT, table, sizeof(m_EAT));
    else
        std::memset(&m_EAT, 0, sizeof(m_EAT));
    return true;
}

void CScanner::GetInquiryData(KS_InquiryData_UNION* out) const
{
    if (out != nullptr)
        std::memcpy(out, &m_Inquiry, sizeof(m_Inquiry));
}

void CScanner::GetInquiryDataEAT(KS_InquiryData_VER2_EAT* out) const
{
    if (out != nullptr)
        std::memcpy(out, &m_EAT, sizeof(m_EAT));
}

uint8_t CScanner::InquiryByte(uint32_t offset) const
{
    // Offsets past the record read as 0, which the boundary lookups turn into 1.
    return offset < KS_INQUIRY_DATA_SIZE ? m_Inquiry.byData[offset] : 0;
}

bool CScanner::SetNVMData(const uint8_t* data, uint8_t version, uint16_t length)
{
    // The hundreds digit selects the layout, so 215 is stored as 2. It is recorded before the null
    // check and thus changes even when the call fails.
    m_byNVMVersion = uint8_t(version / 100);
    if (data == nullptr)
        return false;
    if (m_byNVMVersion == 1) {
        // Longer data is cut to the record size; shorter data leaves the remaining bytes as they
        // were.
        std::memcpy(m_byNVMVer1, data, std::min<uint32_t>(length, KS_NVM_V1_SIZE));
        return true;
    }
    if (m_byNVMVersion == 2) {
        std::memcpy(m_byNVMVer2, data, std::min<uint32_t>(length, KS_NVM_V2_SIZE));
        return true;
    }
    return false;
}

// Touches only the application's record; the device request follows when TransformScanParameter
// runs.
void CScanner::SetAPScanParameter(const SCANPARAMETER_UNION* parameters)
{
    if (parameters != nullptr)
        std::memcpy(&m_APScanParameter, parameters, sizeof(m_APScanParameter));
}

void CScanner::GetAPScanParameter(SCANPARAMETER_UNION* parameters) const
{
    if (parameters != nullptr)
        std::memcpy(parameters, &m_APScanParameter, sizeof(m_APScanParameter));
}

void CScanner::GetNewScanParameter(SCANPARAMETER_UNION* parameters) const
{
    if (parameters != nullptr)
        std::memcpy(parameters, &m_NewScanParameter, sizeof(m_NewScanParameter));
}

void CScanner::SetAPHWImageProcParm(const HWIMAGEPROCPARAMETER_UNION* parameters, int side)
{
    if (parameters == nullptr)
        return;
    // Sides count from 1; side 0 sets both.
    if (side == 0 || side == 1)
        std::memcpy(&m_HWImageProc[0], parameters, sizeof(m_HWImageProc[0]));
    // Side 0 passes both tests and fills both entries; any side other than 0, 1 or 2 changes
    // nothing.
    if (side == 0 || side == 2)
        std::memcpy(&m_HWImageProc[1], parameters, sizeof(m_HWImageProc[1]));
}

// Takes an array index, not a side number: what was set for side 1 is read with index 0.
void CScanner::GetAPHWImageProcParm(HWIMAGEPROCPARAMETER_UNION* parameters, int index) const
{
    if (parameters != nullptr && (index == 0 || index == 1))
        std::memcpy(parameters, &m_HWImageProc[index], sizeof(m_HWImageProc[index]));
}

// Indexes 0 and 1 share the main list, 2 and 3 the background list; others yield a count of 0 and
// a null list. The caller gets the object's own entries, not a copy, so they change with the next
// transform.
void CScanner::GetImageProcessVariable(uint32_t index, uint32_t* count, CImageProcess_InitializeParameter** list)
{
    KsStageList* chosen = nullptr;
    if (index == 0 || index == 1)
        chosen = &m_MainStages;
    else if (index == 2 || index == 3)
        chosen = &m_BackgroundStages;
    if (count != nullptr)
        *count = chosen != nullptr ? chosen->dwCount : 0;
    if (list != nullptr)
        *list = chosen != nullptr ? chosen->Entries : nullptr;
}

void CScanner::GetIRUVImageProcessVariable(uint32_t* count, CImageProcess_InitializeParameter** list)
{
    if (count != nullptr)
        *count = m_IRUVStages.dwCount;
    if (list != nullptr)
        *list = m_IRUVStages.Entries;
}

void CScanner::SetQualityMode(bool mode)
{
    m_byQualityMode = mode ? 1 : 0;
}

uint8_t CScanner::GetQualityMode()
{
    return m_byQualityMode;
}

int CScanner::GetJPEGSizeBoundary()
{
    return 16;
}

// Either the model has the style outright, or it has the by-flag feature and the flag is set as
// well.
bool CScanner::IsQ9EOPStyle()
{
    if (GetFeature(KS_FEATURE_Q9_EOP_STYLE))
        return true;
    return GetFeature(KS_FEATURE_Q9_EOP_BY_FLAG) && m_byQ9EOP != 0;
}

DeviceDuplexMultiFeedStyle CScanner::GetDuplexMultiFeedStyle()
{
    return m_DuplexMultiFeedStyle;
}

void CScanner::SetDuplexMultiFeedStyle(DeviceDuplexMultiFeedStyle style)
{
    m_DuplexMultiFeedStyle = style;
}

void CScanner::SetDeMuxDuplex(uint16_t value)
{
    m_wDeMuxDuplex = value;
}

// The base reports no support and a value of 0, whatever SetDeMuxDuplex stored.
void CScanner::GetDeMuxDuplexInformation(uint8_t* supported, uint32_t* value)
{
    if (supported != nullptr)
        *supported = 0;
    if (value != nullptr)
        *value = 0;
}

void CScanner::SetDuplexMode(DeviceDuplexMode mode)
{
    m_DuplexMode = mode;
}

DeviceDuplexMode CScanner::GetDuplexMode()
{
    return m_DuplexMode;
}

int CScanner::GetFlashRAMCCDType()
{
    return 0;
}

// The base sends gamma tables unchanged; a model that needs reshaping overrides this.
void CScanner::AdjustSendingGammaTable(uint8_t*, uint8_t, uint32_t, const SCANPARAMETER_UNION*)
{
}
