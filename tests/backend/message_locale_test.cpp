// The language number sane_init takes from the message locale: the
// frontend's locale is set here as a frontend sets it, from locales made
// for the test (LOCPATH), under the names a user may give them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "backend_state.h"
#include "frontend/backend_entry.h"

namespace {

std::string g_locales;

class MessageLocale : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/ks_locale_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    g_locales = dir;
    for (const char* name : {"zh_TW", "zh_CN"}) {
      const std::string cmd = std::string("localedef -i ") + name + " -f UTF-8 " + g_locales + "/" + name +
                              ".UTF-8 >/dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    // The same locale under other names: letters in other case, and
    // without the code set.
    ASSERT_EQ(symlink("zh_TW.UTF-8", (g_locales + "/ZH_tw.Utf-8").c_str()), 0);
    ASSERT_EQ(symlink("zh_TW.UTF-8", (g_locales + "/zh_TW").c_str()), 0);
    setenv("LOCPATH", g_locales.c_str(), 1);
  }
  static void TearDownTestSuite() {
    std::setlocale(LC_MESSAGES, "C");
    unsetenv("LOCPATH");
    std::system(("rm -rf '" + g_locales + "'").c_str());
  }
};

TEST_F(MessageLocale, GivesTheLanguageNumber) {
  const struct {
    const char* locale;
    DWORD language;
  } cases[] = {
      {"zh_TW.UTF-8", KS_LANG_ZH_TW}, {"ZH_tw.Utf-8", KS_LANG_ZH_TW}, {"zh_CN.UTF-8", KS_LANG_ZH_CN},
      {"zh_TW", KS_LANG_ENGLISH},     {"C", KS_LANG_ENGLISH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    ASSERT_NE(std::setlocale(LC_MESSAGES, c.locale), nullptr);
    g_dwLangId = 99;
    ASSERT_EQ(sane_kestova_ds_init(nullptr, nullptr), SANE_STATUS_GOOD);
    EXPECT_EQ(g_dwLangId, c.language);
    sane_kestova_ds_exit();
  }
}

}  // namespace
