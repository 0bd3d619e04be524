// Saving over a file that the saver itself holds open: the old file is let
// go only once the new one is whole, and a failure leaves it as it was.
#include "srclib/files/replacefile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/filelayer.h"

namespace {

using testsupport::FileLayerTest;

struct THeld {
    CFile* file = nullptr;
    int letGo = 0;
};

// Writes what the held file holds, and one more byte.
ERR CopyPlusOne(CFile* pFile, void* pArg)
{
    CFile* held = static_cast<THeld*>(pArg)->file;
    std::string s(held->GetSize(), '\0');
    u32 got = 0, put = 0;
    if (ERR e = held->ReadAt(s.data(), 0, static_cast<u32>(s.size()), &got))
        return e;
    s += "+";
    return pFile->Write(s.data(), static_cast<u32>(s.size()), &put);
}

void Close(void* pArg)
{
    auto* h = static_cast<THeld*>(pArg);
    delete h->file;
    h->file = nullptr;
    ++h->letGo;
}

class ReplaceHeld : public FileLayerTest {
protected:
    static ERR SaveHeld(THeld* h, BOOL* pbLetGo)
    {
        return FSWriteReplacingHeld("C:\\f.dat", FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, CopyPlusOne, Close, h,
                                    pbLetGo);
    }
    void Hold(THeld* h)
    {
        h->file = g_pfnFileOpen("C:\\f.dat", FM_READ | FM_WRITE, nullptr);
        ASSERT_NE(h->file, nullptr);
    }
};

TEST_F(ReplaceHeld, TheHeldFileIsLetGoJustBeforeItIsReplaced)
{
    sb.Put("f.dat", "old");
    THeld h;
    Hold(&h);
    // The plain form cannot replace a file held open, and keeps it.
    EXPECT_NE(FSWriteReplacing("C:\\f.dat", FM_READ | FM_WRITE | FM_CREATE | FM_TRUNCATE, CopyPlusOne, &h),
              ERR_NOERR);
    EXPECT_EQ(sb.Get(sb.Host("f.dat")), "old");

    BOOL bLetGo = FALSE;
    EXPECT_EQ(SaveHeld(&h, &bLetGo), ERR_NOERR);
    EXPECT_TRUE(bLetGo);
    EXPECT_EQ(h.letGo, 1);
    EXPECT_EQ(sb.Get(sb.Host("f.dat")), "old+");
    EXPECT_FALSE(std::filesystem::exists(sb.Host("f.dat" + std::string(FS_TEMP_SUFFIX))));
}

TEST_F(ReplaceHeld, ANewFileThatCannotBeWrittenKeepsTheHeldOneAndItsHolder)
{
    sb.Put("f.dat", "old");
    // The name the new file is written under is taken by a folder.
    std::filesystem::create_directories(sb.Host("f.dat" + std::string(FS_TEMP_SUFFIX)));
    THeld h;
    Hold(&h);
    BOOL bLetGo = TRUE;
    EXPECT_NE(SaveHeld(&h, &bLetGo), ERR_NOERR);
    EXPECT_FALSE(bLetGo);
    EXPECT_EQ(h.letGo, 0);
    delete h.file;
    EXPECT_EQ(sb.Get(sb.Host("f.dat")), "old");
    EXPECT_EQ(FSWriteReplacingHeld("C:\\f.dat", FM_WRITE, CopyPlusOne, nullptr, &h, nullptr), BADPARAMS);
}

}  // namespace
