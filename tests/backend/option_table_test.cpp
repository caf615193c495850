// The option table as frontends see it after an open: every entry's name,
// title, type, unit, kind of constraint and advanced flag, and the
// capabilities of the options whose capabilities do not depend on the
// device or on other options. The rows are the interface's own table.
#include <gtest/gtest.h>
#include <sane/sane.h>

#include <cstring>

#include "frontend/backend_entry.h"
#include "option_test_handle.h"
#include "options/option_index.h"

namespace {

// Short names keep a table row on one line; SaneType turns them into SANE's own types. The
// enumerators of all four enums share one scope, so no name may appear twice, hence G for the type
// but GROUP for the capabilities.
enum Type { B, I, F, S, G, BTN };
// NONE belongs to the unit alone; the constraint has its own CNONE because the two stand side by
// side in a row.
enum Unit { NONE, DPI, MM, PCT };
// Just the kind of constraint is recorded. The limits and list entries may depend on the device
// and are left to other tests.
enum Constraint { CNONE, CRANGE, CLIST };
// SEL stands for select and detect together, RO for detect alone and GROUP for no capability at
// all. These three are compared for equality, so an unexpected extra bit such as inactive fails
// too.
enum Caps { ANY, SEL, RO, GROUP };  // ANY: depends on the device or on other options

// One expected option. The fields are filled by position, so a change in their order has to be
// carried through all rows of the table.
struct Row {
  // The test looks the descriptor up by this number and not by the row's place, so each row needs
  // its own index. An option inserted in the middle shifts the numbers of all that follow.
  int index;
  // The empty text of option 0 is not the same as null: it is compared exactly, while a null
  // accepts either a missing or an empty name.
  const char* name;  // null for a group
  // Compared for options whose title changes later as well, so it has to be the title right after
  // the open: \"Sensitivity\" for index 107, for example, which other choices turn into
  // \"Threshold\".
  const char* title;
  Type type;
  Unit unit;
  Constraint constraint;
  // Kept apart from caps so that the flag is checked even in rows marked ANY, and so that SEL, RO
  // and GROUP need no second form with the flag added.
  bool advanced;
  // ANY leaves the capabilities open; the name, title, type, unit, constraint and advanced flag of
  // such a row are still compared.
  Caps caps;
};

// The identity texts (34 to 36, 49) are read-only: a frontend must not
// replace what the device reports.
const Row kTable[] = {
    {0, "", "Number of options", I, NONE, CNONE, false, RO},
    {1, nullptr, "Scan Mode", G, NONE, CNONE, false, GROUP},
    {2, "mode", "Scan Mode", S, NONE, CLIST, false, SEL},
    {3, "resolution", "Scan Resolution", I, DPI, CRANGE, false, SEL},
    {4, "preview", "Preview", B, NONE, CNONE, false, SEL},
    {5, "source", "Scan Source", S, NONE, CLIST, false, SEL},
    {6, nullptr, "Geometry", G, NONE, CNONE, false, GROUP},
    {7, "tl-x", "Top-left x", F, MM, CRANGE, false, SEL},
    {8, "tl-y", "Top-left y", F, MM, CRANGE, false, SEL},
    {9, "br-x", "Bottom-right x", F, MM, CRANGE, false, SEL},
    {10, "br-y", "Bottom-right y", F, MM, CRANGE, false, SEL},
    {11, "center-alignment", "Center Alignment", B, NONE, CNONE, false, ANY},
    {12, "long-paper-scan", "Long paper scan", B, NONE, CNONE, false, ANY},
    {13, nullptr, "Multi-Feed Detection", G, NONE, CNONE, true, GROUP},
    {14, "ultrasonic", "Ultrasonic Detection", S, NONE, CLIST, true, ANY},
    {15, "ultrasonic-sensitivity", "Ultrasonic Detection Sensitivity", S, NONE, CLIST, true, ANY},
    {16, "additional-length-detection", "Additional Length Detection", S, NONE, CLIST, true, ANY},
    {17, "additional-length-detection-length", "Length", F, NONE, CRANGE, true, ANY},
    {18, "stop-scanning-after-multifeed", "Stop Scanning after Multi-Feed", B, NONE, CNONE, true, ANY},
    {19, "stop-scanning-after-multifeed-mode", "Stop Scanning after Multi-Feed Mode", S, NONE, CLIST, true, ANY},
    {20, "stop-scanning-after-multifeed-ask-mode-status", "Status", I, NONE, CRANGE, true, ANY},
    {21, nullptr, "Power Management", G, NONE, CNONE, false, GROUP},
    {22, "powersaving", "Energy Saving", S, NONE, CLIST, false, ANY},
    {23, "powersaving-time", "Energy Saving [minute]", I, NONE, CRANGE, false, ANY},
    {24, "poweroff", "Power Off", S, NONE, CLIST, false, ANY},
    {25, "poweroff-time", "Power off [minute]", I, NONE, CRANGE, false, ANY},
    {26, nullptr, "Enhancement", G, NONE, CNONE, false, GROUP},
    {27, "brightness", "Brightness", F, PCT, CRANGE, false, ANY},
    {28, "contrast", "Contrast", F, PCT, CRANGE, false, ANY},
    {29, "gamma-table", "Image intensity", I, NONE, CRANGE, false, ANY},
    {30, "red-gamma-table", "Red intensity", I, NONE, CRANGE, false, ANY},
    {31, "green-gamma-table", "Green intensity", I, NONE, CRANGE, false, ANY},
    {32, "blue-gamma-table", "Blue intensity", I, NONE, CRANGE, false, ANY},
    {33, nullptr, "Scanner Information", G, NONE, CNONE, false, GROUP},
    {34, "serial-number", "Serial Number", S, NONE, CNONE, false, RO},
    {35, "scanner-model-name", "Scanner Model", S, NONE, CNONE, false, RO},
    {36, "device-info", "Device Information", S, NONE, CNONE, false, RO},
    {37, "padscan-count", "ADF Pad Count", I, NONE, CNONE, false, ANY},
    {38, "reset-padscan-count", "Reset Pad Count", BTN, NONE, CNONE, false, ANY},
    {39, "roller-count", "ADF Roller Count", I, NONE, CNONE, false, ANY},
    {40, "reset-roller-count", "Reset Roller Count", BTN, NONE, CNONE, false, ANY},
    {41, "reverse-roller-count", "Reverse Roller Count", I, NONE, CNONE, false, ANY},
    {42, "reset-reverse-roller-count", "Reset Reverse Roller Count", BTN, NONE, CNONE, false, ANY},
    {43, "pickup-roller-count", "Pickup Roller Count", I, NONE, CNONE, false, ANY},
    {44, "reset-pickup-roller-count", "Reset Pickup Roller Count", BTN, NONE, CNONE, false, ANY},
    {45, "adf-simplex-count", "ADF Simplex Count", I, NONE, CNONE, false, ANY},
    {46, "adf-duplex-count", "ADF Duplex Count", I, NONE, CNONE, false, ANY},
    {47, "flatbed-count", "Flatbed Count", I, NONE, CNONE, false, ANY},
    {48, "get-adf-status", "ADFStatus", I, NONE, CNONE, false, RO},
    {49, "get-born-date", "Born Date", S, NONE, CNONE, false, RO},
    {50, nullptr, "Calibration", G, NONE, CNONE, false, GROUP},
    {51, "manual-calibration", "Calibration", BTN, NONE, CNONE, false, ANY},
    {52, nullptr, "Image Processing", G, NONE, CNONE, true, GROUP},
    {53, "autocropdeskew", "Auto Crop Deskew", B, NONE, CNONE, true, ANY},
    {54, "crop-adjust-top", "Adjust Top", F, MM, CRANGE, true, ANY},
    {55, "crop-adjust-bottom", "Adjust Bottom", F, MM, CRANGE, true, ANY},
    {56, "crop-adjust-left", "Adjust Left", F, MM, CRANGE, true, ANY},
    {57, "crop-adjust-right", "Adjust Right", F, MM, CRANGE, true, ANY},
    {58, "bad-pixel-removal", "Bad Pixel Removal", B, NONE, CNONE, true, ANY},
    {59, "flatbed-multi-crop", "Flatbed Multiple Crop", B, NONE, CNONE, true, ANY},
    {60, "bg-setting", "Background Setting", S, NONE, CLIST, true, ANY},
    {61, "rotate", "Rotate", S, NONE, CLIST, true, SEL},
    {62, "auto-orientation-mode", "Auto Orientation Mode", S, NONE, CLIST, true, ANY},
    {63, "punch-hole-removal", "Punch Hole Removal", B, NONE, CNONE, true, ANY},
    {64, "blank-page-removal", "Blank Page Removal", B, NONE, CNONE, true, ANY},
    {65, "blank-page-removal-mode", "Blank Page Removal Mode", S, NONE, CLIST, true, ANY},
    {66, "blank-page-threshold", "Blank Page Removal Threshold", I, PCT, CRANGE, true, ANY},
    {67, "blank-page-image-size", "Blank Page Removal Image Size (KB)", F, NONE, CRANGE, true, ANY},
    {68, "color-dropout", "Color Dropout", S, NONE, CLIST, true, ANY},
    {69, "adv-color-dropout", "Advanced Color Dropout", B, NONE, CNONE, true, ANY},
    {70, "adv-color-dropout-mode", "Mode", S, NONE, CLIST, true, ANY},
    {71, "adv-color-dropout-threshold", "Threshold", I, NONE, CRANGE, true, ANY},
    {72, "color-dropout-custom-color-red", "Red", I, NONE, CRANGE, true, ANY},
    {73, "color-dropout-custom-color-green", "Green", I, NONE, CRANGE, true, ANY},
    {74, "color-dropout-custom-color-blue", "Blue", I, NONE, CRANGE, true, ANY},
    {75, "despeckle", "Despeckle", B, NONE, CNONE, true, ANY},
    {76, "despeckle-ratio", "Noise Radius", I, NONE, CRANGE, true, ANY},
    {77, "despeckle-dotsnumber", "Noise Number", I, NONE, CRANGE, true, ANY},
    {78, "form-line-removal", "Line Removal", S, NONE, CLIST, true, ANY},
    {79, "form-line-removal-line-length", "Line Removal Line Length (mm)", I, NONE, CRANGE, true, ANY},
    {80, "invert", "Invert", B, NONE, CNONE, true, SEL},
    {81, "descreen", "Descreen", B, NONE, CNONE, true, SEL},
    {82, "filter-mode", "Filter", S, NONE, CLIST, true, SEL},
    {83, "mirror", "Mirror", B, NONE, CNONE, true, SEL},
    {84, "bg-color-setting", "Background Color Setting", S, NONE, CLIST, true, ANY},
    {85, "split-image", "Split Image", S, NONE, CLIST, true, SEL},
    {86, "edge-cleanup", "Edge Cleanup", B, NONE, CNONE, true, ANY},
    {87, "edge-cleanup-color", "Edge Cleanup Color", S, NONE, CLIST, true, ANY},
    {88, "edge-cleanup-range", "Edge Cleanup Range", I, MM, CRANGE, true, ANY},
    {89, "edge-extend", "Edge Extend", B, NONE, CNONE, true, ANY},
    {90, "book-scan-correction", "Book Scan Correction", B, NONE, CNONE, true, ANY},
    {91, nullptr, "Merge Two Sides", G, NONE, CNONE, true, GROUP},
    {92, "merge-two-sides-mode", "Merge Two Sides Mode", S, NONE, CLIST, true, ANY},
    {93, nullptr, "Background processing", G, NONE, CNONE, true, GROUP},
    {94, "background-processing", "Background processing", S, NONE, CLIST, true, ANY},
    {95, "background-processing-sensitivity", "Sensitivity", I, NONE, CRANGE, true, ANY},
    {96, "background-processing-setting", "Mode", S, NONE, CLIST, true, ANY},
    {97, "background-processing-fillcolor-gray", "Gray", I, NONE, CRANGE, true, ANY},
    {98, "background-processing-fillcolor-r", "Red", I, NONE, CRANGE, true, ANY},
    {99, "background-processing-fillcolor-g", "Green", I, NONE, CRANGE, true, ANY},
    {100, "background-processing-fillcolor-b", "Blue", I, NONE, CRANGE, true, ANY},
    {101, nullptr, "Patch Code", G, NONE, CNONE, true, GROUP},
    {102, "patch-code-detection", "Patch Code Detection", B, NONE, CNONE, true, ANY},
    {103, nullptr, "Document Type", G, NONE, CNONE, false, GROUP},
    {104, "gray_doc_type", "Gray", S, NONE, CLIST, false, ANY},
    {105, "gray_doc_threshold", "Threshold", I, NONE, CRANGE, false, ANY},
    {106, "binarization", "Binarization", S, NONE, CLIST, false, ANY},
    {107, "binarization-value", "Sensitivity", I, NONE, CRANGE, false, ANY},
    {108, "binarization-brightness", "Brightness", F, PCT, CRANGE, false, ANY},
    {109, nullptr, "Cache", G, NONE, CNONE, true, GROUP},
    {110, "cachemode", "Mode", S, NONE, CLIST, true, SEL},
    {111, "cachemode-use-default", "Default", B, NONE, CNONE, true, SEL},
    {112, "cachemode-value", "Memory Size", I, NONE, CRANGE, true, ANY},
    {113, nullptr, "Extra Scan Settings", G, NONE, CNONE, false, GROUP},
    {114, "eject-paper-opposite-side", "Eject paper to opposite side", B, NONE, CNONE, false, ANY},
    {115, "stop-eject-after-scan-length", "Stop eject paper after scan length", B, NONE, CNONE, false, ANY},
    {116, "eject-paper", "Eject paper", BTN, NONE, CNONE, false, ANY},
    {117, nullptr, "Feeding", G, NONE, CNONE, false, GROUP},
    {118, "prefeed", "Pre-Feed", B, NONE, CNONE, false, ANY},
    {119, "prefeed-time", "Pre-Feed time (seconds)", F, NONE, CRANGE, false, ANY},
    {120, nullptr, "Multi-Stream", G, NONE, CNONE, true, GROUP},
    {121, "multistream-list", "Multi-Stream List", S, NONE, CLIST, true, ANY},
    {122, nullptr, "Color Match", G, NONE, CNONE, true, GROUP},
    {123, "color-match-type", "Color Match", S, NONE, CLIST, true, ANY},
    {124, nullptr, "Auto Color Detection", G, NONE, CNONE, false, GROUP},
    {125, "auto-color-front-noncolor-mode", "Front Page Non Color Output Mode", S, NONE, CLIST, false, ANY},
    {126, "auto-color-front-sensitivity", "Front Page Auto Color Sensitivity", I, NONE, CRANGE, false, ANY},
    {127, "auto-color-front-mode", "Front Page Auto Color Mode", S, NONE, CLIST, false, ANY},
    {128, "auto-color-back-noncolor-mode", "Back Page Non Color Output Mode", S, NONE, CLIST, false, ANY},
    {129, "auto-color-back-sensitivity", "Back Page Auto Color Sensitivity", I, NONE, CRANGE, false, ANY},
    {130, "auto-color-back-mode", "Back Page Auto Color Mode", S, NONE, CLIST, false, ANY},
    {131, nullptr, "Advanced Scan Source Setting", G, NONE, CNONE, false, GROUP},
    {132, "auto-scan-source-setting", "Auto Scan Source Setting", S, NONE, CLIST, false, ANY},
    {133, nullptr, "Flip Side Rotation", G, NONE, CNONE, false, GROUP},
    {134, "flip-side-rotation", "Flip Side Rotation", S, NONE, CLIST, false, ANY},
};

// The translation from table letters to SANE constants is written out case by case, so the numeric
// order of the two enums does not have to agree.
SANE_Value_Type SaneType(Type t) {
  // There is no default label, which lets a compiler warn when a new enumerator is not handled
  // here.
  switch (t) {
    case B: return SANE_TYPE_BOOL;
    case I: return SANE_TYPE_INT;
    case F: return SANE_TYPE_FIXED;
    case S: return SANE_TYPE_STRING;
    case G: return SANE_TYPE_GROUP;
    case BTN: return SANE_TYPE_BUTTON;
  }
  // Not reached for a declared enumerator, but an enum variable could hold another number and the
  // function must return something.
  return SANE_TYPE_GROUP;
}

SANE_Unit SaneUnit(Unit u) {
  switch (u) {
    case DPI: return SANE_UNIT_DPI;
    case MM: return SANE_UNIT_MM;
    case PCT: return SANE_UNIT_PERCENT;
    // NONE leaves the switch and shares the final return, so no unit and an undeclared number give
    // the same answer.
    case NONE: break;
  }
  return SANE_UNIT_NONE;
}

// Of SANE's constraint kinds only ranges and string lists have a letter here. A row for an option
// with a word list would need a new enumerator and a case.
SANE_Constraint_Type SaneConstraint(Constraint c) {
  switch (c) {
    case CRANGE: return SANE_CONSTRAINT_RANGE;
    case CLIST: return SANE_CONSTRAINT_STRING_LIST;
    case CNONE: break;
  }
  return SANE_CONSTRAINT_NONE;
}

TEST(OptionTable, EveryEntryAsTheInterfaceGivesIt) {
  // An option added without a row, or a row without an option, stops the test here before any
  // index is looked up. The count is taken from the array, so it needs no upkeep.
  ASSERT_EQ(sizeof kTable / sizeof kTable[0], static_cast<size_t>(NUM_OPTIONS));
  // Needed before the handle is built: a gated option would carry the inactive bit and nothing
  // else. Index 53, for instance, would lose its advanced flag and fail its row.
  SetAllFeatures(1);
  // Built from the default device record and examined before any option is set, so values and
  // capabilities are those of a fresh open.
  Kestova_Scanner* s = MakeTestHandle();
  for (const Row& r : kTable) {
    // The descriptor is fetched through the backend's entry point, the way a frontend gets it, and
    // not from s->opt.
    const SANE_Option_Descriptor* d = sane_kestova_ds_get_option_descriptor(s, r.index);
    // Fatal on purpose, since the checks that follow read through the pointer.
    ASSERT_NE(d, nullptr) << r.index;
    // A null in the row marks a heading. It cannot go through the string comparison, because that
    // would reject an empty name where null is expected.
    if (r.name)
      EXPECT_STREQ(d->name, r.name) << r.index;
    else
      EXPECT_TRUE(d->name == nullptr || d->name[0] == '\0') << r.index;
    EXPECT_STREQ(d->title, r.title) << r.index;
    EXPECT_EQ(d->type, SaneType(r.type)) << r.index;
    EXPECT_EQ(d->unit, SaneUnit(r.unit)) << r.index;
    EXPECT_EQ(d->constraint_type, SaneConstraint(r.constraint)) << r.index;
    // The flag is reduced to true or false first; the masked bit itself is not 1 and would not
    // compare equal to a bool.
    EXPECT_EQ((d->cap & SANE_CAP_ADVANCED) != 0, r.advanced) << r.index;
    // The advanced flag has just been checked, so it is taken out. Index 110, advanced and
    // selectable, then compares equal to the same two bits as index 2, which is not advanced.
    const SANE_Int base = d->cap & ~SANE_CAP_ADVANCED;
    switch (r.caps) {
      // Both bits are required. SANE expects an option that can be set from software to be
      // readable too.
      case SEL: EXPECT_EQ(base, SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT) << r.index; break;
      // Equality also proves that the select bit is missing, which is what keeps a frontend from
      // offering the option for editing.
      case RO: EXPECT_EQ(base, SANE_CAP_SOFT_DETECT) << r.index; break;
      // A heading has nothing to read or set, so no bit may remain once the advanced flag is
      // removed.
      case GROUP: EXPECT_EQ(base, 0) << r.index; break;
      case ANY: break;
    }
    // Switches, fixed point numbers and integers occupy a single word. The two index conditions
    // leave out 29 to 32, the gamma tables, which are integers too but hold many. Sizes of texts,
    // buttons and headings are not compared.
    if (r.type == B || r.type == F || (r.type == I && r.index < 29) || (r.type == I && r.index > 32))
      EXPECT_EQ(d->size, static_cast<SANE_Int>(sizeof(SANE_Word))) << r.index;
    // Sizes are in bytes: 256 entries of four bytes make 1024. A frontend allocates its buffer
    // from this figure, so a wrong one would make it pass too little memory.
    if (r.index >= 29 && r.index <= 32) EXPECT_EQ(d->size, static_cast<SANE_Int>(256 * sizeof(SANE_Word))) << r.index;
  }
  // The descriptors belong to the handle, so it can be released only after the last row has been
  // compared.
  FreeTestHandle(s);
}

}  // namespace
