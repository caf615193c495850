// The sources and the long-paper support of a flat-interface device, from
// its ScanMethod, its ScannerCapability and the feeder's hard maximum
// length that the driver gives (tag 11), as the open records them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend_state.h"
#include "device/device_features.h"
#include "loading/lld_binding.h"

namespace {

DWORD g_hard_length = 0;
std::vector<WORD> g_tags_read;

BOOL FakeGeneralOperation(BYTE operation, WORD tag, DWORD, WORD, void* data) {
  if (operation != 1) return FALSE;
  g_tags_read.push_back(tag);
  std::memcpy(data, &g_hard_length, sizeof g_hard_length);
  return TRUE;
}

struct Flat {
  Kestova_Scanner* s;
  explicit Flat(WORD method, DWORD capability = 0, WORD adf_max_length = 4200) {
    g_bNewKsApi = 0;
    GeneralOperation = FakeGeneralOperation;
    g_tags_read.clear();
    s = static_cast<Kestova_Scanner*>(std::calloc(1, sizeof(Kestova_Scanner)));
    s->hw = static_cast<Kestova_Device*>(std::calloc(1, sizeof(Kestova_Device)));
    s->ability_ex.ScanMethod = method;
    s->ability_ex.ScannerCapability = capability;
    s->ability_ex.ADFMaxLength = adf_max_length;
  }
  ~Flat() {
    GeneralOperation = nullptr;
    for (auto& e : s->hw->source_list) std::free(e);
    std::free(s->hw);
    std::free(s);
  }
  std::string Sources() const {
    std::string names;
    for (int i = 0; i < 7 && s->hw->source_list[i]; ++i) names += std::string(names.empty() ? "" : ",") + s->hw->source_list[i];
    return names;
  }
};

TEST(FlatSources, ScanMethodGivesTheSourcesInOrder) {
  const struct {
    WORD method;
    const char* sources;
    bool duplex;
    bool long_paper_possible;
  } cases[] = {
      {0x80, "Flatbed", false, false},
      {0x20, "Flatbed", false, false},
      {0xA0, "Automatic,Flatbed", false, true},
      {0x40, "ADF Front", false, true},
      {0x10, "ADF Front", false, true},
      {0x04, "ADF Duplex,ADF Front,ADF Back", true, true},
      {0x104, "ADF Duplex,ADF Back", true, true},   // front only through 0x50
      {0x144, "ADF Duplex,ADF Front,ADF Back", true, true},
      {0x204, "ADF Duplex,ADF Front", true, true},  // no rear
      {0x304, "ADF Duplex", true, true},
      {0x08, "Transparence", false, true},
      {0xE4, "Automatic,Flatbed,ADF Duplex,ADF Front,ADF Back", true, true},
      {0x00, "", false, false},
  };
  g_hard_length = 9000;  // longer than the feeder: long paper wherever it is possible
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    Flat f(c.method);
    ASSERT_EQ(AddSourcesAndLongPaper(f.s), SANE_STATUS_GOOD);
    EXPECT_EQ(f.Sources(), c.sources);
    EXPECT_EQ(g_bSupportDuplex, c.duplex ? 1 : 0);
    EXPECT_EQ(f.s->bSupportLongPageScan, c.long_paper_possible ? 1 : 0);
    // The hard length is asked for only where long paper is possible.
    EXPECT_EQ(g_tags_read, c.long_paper_possible ? std::vector<WORD>{11} : std::vector<WORD>{});
  }
}

// Long paper stays only when the feeder's hard maximum length is longer
// than ADFMaxLength; capability bit 10 makes it possible on a flatbed too.
TEST(FlatSources, LongPaperNeedsAHardLengthBeyondTheFeedersMaximum) {
  const struct {
    WORD method;
    DWORD capability;
    DWORD hard_length;
    bool long_paper;
  } cases[] = {
      {0x40, 0, 4201, true}, {0x40, 0, 4200, false}, {0x40, 0, 4199, false}, {0x40, 0, 0, false},
      {0x80, 0x400, 4201, true}, {0x80, 0x400, 4200, false}, {0x80, 0x3FF, 9000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + "/" + std::to_string(c.capability) + "/" + std::to_string(c.hard_length));
    g_hard_length = c.hard_length;
    Flat f(c.method, c.capability, 4200);
    ASSERT_EQ(AddSourcesAndLongPaper(f.s), SANE_STATUS_GOOD);
    EXPECT_EQ(f.s->bSupportLongPageScan, c.long_paper ? 1 : 0);
    if (c.capability != 0x3FF) EXPECT_EQ(f.s->dwLongPageLength, c.hard_length);
  }
}

}  // namespace
