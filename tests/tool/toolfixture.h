// The tool mode as the program sets it up, for tests: the tool's display
// with the game's queue hook and the tool menu on the main window, the file
// layer over a sandbox whose program folder C:\Game holds "blank.ini", the
// script runtime and the resource cache, the tool's hooks installed.
// Everything the tool commands leave is taken down after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "srclib/gfx/font.h"
#include "srclib/gfx/resload.h"
#include "srclib/files/mount.h"
#include "support/sandbox.h"
#include "tooldisplay.h"

class COSWindow;
class CUIText;

namespace tooltest {

// What the scripts called Mark with, in order.
extern std::vector<int> g_marks;

class ToolTest : public ToolDisplay {
protected:
    void SetUp() override;
    void TearDown() override;

    // The main window as the platform's window.
    // The state bits (MF_GRAYED, MF_CHECKED) of a menu item of the main window.
    unsigned MenuState(unsigned id) const;
    // An OS-window event of the main window, processed at once through the
    // queue's hooks; the answer.
    uintptr_t Event(u32 code, uintptr_t param1 = 0, uintptr_t param2 = 0);
    // Runs what is due in the queue.
    void RunQueue();
    // A command as the menu gives it: posted, then run.
    void Command(u32 id);
    // A new project in the program folder (made from blank.ini), open in
    // g_pProject.
    void OpenProject(const char* name = "p.qpj");
    // The source of a script value at the container path.
    void PutScript(const char* path, const char* name, const std::string& text);
    // A string value at the container path.
    void PutString(const char* path, const char* name, const char* text);
    // The OS window with that title, null when none.
    static COSWindow* WindowTitled(const std::string& title);
    static std::string Slurp(const std::string& path);
    // A visible text control on the root view over the buffer, holding the
    // text, drawn with a font the fixture keeps.
    CUIText* MakeText(char* buffer, u32 size, const char* text);
    // The tool's interface files (content/Tool Interface/) at
    // C:\Tool Interface\, where "/Tool Interface/" finds them.
    void PutToolInterface();
    // Under a real X server: lets the windows show what they drew, then
    // photographs the whole screen into the PNG file; ImageMagick's exit code.
    int PhotographScreen(const std::string& png);

    testsupport::SandboxDrives sb;
    std::unique_ptr<CFont> font;
    CDefRL loader;
    CRLCache cache{&loader, 500, 0x100000, CRLCache::DefaultSize};
};

// Runs this test program again under Xvfb (a screen of "WxHxDEPTH") in the
// child role (CHILD_ROLE), whose argument is the PNG file artefacts/<name>
// of the build folder, kept there for people to look at. Skips without
// xvfb-run.
void PhotographUnderXvfb(const char* role, const std::string& name, const char* screen = "1024x768x24");

}  // namespace tooltest
