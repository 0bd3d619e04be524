#include <gtest/gtest.h>

#include <cstring>

#include "srclib/core/random.h"

namespace {

// The installer reaches the same tables through its own entry point.
TEST(SetupLang, InitLanguageTablesMakesEnglishCurrent)
{
    std::memset(g_pLang, 0, sizeof *g_pLang);
    InitLanguageTables();
    EXPECT_STREQ(g_pLang->szName, "English");
    EXPECT_EQ(g_pLang->abClass[static_cast<u8>('7')], LANG_DIGIT);
    EXPECT_EQ(LangStrCmpI("Setup.INI", "setup.ini"), 0);
}

}  // namespace
