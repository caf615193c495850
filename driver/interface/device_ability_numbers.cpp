// The numeric fields and capability words of the device ability record, as
// tables over the stored inquiry data and extended ability table.
#include <cstddef>
#include <cstring>

#include "interface/device_ability_builder.h"
#include "interface/inquiry_view.h"
#include "model/scanner.h"
#include "registry/scanner_item.h"
#include "transport/io_object.h"

namespace {

enum SourceKind : uint8_t { kByte, kWord, kBe24 };

// One copy from the inquiry into the record. The width read follows kind and the width written
// follows recordSize, so a three-byte source can fill a four-byte member.
struct NumericField {
    size_t recordOffset;
    uint8_t recordSize;
    SourceKind kind;
    uint16_t inquiryOffset;
};

// Takes place and size from the record's declaration, so a member that moves or changes its width
// there is still stored where it belongs, as long as it is 1, 2 or 4 bytes wide.
#define FIELD(name, kind, offset) {offsetof(DEVICEABILITY_VER200, name), sizeof(DEVICEABILITY_VER200::name), kind, offset}

const NumericField kNumericFields[] = {
    FIELD(BaseRes, kWord, 16),
    FIELD(FlatbedMaxWidth, kBe24, 18),
    FIELD(FlatbedMaxLength, kBe24, 21),
    FIELD(ADFMaxWidth, kBe24, 24),
    FIELD(ADFMaxLength, kBe24, 27),
    FIELD(XPAMaxWidth, kBe24, 30),
    FIELD(XPAMaxLength, kBe24, 33),
    FIELD(FlatbedMinWidth, kWord, 36),
    FIELD(FlatbedMinLength, kWord, 38),
    FIELD(ADFMinWidth, kWord, 40),
    FIELD(ADFMinLength, kWord, 42),
    FIELD(XPAMinWidth, kWord, 44),
    FIELD(XPAMinLength, kWord, 46),
    FIELD(ImageType, kBe24, 51),
    FIELD(DeviceType, kWord, 54),
    FIELD(ScanMethod, kWord, 56),
    FIELD(OpticalRes, kWord, 58),
    FIELD(ADFMotorRes, kWord, 60),
    FIELD(FlatbedMotorRes, kWord, 62),
    FIELD(LineartPixelBound, kByte, 70),
    FIELD(GrayPixelBound, kByte, 71),
    FIELD(ColorPixelBound, kByte, 72),
    FIELD(HalftonePixelBound, kByte, 73),
    FIELD(DiffusionPixelBound, kByte, 74),
    FIELD(Gray4bitsPixelBound, kByte, 75),
    FIELD(ButtonFunctionNumber, kByte, 76),
    FIELD(UltraSonicSensorCount, kByte, 77),
    FIELD(YCbCrCapability, kByte, 93),
    FIELD(MinimumRes, kWord, 94),
    FIELD(FrontADFBackground_R, kByte, 103),
    FIELD(FrontADFBackground_G, kByte, 104),
    FIELD(FrontADFBackground_B, kByte, 105),
    FIELD(RearADFBackground_R, kByte, 106),
    FIELD(RearADFBackground_G, kByte, 107),
    FIELD(RearADFBackground_B, kByte, 108),
    FIELD(FlatbedBackground_R, kByte, 109),
    FIELD(FlatbedBackground_G, kByte, 110),
    FIELD(FlatbedBackground_B, kByte, 111),
    FIELD(ShowSelectionsLCD, kWord, 121),
    FIELD(Consumables, kWord, 123),
};
#undef FIELD

// Where a capability bit comes from: an inquiry byte or a byte of the
// extended ability table.
struct Src {
    bool eat;
    uint8_t offset;
    // Counted from the lowest bit: 0 selects 0x01, 7 selects 0x80.
    uint8_t bit;
};
constexpr Src I(uint8_t offset, uint8_t bit)
{
    return Src{false, offset, bit};
}
constexpr Src E(uint8_t offset, uint8_t bit)
{
    return Src{true, offset, bit};
}

enum RuleKind : uint8_t {
    kSingle,  // p set: x
    kPair,    // p set: q clear gives x, q set gives y
    kElse,    // p set: x; otherwise q set: y
    kAll3,    // p, q and r set: x
    kField,   // (byte p >> shift) & width-mask, shifted to the destination
};

struct CapRule {
    uint8_t word;  // 0 to 3: ScannerCapability0 to 3
    RuleKind kind;
    uint32_t x;
    uint32_t y;
    Src p;
    Src q;
    Src r;
};

// A filler for slots a rule kind does not use. It still names inquiry byte 0, bit 0, so a kind
// must not test a slot filled with it.
constexpr Src kNone{false, 0, 0};

CapRule Single(uint8_t w, uint32_t x, Src p)
{
    return CapRule{w, kSingle, x, 0, p, kNone, kNone};
}
CapRule Pair(uint8_t w, uint32_t x, uint32_t y, Src p, Src q)
{
    return CapRule{w, kPair, x, y, p, q, kNone};
}
// A field: `x` is the value mask after the shift, `y` the destination
// shift, p.bit the source shift.
CapRule Field(uint8_t w, uint8_t offset, uint8_t sourceShift, uint32_t mask, uint32_t destShift)
{
    return CapRule{w, kField, mask, destShift, Src{false, offset, sourceShift}, kNone, kNone};
}

// The results are ORed together, so rows can stand in any order and may share a source, as I(97,
// 3) feeds both 0x1000 and 0x4000000 of word 2. Destination bits must not overlap within a word:
// Field(1, 92, 0, 0x3F, 23) fills bits 23 to 28, just below the 0x20000000 row.
const CapRule kCapRules[] = {
    // ScannerCapability0
    Single(0, 0x1, I(89, 0)),
    Single(0, 0x2, I(90, 4)),
    Pair(0, 0x4, 0x8, I(98, 6), I(98, 7)),
    Single(0, 0x10, I(98, 5)),
    Single(0, 0x20, I(98, 4)),
    Pair(0, 0x40, 0x80, I(98, 3), I(98, 2)),
    Pair(0, 0x100, 0x200, I(98, 1), I(98, 0)),
    Pair(0, 0x400, 0x800, I(99, 7), I(99, 6)),
    Pair(0, 0x1000, 0x2000, I(99, 5), I(99, 4)),
    Pair(0, 0x4000, 0x8000, I(99, 3), I(99, 2)),
    Pair(0, 0x10000, 0x20000, I(99, 1), I(99, 0)),
    Pair(0, 0x40000, 0x80000, I(100, 7), I(100, 6)),
    Pair(0, 0x100000, 0x200000, I(100, 5), I(100, 4)),
    Pair(0, 0x400000, 0x800000, I(101, 7), I(101, 6)),
    Pair(0, 0x1000000, 0x2000000, I(100, 3), I(100, 2)),
    Pair(0, 0x4000000, 0x8000000, I(100, 1), I(100, 0)),
    Pair(0, 0x40000000, 0x80000000, I(101, 3), I(101, 2)),
    // ScannerCapability1
    Single(1, 0x1, I(88, 7)),
    Single(1, 0x2, I(88, 6)),
    Single(1, 0x4, I(88, 5)),
    Single(1, 0x8, I(88, 2)),
    Single(1, 0x10, I(88, 1)),
    Single(1, 0x20, I(89, 7)),
    Single(1, 0x40, I(89, 6)),
    Single(1, 0x100, I(89, 4)),
    Single(1, 0x80, I(89, 3)),
    Single(1, 0x400, I(89, 2)),
    Single(1, 0x200, I(89, 1)),
    Single(1, 0x800, I(90, 5)),
    Single(1, 0x1000, I(90, 3)),
    Single(1, 0x2000, I(96, 4)),
    CapRule{1, kElse, 0x8000, 0x10000, I(91, 6), I(91, 5), kNone},
    Single(1, 0x20000, I(96, 3)),
    Single(1, 0x40000, I(96, 2)),
    Single(1, 0x80000, I(91, 1)),
    Single(1, 0x100000, I(91, 0)),
    Single(1, 0x200000, I(92, 7)),
    Single(1, 0x400000, I(92, 6)),
    Field(1, 92, 0, 0x3F, 23),
    Single(1, 0x20000000, I(97, 7)),
    Single(1, 0x40000000, I(97, 6)),
    Single(1, 0x80000000, I(97, 5)),
    // ScannerCapability2
    Field(2, 90, 0, 0x7, 0),
    Field(2, 91, 2, 0x7, 4),
    Field(2, 102, 4, 0xF, 8),
    Single(2, 0x1000, I(97, 3)),
    Single(2, 0x2000, I(97, 2)),
    Single(2, 0x4000, I(97, 1)),
    Single(2, 0x8000, I(97, 0)),
    Single(2, 0x10000, I(120, 3)),
    Single(2, 0x20000, I(120, 2)),
    Single(2, 0x40000, I(120, 0)),
    Pair(2, 0x80000, 0x100000, I(101, 1), I(100, 0)),
    Single(2, 0x200000, I(120, 1)),
    Pair(2, 0x400000, 0x800000, I(102, 3), I(102, 2)),
    Pair(2, 0x1000000, 0x2000000, I(102, 1), I(102, 0)),
    CapRule{2, kAll3, 0x4000000, 0, I(97, 3), I(120, 2), I(125, 6)},
    Single(2, 0x8000000, I(125, 5)),
    Single(2, 0x10000000, I(125, 4)),
    Single(2, 0x20000000, I(90, 7)),
    Single(2, 0x40000000, I(125, 3)),
    // ScannerCapability3
    Pair(3, 0x1, 0x2, I(125, 1), I(125, 0)),
    Single(3, 0x4, E(6, 0)),
    Single(3, 0x8, E(6, 6)),
    Single(3, 0x10, E(6, 7)),
    Single(3, 0x20, E(6, 5)),
};

constexpr uint32_t kEatPresentByte = 125;
constexpr unsigned kEatPresentBit = 7;

// Both places a rule can read. The table bytes start as 0, so E(...) rules add nothing for a
// device without the extended table.
struct Sources {
    InquiryView inquiry;
    uint8_t eat[KS_EAT_MAX_SIZE];
};

bool Test(const Sources& s, Src src)
{
    // The plain array has no bounds of its own, so an offset past its end is answered as a clear
    // bit, as InquiryView does for the inquiry.
    if (src.eat)
        return src.offset < KS_EAT_MAX_SIZE && ((s.eat[src.offset] >> src.bit) & 1);
    return s.inquiry.Bit(src.offset, src.bit);
}

uint32_t Evaluate(const Sources& s, const CapRule& rule)
{
    switch (rule.kind) {
    case kSingle:
        return Test(s, rule.p) ? rule.x : 0;
    case kPair:
        // q alone adds nothing. For the rule on bits 6 and 7 of byte 98, 0x40 gives 0x4, 0xC0
        // gives 0x8 and 0x80 gives 0.
        if (!Test(s, rule.p))
            return 0;
        return Test(s, rule.q) ? rule.y : rule.x;
    case kElse:
        // p wins when both bits are set: byte 91 at 0x60 gives 0x8000, at 0x20 it gives 0x10000.
        if (Test(s, rule.p))
            return rule.x;
        return Test(s, rule.q) ? rule.y : 0;
    case kAll3:
        return Test(s, rule.p) && Test(s, rule.q) && Test(s, rule.r) ? rule.x : 0;
    case kField:
        // With Field(2, 91, 2, 0x7, 4) a byte of 0x14 becomes 5 after the right shift and mask,
        // then 0x50 in the word.
        return ((uint32_t(s.inquiry.Byte(rule.p.offset)) >> rule.p.bit) & rule.x) << rule.y;
    }
    return 0;
}

// Goes through memcpy because members of the packed record can be unaligned. High bits that do not
// fit the member are dropped.
void StoreNumber(DEVICEABILITY_VER200* ability, const NumericField& f, uint32_t value)
{
    uint8_t* base = reinterpret_cast<uint8_t*>(ability) + f.recordOffset;
    if (f.recordSize == 1) {
        const uint8_t v = uint8_t(value);
        std::memcpy(base, &v, 1);
    } else if (f.recordSize == 2) {
        const uint16_t v = uint16_t(value);
        std::memcpy(base, &v, 2);
    } else {
        // Any size other than 1 or 2 lands here and writes four bytes, so a table row must not
        // name a member of another width.
        std::memcpy(base, &value, 4);
    }
}

uint32_t ReadSource(const InquiryView& view, const NumericField& f)
{
    switch (f.kind) {
    case kByte:
        return view.Byte(f.inquiryOffset);
    case kWord:
        return view.Word(f.inquiryOffset);
    case kBe24:
        return view.Be24(f.inquiryOffset);
    }
    return 0;
}

// A count byte at an offset the inquiry names, and up to `max` bytes after it.
uint8_t CopyList(const InquiryView& view, uint32_t offsetField, uint8_t* out, uint8_t max)
{
    // Two steps lead to the list: a word of 300 at offsetField puts the count in byte 300 and the
    // entries from byte 301 on.
    const uint32_t offset = view.Word(offsetField);
    // An offset of 0 stands for no list. Both cases leave the output array untouched.
    if (offset == 0 || offset >= view.Length())
        return 0;
    uint8_t count = view.Byte(offset);
    if (count > max)
        count = max;
    // When the data ends inside the list, the missing entries are stored as 0 and still counted.
    for (uint8_t i = 0; i < count; ++i)
        out[i] = view.Byte(offset + 1 + i);
    return count;
}

// Replaces the device's bounds with constants. It has to run after the table pass and the
// Reserved2 fallbacks, which would otherwise write over them.
void FixedPixelBounds(DEVICEABILITY_VER200* a)
{
    a->LineartPixelBound = 8;
    a->GrayPixelBound = 1;
    a->ColorPixelBound = 1;
    a->HalftonePixelBound = 8;
    a->DiffusionPixelBound = 8;
    a->Gray4bitsPixelBound = 2;
    a->Reserved2[0] = 1;
    a->Reserved2[1] = 1;
}

}  // namespace

