// An installation as the installer leaves it, on a sandbox of drives, and
// the uninstaller run over it in this process with its boxes answered by
// automation. Beside it stand the canaries: another product's files, links
// and registry entry, and the user's own files, which no run may touch.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "support/sandbox.h"

namespace uninsttest {

// One shortcut line in the installer's form: ten quoted fields, "0" for an
// empty text.
std::string ShortcutLine(const std::string& args, const std::string& name, const std::string& target,
                         const std::string& workDir, const std::string& group, bool desktop);

// The [Uninstall] messages the installer copies from install.ini.
std::map<std::string, std::string> DefaultMessages();
// The list a removal that kept the players' files leaves in their folder:
// the messages, the folder with the number of its folders setup made, and
// the folders of the platform's places setup made that are still there.
std::string KeptList(int made, const std::vector<std::string>& folders,
                     const std::string& target = "C:\\Games\\Prod\\");

struct TIni {
    std::vector<std::string> files;
    std::vector<std::string> shortcuts;
    std::map<std::string, std::string> messages = DefaultMessages();
    std::string target = "C:\\Games\\Prod\\";
    bool hasTarget = true;
    std::string keyName = "Prod";
    bool hasKey = true;
    // [DESTINATION] MADE (none written when negative), PLAYERS (none when
    // empty) and [FOLDERS].
    int made = -1;
    std::string players;
    std::vector<std::string> folders;
    // The text as the installer writes it: sections in the order first
    // written, "key = value" lines ending in CR LF.
    std::string Text() const;
};

class UninstTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // The product: C:\Games\Prod with its files, a file in the Windows and
    // one in the system folder, its links (group "Kids\Prod", a desktop
    // link) and its registry entry; returns the zuninst.ini that lists them.
    TIni Install();
    // Writes zuninst.ini into C:\<folder> (plain, or packed as the installer
    // packs it).
    void WriteIni(const TIni& ini, const std::string& folder = "Games/Prod", bool packed = false);
    // Runs the uninstaller with the command line, answering the boxes in
    // order; returns the boxes shown as "caption|text" lines. exitCode gets
    // what the run returned.
    std::vector<std::string> Run(const std::string& cmdLine, const std::vector<int>& answers);
    int exitCode = -1;
    // Called by Run with every box once it is answered (AutoBoxWatch).
    void (*boxWatch)(const AutoBoxShown& box) = nullptr;

    // The canaries and the checks that they are whole.
    void PlantCanaries();
    void ExpectCanaries();

    bool Exists(const std::string& rel) const { return std::filesystem::exists(std::filesystem::symlink_status(sb.Host(rel))); }
    std::string ProgramsRel(const std::string& rel) const { return "Users/Start Menu/Programs/" + rel; }
    std::string DesktopRel(const std::string& rel) const { return "Users/Desktop/" + rel; }
    static std::string RegValue(const std::string& key);

    testsupport::SandboxDrives sb;
};

}  // namespace uninsttest
