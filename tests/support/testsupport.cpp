#include "support/testsupport.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace testsupport {

std::string MakeTempDir(const char* tag)
{
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/" + tag + "-XXXXXX";
    char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
}

TempDir::TempDir(const char* tag) : path(MakeTempDir(tag)) {}

TempDir::~TempDir()
{
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove_all(path, ec);
}

}  // namespace testsupport
