/*
 * Tests the registry that turns a 32-bit error number into a module name, found by the high half,
 * and a text, and the trace lines printed from them. The tables belong to the whole process and
 * entries stay in them, so the tests compare counts before and after instead of expecting fixed
 * totals.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/automation.h"
#include "platform/msgbox.h"
#include "srclib/core/debug.h"
#include "support/tracecapture.h"
#include "srclib/files/file.h"
#include "srclib/files/memfile.h"
#include "srclib/core/zpvmerr.h"

namespace {

using testsupport::TTraceCapture;

// The generic texts depend on the low 16 bits alone, so the module half may be anything: 0x3801
// and 0xFF25 give 0x3801FF25, which reads "Not found".
TEST(ErrRegistry, GenericTextsBelongToTheLowHalfInEveryModule)
{
    const std::pair<u16, const char*> generic[] = {
        {0xFF01, "Alloc fail"},         {0xFF02, "Lock fail"},         {0xFF03, "Reallock fail"},
        {0xFF04, "Handle not locked"},  {0xFF21, "Index out of range"}, {0xFF22, "Buffer too small"},
        {0xFF23, "Bad params"},         {0xFF24, "Out of range"},      {0xFF25, "Not found"},
        {0xFF26, "Invalid format"},     {0xFF27, "General error"},     {0xFFFE, "Unknown error"},
        {0xFFFF, "Not implemented feature"},
    };
    for (u32 module : {0x0000u, 0x3000u, 0x0801u, 0x3801u, 0xFFFFu}) {
        for (auto [code, text] : generic) {
            const char* got = ErrGetText((module << 16) | code);
            ASSERT_NE(got, nullptr) << std::hex << module << " " << code;
            EXPECT_STREQ(got, text);
        }
    }
    // Codes between the generic ones have no text of their own.
    for (u32 err : {0xFF05u, 0xFF20u, 0xFF28u, 0xFFFDu, 0u, 0x30000000u + 0xFF00u})
        EXPECT_EQ(ErrGetText(err), nullptr) << std::hex << err;
}

TEST(ErrRegistry, FileLayerAndMemoryFileRegisterThemselvesOnce)
{
    // Other tests of this program may have started the file layer already.
    ASSERT_EQ(FSInit(5), ERR_NOERR);
    // Taken after the first FSInit, so the file layer's own entries are already counted and
    // another start must leave both numbers alone.
    const u16 modules = ErrModuleCount(), texts = ErrTextCount();
    EXPECT_STREQ(ErrGetModule(FILENOTFOUND), "FILES");
    EXPECT_STREQ(ErrGetText(FILENOTFOUND), "File not found");
    EXPECT_STREQ(ErrGetText(ERR_FILE), "General file service error");
    // A module that is registered, a number without a text.
    EXPECT_EQ(ErrGetText(ALREADYEXISTS), nullptr);
    EXPECT_EQ(ErrGetText(0x3000FF00), nullptr);
    EXPECT_STREQ(ErrGetText(0x3000FF25), "Not found");
    FSDone();
    ASSERT_EQ(FSInit(5), ERR_NOERR);  // a second start-up adds nothing (and asserts nothing)
    FSDone();
    EXPECT_EQ(ErrModuleCount(), modules);
    EXPECT_EQ(ErrTextCount(), texts);

    // An earlier test may have created a memory file already; then its entries are in the counts
    // and the expected rise is 0 instead of 1.
    const bool memBefore = ErrGetModule(MEM_EXCEEDMAXSIZE) != nullptr;
    {
        // Two files, so that the second would show a double registration. Both are gone before the
        // checks, so the entries must outlive the objects.
        CMemFile a(0, 0, 16, 16, TRUE);
        CMemFile b(0, 0, 16, 16, TRUE);
    }
    EXPECT_STREQ(ErrGetModule(MEM_EXCEEDMAXSIZE), "Memory file");
    EXPECT_STREQ(ErrGetText(MEM_EXCEEDMAXSIZE), "Exceeded given maximum size of the file");
    EXPECT_EQ(ErrModuleCount(), modules + (memBefore ? 0 : 1));
    EXPECT_EQ(ErrTextCount(), texts + (memBefore ? 0 : 1));
    // The setup's error names now read the registered texts.
    EXPECT_STREQ(ErrText(FILENOTFOUND), "File not found");
}

TEST(ErrRegistry, PrintWritesTheTraceLines)
{
    // Registering a number twice is refused with BADPARAMS, so no other test in this process may
    // claim module 0x0C01 or this text.
    ASSERT_EQ(ErrRegisterModule(0x0C01, "Effects"), ERR_NOERR);
    ASSERT_EQ(ErrRegisterText(0x0C010003, "No effect memory"), ERR_NOERR);
    struct Case {
        u32 err;
        const char* comment;
        const char* trace;
    };
    // A null comment prints no comment line, an empty one prints the line with nothing after the
    // colon. Plain "Unknown" is the fallback for a number without a text, while "Unknown error" is
    // the generic text of 0xFFFE.
    const Case cases[] = {
        {0x0C010003, "loading", "Module(0x0C01): Effects, Error(0x0003): No effect memory\nComment: loading\n"},
        {0x0C010004, nullptr, "Module(0x0C01): Effects, Error(0x0004): Unknown\n"},
        {0x0C01FF22, "", "Module(0x0C01): Effects, Error(0xFF22): Buffer too small\nComment: \n"},
        {0x7777000A, nullptr, "Module(0x7777): Unknown, Error(0x000A): Unknown\n"},
        {0x7777FFFE, nullptr, "Module(0x7777): Unknown, Error(0xFFFE): Unknown error\n"},
    };
    for (const Case& c : cases) {
        TTraceCapture trace;
        ErrPrint(c.err, c.comment);
        EXPECT_EQ(trace.Text(), c.trace);
    }
}

// Each table takes what it has room for, and nothing past it. Run in a
// process of its own: the registry is the program's for the whole run.
TEST(ErrRegistryDeathTest, FullTablesAndMistakesAreRefused)
{
    // The threadsafe style starts the program anew for this test alone, so entries made by earlier
    // tests are not in the tables. The child fills both tables to their limits; then six calls are
    // refused, each raising an assertion box that takes one queued IDIGNORE.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string failed;
            auto check = [&](bool ok, const char* what) {
                // A failed expectation in the child would not reach the parent, so mistakes are
                // gathered as text and leave through stderr and exit code 1.
                if (!ok)
                    failed += std::string(what) + "; ";
            };
            static char names[MODULE_COUNT + 1][8];
            for (u16 i = ErrModuleCount(); i < MODULE_COUNT; ++i) {
                // Numbering goes on from the present count: with 5 modules known, the first new
                // one is M5 with number 0x6005. The last is 0x6000 + MODULE_COUNT - 1, which the
                // check for a module given twice relies on.
                std::snprintf(names[i], sizeof names[i], "M%u", i);
                check(ErrRegisterModule(static_cast<u16>(0x6000 + i), names[i]) == ERR_NOERR, "module with room");
            }
            for (u16 i = ErrTextCount(); i < ERROR_COUNT; ++i)
                check(ErrRegisterText(0x60000000u + i, "text") == ERR_NOERR, "text with room");
            check(AutoBoxesShown().empty(), "no box while there is room");

            for (int i = 0; i < 6; ++i)
                AutoBoxAnswer(IDIGNORE);
            check(ErrRegisterModule(0x7000, "one too many") == OUTOFRANGE, "21st module");
            check(ErrRegisterText(0x70000001, "one too many") == OUTOFRANGE, "101st text");
            check(ErrGetModule(0x70000001) == nullptr, "21st module not kept");
            check(ErrGetText(0x70000001) == nullptr, "101st text not kept");
            check(ErrRegisterModule(0x6000 + MODULE_COUNT - 1, "again") == BADPARAMS, "module twice");
            check(ErrRegisterText(0x60000000u + ERROR_COUNT - 1, "again") == BADPARAMS, "text twice");
            check(ErrRegisterModule(0x7001, nullptr) == BADPARAMS, "null name");
            check(ErrRegisterText(0x70010001, nullptr) == BADPARAMS, "null text");
            check(ErrModuleCount() == MODULE_COUNT && ErrTextCount() == ERROR_COUNT, "counts");
            check(AutoBoxesShown().size() == 6, "each mistake asserted");
            check(std::string(ErrGetText(0x60000000u + ERROR_COUNT - 1)) == "text", "last text");
            if (!failed.empty())
                std::fprintf(stderr, "failed: %s\n", failed.c_str());
            std::_Exit(failed.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
