/*
 * Builds the scanner models from one constant traits row per class, which the shared CModelScanner
 * methods read instead of being overridden in every class. A public constructor hands its own row
 * down the chain of protected constructors, so the base works with the row of the class that was
 * created and not with a parent's. Gamma tables are reshaped in place by a stretch looked up from
 * scan mode and colour filter. A new class needs a declaration, a traits row, a KS_DEFINE_MODEL
 * line and a factory row.
 */
#include "model/model_family.h"

#include <cstring>

#include "model/feature_lists.h"
#include "model/special_gamma.h"

namespace {

constexpr uint32_t kJpeg4 = 0x4000004;
constexpr uint32_t kJpeg5 = 0x5000004;
// These two go into m_DuplexMode. In the rows below, kDuplexZOD50 comes with a JPEG size boundary
// of 16 and CCD type 3, kDuplexFeeder with 32 and 0.
constexpr uint32_t kDuplexZOD50 = 0;
constexpr uint32_t kDuplexFeeder = 7;

// The values are positional and must follow the field order of KsModelTraits. `iruv` and
// `appBound` are neighbouring true/false values, so swapping them would still compile.
#define ROW(name, list, base, rule, jpeg, iruv, appBound, round, leftCrop, jpegBound, ccd, duplex, gamma) \
    KsModelTraits{name, list, base, rule, jpeg, iruv, appBound, round, leftCrop, jpegBound, ccd, duplex, gamma}

// Every class, by its differences.
const KsModelTraits kZOD50 = ROW("ZOD50", KA50Features, true, KS_RES_RULE_NONE, 0, false, false, KS_WIDTH_ROUND_UP,
                                 false, 16, 3, kDuplexZOD50, KS_GAMMA_AS_IS);
const KsModelTraits kCKD10 = ROW("CKD10", KD10Features, true, KS_RES_RULE_NONE, 0, false, false, KS_WIDTH_ROUND_UP,
                                 false, 16, 3, kDuplexZOD50, KS_GAMMA_AS_IS);
const KsModelTraits kCKB40 = ROW("CKB40", KB40Features, true, KS_RES_RULE_NONE, 0, false, false, KS_WIDTH_ROUND_UP,
                                 false, 16, 3, kDuplexZOD50, KS_GAMMA_AS_IS);
// Shares the remaining values with kZOD50 but selects the colour dropout stretches for its gamma
// table.
const KsModelTraits kMarwick = ROW("ZOD50_MarwickColorDrop", KA50_MarwickColorDropFeatures, true, KS_RES_RULE_NONE, 0,
                                   false, false, KS_WIDTH_ROUND_UP, false, 16, 3, kDuplexZOD50,
                                   KS_GAMMA_MARWICK_DROP);
const KsModelTraits kCKB10 = ROW("CKB10_OneStackOfPaperPerJob", KB10_OneStackOfPaperPerJobFeatures, true,
                                 KS_RES_RULE_NONE, 0, false, false, KS_WIDTH_ROUND_UP, false, 16, 3, kDuplexZOD50,
                                 KS_GAMMA_AS_IS);
const KsModelTraits kCKA20 = ROW("CKA20", KA20LFeatures, false, KS_RES_RULE_1, kJpeg4, false, false,
                                 KS_WIDTH_ROUND_UP, false, 32, 0, kDuplexFeeder, KS_GAMMA_AS_IS);
const KsModelTraits kCKA20_200 = ROW("CKA20_DPI200with300X200", KA20_DPI200with300X200Features, false, KS_RES_RULE_2,
                                     kJpeg4, false, false, KS_WIDTH_ROUND_UP, false, 32, 0, kDuplexFeeder,
                                     KS_GAMMA_AS_IS);
// Keeps the JPEG value of its parent's row although its feature list lacks 65.
const KsModelTraits kCKE10 = ROW("CKE10", KE10Features, false, KS_RES_RULE_2, kJpeg4, false, false,
                                 KS_WIDTH_ROUND_UP, false, 32, 0, kDuplexFeeder, KS_GAMMA_AS_IS);
const KsModelTraits kCKA60 = ROW("CKA60", KA60Features, false, KS_RES_RULE_2, kJpeg5, false, false,
                                 KS_WIDTH_ROUND_UP, false, 32, 0, kDuplexFeeder, KS_GAMMA_AS_IS);
// Differs from kCKA60 in the resolution rule, 5 instead of 2; the feature numbers are equal.
const KsModelTraits kCKA60_300 = ROW("CKA60_DPI200with300X300", KA60_DPI200with300X300Features, false,
                                     KS_RES_RULE_5, kJpeg5, false, false, KS_WIDTH_ROUND_UP, false, 32, 0,
                                     kDuplexFeeder, KS_GAMMA_AS_IS);
const KsModelTraits kCKA20_300 = ROW("CKA20_DPI300with300X200", KA20_DPI300with300X200Features, false, KS_RES_RULE_4,
                                     kJpeg4, false, false, KS_WIDTH_ROUND_UP, false, 32, 0, kDuplexFeeder,
                                     KS_GAMMA_AS_IS);
// This row and kCKB20 are the two with the infrared/ultraviolet flag set. The flag makes
// CModelScanner build its own stage lists instead of calling the base.
const KsModelTraits kCKA30 = ROW("CKA30", KA30Features, false, KS_RES_RULE_3, 0, true, true, KS_WIDTH_ROUND_UP, false,
                                 32, 0, kDuplexFeeder, KS_GAMMA_AS_IS);
const KsModelTraits kCKB20 = ROW("CKB20", KB20Features, false, KS_RES_RULE_3, 0, true, true, KS_WIDTH_ROUND_UP, false,
                                 32, 0, kDuplexFeeder, KS_GAMMA_AS_IS);
const KsModelTraits kCKA40 = ROW("CKA40", KA40Features, false, KS_RES_RULE_6, kJpeg4, false, false,
                                 KS_WIDTH_ROUND_UP, false, 32, 0, kDuplexFeeder, KS_GAMMA_AS_IS);
// The one row with the KC10 gamma, which works on the odd bytes of a 512-byte table.
const KsModelTraits kCKC10 = ROW("CKC10", KC10Features, false, KS_RES_RULE_1, kJpeg4, false, false,
                                 KS_WIDTH_ROUND_UP, false, 32, 0, kDuplexFeeder, KS_GAMMA_KC10);
const KsModelTraits kCKC20 = ROW("CKC20", KC20LFeatures, false, KS_RES_RULE_1, kJpeg4, false, false,
                                 KS_WIDTH_ROUND_UP, false, 32, 0, kDuplexFeeder, KS_GAMMA_AS_IS);
const KsModelTraits kCKF10 = ROW("CKF10", KF10LFeatures, false, KS_RES_RULE_1, kJpeg4, false, false,
                                 KS_WIDTH_ROUND_UP, false, 32, 0, kDuplexFeeder, KS_GAMMA_AS_IS);
const KsModelTraits kCKF10_200 = ROW("CKF10_DPI300with200X200", KF10_DPI300with200X200LFeatures, false,
                                     KS_RES_RULE_7, kJpeg4, false, false, KS_WIDTH_ROUND_UP, false, 32, 0,
                                     kDuplexFeeder, KS_GAMMA_AS_IS);
// kCKD20 and kCKA10 are the two rows with `leftCrop` set.
const KsModelTraits kCKD20 = ROW("CKD20", KD20LFeatures, false, KS_RES_RULE_5, kJpeg4, false, false,
                                 KS_WIDTH_ROUND_UP, true, 32, 0, kDuplexFeeder, KS_GAMMA_AS_IS);
const KsModelTraits kCKA10 = ROW("CKA10", KA10Features, false, KS_RES_RULE_2, kJpeg4, false, false,
                                 KS_WIDTH_ROUND_UP, true, 32, 0, kDuplexFeeder, KS_GAMMA_AS_IS);
// The one row that rounds widths down. kCKE20 has the same feature numbers and resolution rule but
// rounds up.
const KsModelTraits kCKA11 = ROW("CKA11", KA11Features, false, KS_RES_RULE_3, 0, false, false, KS_WIDTH_ROUND_DOWN,
                                 false, 16, 3, kDuplexZOD50, KS_GAMMA_AS_IS);
const KsModelTraits kCKE20 = ROW("CKE20", KE20Features, false, KS_RES_RULE_3, 0, false, false, KS_WIDTH_ROUND_UP,
                                 false, 16, 3, kDuplexZOD50, KS_GAMMA_AS_IS);
#undef ROW

// One stretch and the key that selects it: `scanMode` and `colorFilter` are compared with the scan
// parameters, `offset` and `high` go to MakeSpecialGamma.
struct GammaStretch {
    uint32_t scanMode;
    uint8_t colorFilter;
    int offset;
    int high;
};

// Colour dropout on one-channel modes: every input of `high` or more is white.
const GammaStretch kMarwickStretches[] = {
    {0, 2, 30, 160},        {0, 3, 30, 168},        {1, 2, 30, 160},        {1, 3, 30, 168},
    {3, 2, 30, 160},        {3, 3, 30, 168},        {5, 2, 30, 160},        {5, 3, 30, 168},
    {2, 2, 0, 220},         {2, 3, 0, 232},         {0x6000002, 2, 0, 220}, {0x6000002, 3, 0, 232},
};

// Filters 1 to 3 each have a row for scan modes 0, 1 and 2. Any other pair finds no row, and the
// table is sent unchanged.
const GammaStretch kKC10Stretches[] = {
    {2, 1, 31, 105}, {2, 2, 21, 71}, {2, 3, 15, 75},
    {0, 1, 0, 255},  {0, 2, 0, 255}, {0, 3, 0, 255},
    {1, 1, 0, 255},  {1, 2, 0, 255}, {1, 3, 0, 255},
};

// Returns the first row in which both keys are equal, or null. The whole mode value is compared,
// so 0x6000002 needs its own rows and isn't caught by those for 2. The array is taken by reference
// so that its length comes from the type.
template <size_t N>
const GammaStretch* FindStretch(const GammaStretch (&table)[N], uint32_t scanMode, uint8_t colorFilter)
{
    for (const GammaStretch& row : table) {
        if (row.scanMode == scanMode && row.colorFilter == colorFilter)
            return &row;
    }
    return nullptr;
}

// Reshapes every `stride`-th byte of a table from `first` on (256 values).
void StretchBytes(uint8_t* table, uint32_t first, uint32_t stride, const GammaStretch& s)
{
    // The spaced bytes are gathered into a dense array of 256, reshaped there and spread out
    // again. The bytes between them are not touched. The table must reach index first + 255 *
    // stride: with first 1 and stride 2 that is 511, the last byte of a 512-byte table.
    uint8_t source[256];
    uint8_t result[256];
    for (uint32_t i = 0; i < 256; ++i)
        source[i] = table[first + i * stride];
    MakeSpecialGamma(source, result, 1.0, s.offset, 0, s.high, 0);
    for (uint32_t i = 0; i < 256; ++i)
        table[first + i * stride] = result[i];
}

}  // namespace