// Works in layers: table copies, values derived from them, capability words, then model features
// that override the result. List entries past the copied count keep their old content, so the
// caller clears the record first, as Inquiry2ToScannerDeviceAbility200 does.
void FillDeviceAbilityNumbers(CScannerManagerScannerItem* item, DEVICEABILITY_VER200* a)
{
    CScanner* model = item->pScanner;
    Sources s{InquiryView(model->InquiryBytes(), model->GetInquiryLength()), {}};
    const bool hasEat = s.inquiry.Bit(kEatPresentByte, kEatPresentBit);
    // Copies the full KS_EAT_MAX_SIZE whatever the device sent, so EatBytes must point to at least
    // that many bytes.
    if (hasEat)
        std::memcpy(s.eat, model->EatBytes(), KS_EAT_MAX_SIZE);

    // Must come before the Reserved2 lines, which read GrayPixelBound and ColorPixelBound back
    // from the record.
    for (const NumericField& f : kNumericFields)
        StoreNumber(a, f, ReadSource(s.inquiry, f));

    // An offset of 0 stands for no value; without the test, inquiry byte 0 would be taken for the
    // index.
    const uint32_t longPageOffset = s.inquiry.Word(48);
    a->LongPageLengthIndex = longPageOffset != 0 ? s.inquiry.Byte(longPageOffset) : 0;
    a->HalftoneNum = CopyList(s.inquiry, 66, a->HalftoneIndex, sizeof(a->HalftoneIndex));
    a->ErrorDiffusionNum = CopyList(s.inquiry, 68, a->DiffusionIndex, sizeof(a->DiffusionIndex));
    // A 0 falls back to the bound stored above: byte 78 at 0 and byte 71 at 8 give 8.
    a->Reserved2[0] = s.inquiry.Byte(78) != 0 ? s.inquiry.Byte(78) : a->GrayPixelBound;
    a->Reserved2[1] = s.inquiry.Byte(79) != 0 ? s.inquiry.Byte(79) : a->ColorPixelBound;
    a->ApplyLearningData = s.inquiry.Bit(97, 4) ? 1 : 0;
    // High byte first: table bytes 0x02 and 0x58 give 600.
    a->SlaveOpticalRes = hasEat ? uint16_t((s.eat[2] << 8) | s.eat[3]) : 0;

    uint32_t caps[4] = {};
    // rule.word indexes caps unchecked, so rows must keep it within 0 to 3.
    for (const CapRule& rule : kCapRules)
        caps[rule.word] |= Evaluate(s, rule);
    a->ScannerCapability0 = caps[0];
    a->ScannerCapability1 = caps[1];
    a->ScannerCapability2 = caps[2];
    a->ScannerCapability3 = caps[3];

    // Features come last so that they win over the device's own data. The two bits cleared here
    // arrive in bit 4 of inquiry byte 52 and bit 0 of byte 51.
    if (model->GetFeature(KS_FEATURE_DEVICE_JPEG))
        a->ImageType &= ~uint32_t(0x1000 | 0x10000);
    if (model->GetFeature(KS_FEATURE_MINIMUM_RES_75))
        a->MinimumRes = 75;
    if (model->GetFeature(KS_FEATURE_FIXED_PIXEL_BOUNDS))
        FixedPixelBounds(a);
}
