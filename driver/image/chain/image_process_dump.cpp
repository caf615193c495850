// DumpImageProcessVariables: the debug dump of a stage list, one line with
// the stage's name and one line per field of its parameter block. Which
// fields a block shows is a table of field descriptions per stage id.
#include <cstddef>
#include <cstring>

#include "image/chain/image_process.h"
#include "image/chain/image_process_name_table.h"
#include "image/chain/image_process_parameters.h"
#include "log/driver_log.h"

namespace {

// Prints a stage list to the debug log straight from the caller's entries, so it needs no built
// chain. DumpImageProcessVariables checks the debug level, then takes each entry's stage id to
// FindLayout, which picks a field table from kLayouts. DumpField_ then reads each listed field out
// of the raw parameter block by byte offset, through ReadField, and hands it to DbgPrintf. The
// tables are constant and nothing is kept between calls. An id's layout must describe the block
// type that really comes with that id, since blocks arrive untyped.
enum class FieldKind { Dword, Byte, Double, Fraction };

// The format and the kind must agree: one %d for Dword and Byte, one floating conversion for
// Double, two %d for Fraction. The format reaches DbgPrintf as a run-time string, with the
// non-literal warning switched off around DumpField_, so a mismatch would not be reported when
// building.
struct DumpField {
    const char* pszFormat;
    FieldKind kind;
    size_t offset;
};

// Joins a set of stage ids to the one field list they share. Both pointers refer to the constant
// arrays below and own nothing.
struct DumpLayout {
    const DWORD* pIds;
    size_t idCount;
    const DumpField* pFields;
    size_t fieldCount;
};

// Taking the offset from the struct member keeps an entry right when the struct is rearranged. The
// kind is still chosen by hand: naming Dword for a one-byte member would compile and print
// neighbouring bytes as well.
#define KS_FIELD(format, kind, type, member) \
    DumpField { format, FieldKind::kind, offsetof(type, member) }

using Px = CImageProcess_Parameter_Pixel;
using Cg = CImageProcess_Parameter_ColorToGray;
using La = CImageProcess_Parameter_G8ToLineart;
using Ht = CImageProcess_Parameter_G8ToHalftone;
using Yd = CImageProcess_Parameter_YCCToC24;
using Ye = CImageProcess_Parameter_C24ToQ9YCC;
using Sc = CImageProcess_Parameter_Scale;
using Ct = CImageProcess_Parameter_CutImage;
using Ld = CImageProcess_Parameter_LineDifference;
using Cp = CImageProcess_Parameter_ColorPixel;
using Tg = CImageProcess_Parameter_TolvaYCC422ToTrueGray;
using Tc = CImageProcess_Parameter_TolvaCisPack;
using Kc = CImageProcess_Parameter_KH10RgbCisPack;
using Hm = CImageProcess_Parameter_HorizontalMirror;
using Lr = CImageProcess_Parameter_LeftRightPadding;
using Mw = CImageProcess_Parameter_ModifyWidth;

// Each id belongs in one list only, because FindLayout stops at the first match and a second
// listing would have no effect.
const DWORD kPixelIds[] = {1, 4, 7, 8, 9, 10, 11, 12, 15, 18, 26, 0xFFFE};
const DumpField kPixelFields[] = {KS_FIELD(" -> Pixel : %d", Dword, Px, Pixel)};

const DWORD kGreyIds[] = {2, 3, 5, 6};
const DumpField kGreyFields[] = {
    KS_FIELD(" -> Pixel : %d", Dword, Cg, Pixel),
    KS_FIELD(" -> CofficientR : %.3f", Double, Cg, CofficientR),
    KS_FIELD(" -> CofficientG : %.3f", Double, Cg, CofficientG),
    KS_FIELD(" -> CofficientB : %.3f", Double, Cg, CofficientB),
    KS_FIELD(" -> ColorFilter : %d", Byte, Cg, ColorFilter),
};

const DWORD kLineartIds[] = {13};
const DumpField kLineartFields[] = {
    KS_FIELD(" -> Pixel : %d", Dword, La, Pixel),
    KS_FIELD(" -> bThreshold : %d", Byte, La, bThreshold),
};

const DWORD kHalftoneIds[] = {14};
const DumpField kHalftoneFields[] = {
    KS_FIELD(" -> Pixel : %d", Dword, Ht, Pixel),
    KS_FIELD(" -> blCustomHalftoneTable : %d", Byte, Ht, blCustomHalftoneTable),
    KS_FIELD(" -> bTableIndex : %d", Byte, Ht, bTableIndex),
};

// Both ids are read through the same parameter struct, so a change to that struct affects the dump
// of stages 16 and 29 alike.
const DWORD kYccDecodeIds[] = {16, 29};
const DumpField kYccDecodeFields[] = {
    KS_FIELD(" -> Pixel : %d", Dword, Yd, Pixel),
    KS_FIELD(" -> fYCCRPart : %.3f", Double, Yd, fYCCRPart),
    KS_FIELD(" -> fYCCGPart : %.3f", Double, Yd, fYCCGPart),
    KS_FIELD(" -> fYCCBPart : %.3f", Double, Yd, fYCCBPart),
    KS_FIELD(" -> blApplyGamma : %d", Byte, Yd, blApplyGamma),
};

const DWORD kYccEncodeIds[] = {17};
const DumpField kYccEncodeFields[] = {
    KS_FIELD(" -> Pixel : %d", Dword, Ye, Pixel),
    KS_FIELD(" -> fYCCRPart : %.3f", Double, Ye, fYCCRPart),
    KS_FIELD(" -> fYCCGPart : %.3f", Double, Ye, fYCCGPart),
    KS_FIELD(" -> fYCCBPart : %.3f", Double, Ye, fYCCBPart),
};

const DWORD kScaleIds[] = {19, 20, 21};
// The dwYRateFraction entry is a single Fraction field that prints two DWORDs, the one at the
// member's offset and the one four bytes after it.
const DumpField kScaleFields[] = {
    KS_FIELD(" -> dwSrcWidth : %d", Dword, Sc, dwSrcWidth),
    KS_FIELD(" -> dwSrcLength : %d", Dword, Sc, dwSrcLength),
    KS_FIELD(" -> dwDestWidth : %d", Dword, Sc, dwDestWidth),
    KS_FIELD(" -> dwDestLength : %d", Dword, Sc, dwDestLength),
    KS_FIELD(" -> dwYRateFraction : %d/%d", Fraction, Sc, dwYRateFraction),
    KS_FIELD(" -> dwBitsPerPixel : %d", Dword, Sc, dwBitsPerPixel),
};

const DWORD kCutIds[] = {22};
const DumpField kCutFields[] = {
    KS_FIELD(" -> Pixel : %d", Dword, Ct, Pixel),
    KS_FIELD(" -> blColor : %d", Byte, Ct, blColor),
    KS_FIELD(" -> blDelayCutTop : %d", Byte, Ct, blDelayCutTop),
    KS_FIELD(" -> dwCutLeft : %d", Dword, Ct, dwCutLeft),
    KS_FIELD(" -> dwCutRight : %d", Dword, Ct, dwCutRight),
    KS_FIELD(" -> dwCutTop : %d", Dword, Ct, dwCutTop),
};

const DWORD kLineDifferenceIds[] = {23};
// Array elements are separate entries with byte offsets, not indexes: the elements are DWORDs, so
// element 2 lies at + 8.
const DumpField kLineDifferenceFields[] = {
    KS_FIELD(" -> Pixel : %d", Dword, Ld, Pixel),
    DumpField{" -> dwSkipLines[0] : %d", FieldKind::Dword, offsetof(Ld, dwSkipLines) + 0},
    DumpField{" -> dwSkipLines[1] : %d", FieldKind::Dword, offsetof(Ld, dwSkipLines) + 4},
    DumpField{" -> dwSkipLines[2] : %d", FieldKind::Dword, offsetof(Ld, dwSkipLines) + 8},
};

const DWORD kColorPixelIds[] = {24, 25, 27};
const DumpField kColorPixelFields[] = {
    KS_FIELD(" -> Pixel : %d", Dword, Cp, Pixel),
    KS_FIELD(" -> blColor : %d", Byte, Cp, blColor),
};

const DWORD kTrueGrayIds[] = {30};
const DumpField kTrueGrayFields[] = {
    KS_FIELD(" -> Pixel : %d", Dword, Tg, Pixel),
    KS_FIELD(" -> blApplyGamma : %d", Byte, Tg, blApplyGamma),
};

const DWORD kTolvaCisIds[] = {31};
const DumpField kTolvaCisFields[] = {
    KS_FIELD(" -> dwLeft : %d", Dword, Tc, dwLeft),
    KS_FIELD(" -> dwPixels : %d", Dword, Tc, dwPixels),
    KS_FIELD(" -> dwPixelSize : %d", Dword, Tc, dwPixelSize),
    KS_FIELD(" -> dwResolution : %d", Dword, Tc, dwResolution),
    KS_FIELD(" -> blReverse : %d", Byte, Tc, blReverse),
};

const DWORD kKh10CisIds[] = {32};
// The bSectionOrder elements are single bytes, so their offsets rise by 1, unlike the steps of 4
// used for dwSkipLines. Entries print in the order they stand here, which need not be the order of
// the struct's members.
const DumpField kKh10CisFields[] = {
    KS_FIELD(" -> dwPixelsPerSection : %d", Dword, Kc, dwPixelsPerSection),
    KS_FIELD(" -> dwBytesPerPixel : %d", Dword, Kc, dwBytesPerPixel),
    KS_FIELD(" -> dwLeft : %d", Dword, Kc, dwLeft),
    KS_FIELD(" -> dwPixels : %d", Dword, Kc, dwPixels),
    KS_FIELD(" -> blReverse : %d", Byte, Kc, blReverse),
    KS_FIELD(" -> blNotReorderSection : %d", Byte, Kc, blNotReorderSection),
    KS_FIELD(" -> blNotCutUnUsedPixels : %d", Byte, Kc, blNotCutUnUsedPixels),
    DumpField{" -> bSectionOrder[0] : %d", FieldKind::Byte, offsetof(Kc, bSectionOrder) + 0},
    DumpField{" -> bSectionOrder[1] : %d", FieldKind::Byte, offsetof(Kc, bSectionOrder) + 1},
    DumpField{" -> bSectionOrder[2] : %d", FieldKind::Byte, offsetof(Kc, bSectionOrder) + 2},
    DumpField{" -> bSectionOrder[3] : %d", FieldKind::Byte, offsetof(Kc, bSectionOrder) + 3},
    KS_FIELD(" -> bCutSection0Left : %d", Byte, Kc, bCutSection0Left),
    KS_FIELD(" -> bCutSection0Right : %d", Byte, Kc, bCutSection0Right),
    KS_FIELD(" -> bCutSection1Left : %d", Byte, Kc, bCutSection1Left),
    KS_FIELD(" -> bCutSection1Right : %d", Byte, Kc, bCutSection1Right),
    KS_FIELD(" -> bCutSection2Left : %d", Byte, Kc, bCutSection2Left),
    KS_FIELD(" -> bCutSection2Right : %d", Byte, Kc, bCutSection2Right),
    KS_FIELD(" -> bCutSection3Left : %d", Byte, Kc, bCutSection3Left),
    KS_FIELD(" -> bCutSection3Right : %d", Byte, Kc, bCutSection3Right),
};

const DWORD kMirrorIds[] = {33};
const DumpField kMirrorFields[] = {
    KS_FIELD(" -> dwPixelPerLine : %d", Dword, Hm, dwPixelPerLine),
    KS_FIELD(" -> dwBytePerPixel : %d", Dword, Hm, dwBytePerPixel),
};

const DWORD kPaddingIds[] = {34};
const DumpField kPaddingFields[] = {
    KS_FIELD(" -> dwSourceBytesPerLine : %d", Dword, Lr, dwSourceBytesPerLine),
    KS_FIELD(" -> dwLeftPaddingBytes : %d", Dword, Lr, dwLeftPaddingBytes),
    KS_FIELD(" -> dwRightPaddingBytes : %d", Dword, Lr, dwRightPaddingBytes),
    KS_FIELD(" -> bPaddingValue : %d", Byte, Lr, bPaddingValue),
};

const DWORD kWidthIds[] = {35};
const DumpField kWidthFields[] = {
    KS_FIELD(" -> dwSrcBytesPerLine : %d", Dword, Mw, dwSrcBytesPerLine),
    KS_FIELD(" -> dwDstBytesPerLine : %d", Dword, Mw, dwDstBytesPerLine),
    KS_FIELD(" -> bPaddingValue : %d", Byte, Mw, bPaddingValue),
};

#undef KS_FIELD

// The counts come from sizeof, so adding an id or a field to an array needs no other edit. This
// holds only for true arrays; a pointer argument would give a wrong count.
#define KS_LAYOUT(ids, fields) \
    DumpLayout { ids, sizeof(ids) / sizeof(ids[0]), fields, sizeof(fields) / sizeof(fields[0]) }

// Stage 28 (software gamma) shows nothing beyond its name.
const DumpLayout kLayouts[] = {
    KS_LAYOUT(kPixelIds, kPixelFields),
    KS_LAYOUT(kGreyIds, kGreyFields),
    KS_LAYOUT(kLineartIds, kLineartFields),
    KS_LAYOUT(kHalftoneIds, kHalftoneFields),
    KS_LAYOUT(kYccDecodeIds, kYccDecodeFields),
    KS_LAYOUT(kYccEncodeIds, kYccEncodeFields),
    KS_LAYOUT(kScaleIds, kScaleFields),
    KS_LAYOUT(kCutIds, kCutFields),
    KS_LAYOUT(kLineDifferenceIds, kLineDifferenceFields),
    KS_LAYOUT(kColorPixelIds, kColorPixelFields),
    KS_LAYOUT(kTrueGrayIds, kTrueGrayFields),
    KS_LAYOUT(kTolvaCisIds, kTolvaCisFields),
    KS_LAYOUT(kKh10CisIds, kKh10CisFields),
    KS_LAYOUT(kMirrorIds, kMirrorFields),
    KS_LAYOUT(kPaddingIds, kPaddingFields),
    KS_LAYOUT(kWidthIds, kWidthFields),
};

#undef KS_LAYOUT

// Searches the layouts in order and returns a pointer into the constant table, or null when no
// list holds the id. Id 29, for example, is found as the second id of the YCC decode layout, while
// 28 is in no list and gives null.
const DumpLayout* FindLayout(DWORD stageId) {
    for (const DumpLayout& layout : kLayouts) {
        for (size_t i = 0; i < layout.idCount; ++i) {
            if (layout.pIds[i] == stageId) {
                return &layout;
            }
        }
    }
    return nullptr;
}

// Copying the bytes avoids any demand on the block's alignment and any aliasing trouble from
// casting the pointer. T must be trivially copyable, and no length is checked: offset plus
// sizeof(T) has to lie inside the block.
template <class T>
T ReadField(const BYTE* block, size_t offset) {
    T value;
    std::memcpy(&value, block + offset, sizeof(value));
    return value;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The kind decides both how many bytes are read and which argument type follows the format.
// Integers are widened or cast to int to suit %d, so a byte of 200 prints as 200 and not as a
// character.
void DumpField_(int level, const DumpField& field, const BYTE* block) {
    switch (field.kind) {
        case FieldKind::Dword:
            DbgPrintf(level, field.pszFormat, static_cast<int>(ReadField<DWORD>(block, field.offset)));
            break;
        case FieldKind::Byte:
            DbgPrintf(level, field.pszFormat, static_cast<int>(ReadField<BYTE>(block, field.offset)));
            break;
        case FieldKind::Double:
            DbgPrintf(level, field.pszFormat, ReadField<double>(block, field.offset));
            break;
        // The two halves are read four bytes apart and fill the two conversions in order, so
        // stored values 3 and 2 print as 3/2.
        case FieldKind::Fraction:
            DbgPrintf(level, field.pszFormat, static_cast<int>(ReadField<DWORD>(block, field.offset)),
                      static_cast<int>(ReadField<DWORD>(block, field.offset + 4)));
            break;
    }
}
#pragma GCC diagnostic pop

}  // namespace

void DumpImageProcessVariables(int level, DWORD count, const CImageProcess_InitializeParameter* list) {
    // The negative test comes before the cast, which would turn -1 into a huge unsigned level. A
    // dump appears when the debug level is at least the requested one: at debug level 3, a call
    // with level 3 prints and one with level 4 does not.
    if (list == nullptr || level < 0 || GetDebugLevel() < static_cast<DWORD>(level)) {
        return;
    }
    for (DWORD i = 0; i < count; ++i) {
        const char* name = FindStageName(list[i].dwStageId);
        // An id without a name still gets its line, with a question mark, so the zero-based stage
        // numbers in the log stay unbroken.
        if (name == nullptr) {
            DbgPrintf(level, "ImageProcess Stage %d : ?", static_cast<int>(i));
        } else {
            DbgPrintf(level, "ImageProcess Stage %d : %s", static_cast<int>(i), name);
        }
        const DumpLayout* layout = FindLayout(list[i].dwStageId);
        const BYTE* block = static_cast<const BYTE*>(list[i].pParameter);
        // Without a layout or a block only the name line is printed, and the loop moves on to the
        // next stage. A null block is thus tolerated here, although building a chain from the same
        // list would fail on it.
        if (layout == nullptr || block == nullptr) {
            continue;
        }
        for (size_t f = 0; f < layout->fieldCount; ++f) {
            DumpField_(level, layout->pFields[f], block);
        }
    }
}