// The row is kept by reference, so it has to outlive the scanner; the constants above last as long
// as the program.
CModelScanner::CModelScanner(const KsModelTraits& traits)
    : CScanner(traits.features), m_Traits(traits), m_bRealignWidth(false)
{
    InitializeVariables();
}

void CModelScanner::InitializeVariables()
{
    // Runs from the constructor after the base is built, so these values replace whatever the base
    // had set. Just the duplex mode comes from the traits; the others are the same for every
    // model.
    m_dwTransferSize = KS_MODEL_TRANSFER_SIZE;
    m_byQ9EOP = 0;
    m_byQualityMode = 1;
    m_DuplexMode = m_Traits.duplexMode;
}

int CModelScanner::GetJPEGSizeBoundary()
{
    return m_Traits.jpegSizeBoundary;
}

void CModelScanner::GetDeMuxDuplexInformation(uint8_t* supported, uint32_t* value)
{
    // Each output is optional and tested on its own, so a caller can ask for one of the two.
    if (supported != nullptr)
        *supported = 1;
    if (value != nullptr)
        *value = m_wDeMuxDuplex;
}

int CModelScanner::GetFlashRAMCCDType()
{
    return m_Traits.flashRamCcdType;
}

void CModelScanner::AdjustSendingGammaTable(uint8_t* table, uint8_t, uint32_t size,
                                            const SCANPARAMETER_UNION* parameters)
{
    if (table == nullptr || parameters == nullptr)
        return;
    // Rows with KS_GAMMA_AS_IS match neither branch and leave the table as it came.
    if (m_Traits.gamma == KS_GAMMA_MARWICK_DROP) {
        const GammaStretch* s = FindStretch(kMarwickStretches, parameters->ScanMode, parameters->ColorFilter);
        // A table of 256 bytes has one byte per entry. One of 512 has two, and the dropout
        // reshapes the first of each pair, offsets 0, 2 and so on to 510. Other sizes are left
        // alone.
        if (s != nullptr && size == 256)
            StretchBytes(table, 0, 1, *s);
        else if (s != nullptr && size == 512)
            StretchBytes(table, 0, 2, *s);
    } else if (m_Traits.gamma == KS_GAMMA_KC10) {
        const GammaStretch* s = FindStretch(kKC10Stretches, parameters->ScanMode, parameters->ColorFilter);
        // Here the second byte of each pair is reshaped, and a 256-byte table is left alone. With
        // scan mode 2 and filter 1, bytes 1, 3 and so on to 511 are stretched with offset 31 and
        // high 105.
        if (s != nullptr && size == 512)
            StretchBytes(table, 1, 2, *s);
    }
}

