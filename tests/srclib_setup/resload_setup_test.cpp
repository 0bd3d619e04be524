// The resource loader and cache in the installer's library: "file:"
// locators load, numbered errors, the locked resources reported at the end.
#include <gtest/gtest.h>

#include <string>

#include "srclib/files/winfile.h"
#include "srclib/gfx/bmp.h"
#include "srclib/gfx/resload.h"
#include "support/sandbox.h"
#include "support/tracecapture.h"

namespace {

class ResloadSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSInit(8);
        ASSERT_EQ(WinFSInit(), 0u);
        CBitmap b;
        ASSERT_EQ(b.Create(6, 2, PF_24, nullptr, BL_BACKWARD), 0u);
        ASSERT_EQ(BMPSave("C:\\logo.bmp", &b, BL_BACKWARD), 0u);
    }
    void TearDown() override
    {
        WinFSDone();
        FSDone();
    }
    testsupport::SandboxDrives drives;
};

}  // namespace

TEST_F(ResloadSetup, FileLocatorsLoadAndErrorsAreNumbers)
{
    CDefRL def;
    void* r = nullptr;
    ASSERT_EQ(def.Load(RT_BITMAP, "file:/logo.bmp", &r, -1), 0u);
    EXPECT_EQ(static_cast<CBitmap*>(r)->GetWidth(), 6);
    EXPECT_EQ(def.Unload(RT_BITMAP, &r), 0u);
    EXPECT_EQ(def.Load(RT_BITMAP, "file:/logo.bmp", nullptr, -1), 0xFF23u);
    // No images with parameters in this library: the type goes on down the
    // chain, which ends here.
    EXPECT_EQ(def.Load(RT_IMAGE, "file:/logo.bmp,1,1", &r, -1), 0u);
    EXPECT_EQ(r, nullptr);
    void* other = &def;
    EXPECT_EQ(def.Unload(RT_IMAGE, &other), 0xFF23u);
    CRL base;
    EXPECT_EQ(base.Load(RT_BITMAP, "x", &r, -1), 0xFFFFu);
}

TEST_F(ResloadSetup, TheCacheReportsWhatIsStillLocked)
{
    CDefRL def;
    void* held = nullptr;
    testsupport::TTraceCapture trace;
    {
        CRLCache cache(&def, 256, 102400, CRLCache::DefaultSize);
        ASSERT_EQ(cache.Load(RT_BITMAP, "file:/logo.bmp", &held, -1), 0u);
    }
    EXPECT_NE(trace.Text().find("Locked resource (0x00000009, 66 bytes): file:/logo.bmp\n"), std::string::npos)
        << trace.Text();
    EXPECT_NE(trace.Text().find("RLCache "), std::string::npos);
    def.Unload(RT_BITMAP, &held);
}
