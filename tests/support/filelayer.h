// The file layer as a program sets it up (the mount table, then the Windows
// file system), over a sandbox of drives of the test's own; torn down after
// each test. Fixture of every suite that reaches files through g_pfnFileOpen.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/hostpath.h"
#include "srclib/files/winfile.h"
#include "support/sandbox.h"

namespace testsupport {

class FileLayerTest : public ::testing::Test {
protected:
    explicit FileLayerTest(u16 wMounts = 50) : m_wMounts(wMounts) {}

    void SetUp() override
    {
        ASSERT_EQ(FSInit(m_wMounts), ERR_NOERR);
        ASSERT_EQ(WinFSInit(), ERR_NOERR);
    }
    void TearDown() override
    {
        WinFSDone();
        FSDone();
    }

    // Opens a file through the file layer for reading (others may read too).
    static CFile* Open(const std::string& path, ERR* pErr = nullptr)
    {
        ERR err = ERR_NOERR;
        CFile* f = g_pfnFileOpen(path.c_str(), FM_READ | FM_SHAREREAD, &err);
        if (pErr)
            *pErr = err;
        return f;
    }
    // The same for a host path, named through Z:.
    static CFile* OpenHost(const std::string& path) { return Open(PlatHostToZ(path)); }

    // The whole content of a file read through the file layer; "<error>"
    // when it cannot be opened or read. pErr gets the open's error.
    static std::string ReadAll(const std::string& path, ERR* pErr = nullptr)
    {
        ERR err = ERR_NOERR;
        CFile* f = Open(path, &err);
        if (pErr)
            *pErr = err;
        if (!f)
            return std::string("<") + ErrText(err) + ">";
        std::string s(f->GetSize(), '\0');
        u32 got = 0;
        err = f->Read(s.data(), static_cast<u32>(s.size()), &got);
        delete f;
        if (err != ERR_NOERR && !(s.empty() && err == ERR_EOF))
            return std::string("<") + ErrText(err) + ">";
        return s;
    }

    SandboxDrives sb;

private:
    u16 m_wMounts;
};

}  // namespace testsupport