// The default constructor delegates to the protected one with the class's own row. CKE10, for
// example, passes kCKE10 through CKA20_DPI200with300X200 and CKA20 to CModelScanner, and no parent
// row is used on the way. Create returns a plain new object, which the receiver has to release.
#define KS_DEFINE_MODEL(Class, traits)  \
    Class::Class() : Class(traits) {}   \
    CScanner* Class::Create()           \
    {                                   \
        return new Class();             \
    }

KS_DEFINE_MODEL(ZOD50, kZOD50)
KS_DEFINE_MODEL(CKD10, kCKD10)
KS_DEFINE_MODEL(CKB40, kCKB40)
KS_DEFINE_MODEL(ZOD50_MarwickColorDrop, kMarwick)
KS_DEFINE_MODEL(CKB10_OneStackOfPaperPerJob, kCKB10)
KS_DEFINE_MODEL(CKA20, kCKA20)
KS_DEFINE_MODEL(CKA20_DPI200with300X200, kCKA20_200)
KS_DEFINE_MODEL(CKE10, kCKE10)
KS_DEFINE_MODEL(CKA60, kCKA60)
KS_DEFINE_MODEL(CKA60_DPI200with300X300, kCKA60_300)
KS_DEFINE_MODEL(CKA20_DPI300with300X200, kCKA20_300)
KS_DEFINE_MODEL(CKA30, kCKA30)
KS_DEFINE_MODEL(CKB20, kCKB20)
KS_DEFINE_MODEL(CKA40, kCKA40)
KS_DEFINE_MODEL(CKC10, kCKC10)
KS_DEFINE_MODEL(CKC20, kCKC20)
KS_DEFINE_MODEL(CKF10, kCKF10)
KS_DEFINE_MODEL(CKF10_DPI300with200X200, kCKF10_200)
KS_DEFINE_MODEL(CKD20, kCKD20)
KS_DEFINE_MODEL(CKA10, kCKA10)
KS_DEFINE_MODEL(CKA11, kCKA11)
KS_DEFINE_MODEL(CKE20, kCKE20)
#undef KS_DEFINE_MODEL

