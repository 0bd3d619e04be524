// Helpers shared by the test programs.
#pragma once

#include <string>

namespace testsupport {

// A fresh folder under the system's temporary folder; empty on failure.
std::string MakeTempDir(const char* tag);

// A temporary folder removed with everything in it when the object goes.
struct TempDir {
    explicit TempDir(const char* tag = "mbtest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
};

}  // namespace testsupport