bool CKE20::SetInquiryData(uint8_t* inquiry)
{
    if (inquiry == nullptr)
        return false;
    // Clears bit 0 of byte 51 and bit 4 of byte 52, so 0x31 becomes 0x30 in the first and 0xFF
    // becomes 0xEF in the second. The buffer must hold at least 53 bytes. The masking comes before
    // the base call so that the base gets the reduced data.
    inquiry[51] &= uint8_t(~0x01);
    inquiry[52] &= uint8_t(~0x10);
    return CScanner::SetInquiryData(inquiry, nullptr);
}

// The names here repeat those in the traits rows and have to be kept equal by hand, since nothing
// ties the two together.
const KsModelFactoryRow KsModelFactories[] = {
    {"ZOD50", ZOD50::Create},
    {"CKD10", CKD10::Create},
    {"CKB40", CKB40::Create},
    {"ZOD50_MarwickColorDrop", ZOD50_MarwickColorDrop::Create},
    {"CKB10_OneStackOfPaperPerJob", CKB10_OneStackOfPaperPerJob::Create},
    {"CKA20", CKA20::Create},
    {"CKA20_DPI200with300X200", CKA20_DPI200with300X200::Create},
    {"CKE10", CKE10::Create},
    {"CKA60", CKA60::Create},
    {"CKA60_DPI200with300X300", CKA60_DPI200with300X300::Create},
    {"CKA20_DPI300with300X200", CKA20_DPI300with300X200::Create},
    {"CKA30", CKA30::Create},
    {"CKB20", CKB20::Create},
    {"CKA40", CKA40::Create},
    {"CKC10", CKC10::Create},
    {"CKC20", CKC20::Create},
    {"CKF10", CKF10::Create},
    {"CKF10_DPI300with200X200", CKF10_DPI300with200X200::Create},
    {"CKD20", CKD20::Create},
    {"CKA10", CKA10::Create},
    {"CKA11", CKA11::Create},
    {"CKE20", CKE20::Create},
};
// Counted here because the header declares the array without a bound, so other files can't work it
// out.
const size_t KsModelFactoryCount = sizeof(KsModelFactories) / sizeof(KsModelFactories[0]);
