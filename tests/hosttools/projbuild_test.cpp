// The project builder as an author meets it: a value-base text becomes a
// project whose every script has code compiled against the game's natives
// and the project's own variables, stamped with the natives' version so
// the game plays it as stored; a script that cannot get code is named and
// nothing is written (the old project stays whole), and the sample game's
// own text builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/natives/natives.h"
#include "game/valuebase.h"
#include "script/runtime.h"
#include "srclib/core/ptrcache.h"
#include "srclib/files/bfhp.h"
#include "support/runprog.h"
#include "support/sandbox.h"
#include "support/testsupport.h"
#include "support/vecfile.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SandboxDrives;

std::string Projbuild() { return testsupport::BuiltProgram("hosttools/projbuild"); }

void Write(const std::string& path, const std::string& data)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// A script value's ini lines: the key in its container's section and its
// own section, one numbered line for each line of the text (TextSize counts
// the text, its line ends and the terminator, or a little more).
std::string Script(const std::string& section, const std::string& name, const std::string& text)
{
    std::string out = "[" + section + name + "]\nSize=12\nType=34\nTextSize=" + std::to_string(text.size() + 2) + "\n";
    int line = 0;
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        out += std::to_string(++line) + "=." + text.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return out;
}

// A small game: a view whose entry reads a global and goes to another view,
// a hot spot whose template holds both its script and the signature, and
// an inventory item given to a native.
std::string Game(const std::string& entry = "if Visits == 0 then GoToView(\"Hall\", 0, 0)\\s",
                 const std::string& moreInHall = "")
{
    return "[/]\nTemplates=container\nWorld=container\nGlobals=container\nInventory=container\n"
           "[/Templates/]\nPlaneView=container\nDoor=container\nItem=container\n"
           "[/Templates/PlaneView/]\nType=str:PlaneView\nOnEntry Descr=str:void\n"
           "[/Templates/Door/]\nType=str:HotSpot\nOnLButtonDown Descr=str:void, int x, int y\n"
           "OnLButtonDown=script\n" +
           Script("/Templates/Door/", "OnLButtonDown", "InvAdd(Key)\\s Visits = x + y\\s") +
           "[/Templates/Item/]\nType=str:Inventory Item\n"
           "[/World/]\nHall=container\n"
           "[/World/Hall/]\nTemplate=str:PlaneView\nOnEntry=script\nDoor=container\n" + moreInHall +
           Script("/World/Hall/", "OnEntry", entry) +
           "[/World/Hall/Door/]\nTemplate=str:Door\n"
           "[/Globals/]\nVisits=long:0\n"
           "[/Inventory/]\nKey=container\n"
           "[/Inventory/Key/]\nTemplate=str:Item\n";
}

std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    const size_t at = text.find(what);
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

// A built project read back: its stored stamp and the scripts without code.
struct Built {
    bool opened = false;
    u32 version = 0;
    u32 scripts = 0;
    std::vector<std::string> withoutCode;
};

class ScriptCounter : public CVBWalker {
public:
    ScriptCounter(CValueBase* vb, Built* out) : CVBWalker(vb), out_(out) {}
    int Visit(CContainer*, const char*, const TVBRecord* r) override
    {
        if (r->Type() != VBT_SCRIPT)
            return 0;
        ++out_->scripts;
        if (r->Size() < 12 || ReadU32LE(r->Payload() + 4) == 0)
            out_->withoutCode.push_back(GetPath());
        return 0;
    }

private:
    Built* out_;
};

Built ReadProject(const std::string& path)
{
    Built b;
    std::ifstream in(path, std::ios::binary);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto* file = new testsupport::CVecFile(std::move(bytes));
    auto pool = std::make_unique<CBFHP>(nullptr, FALSE);
    if (pool->Open(file) != ERR_NOERR) {
        delete file;
        return b;
    }
    std::unique_ptr<CHandlePool> storage(pool.release());
    CPtrCache cache(500, 0x20000, 0x20000, 16, CValueBase::ReleaseCacheEntry);
    ERR err;
    std::unique_ptr<CValueBase> vb = CValueBase::Open(storage, &cache, &err);
    if (!vb)
        return b;
    b.opened = true;
    if (CContainer* root = vb->GetContainer(vb->GetRootContainer())) {
        if (const TVBRecord* r = root->FindByName("ScriptVersion", VBT_LONG))
            b.version = ReadU32LE(r->Payload());
        vb->ReleaseContainer(root);
    }
    ScriptCounter counter(vb.get(), &b);
    counter.SetPath("/", 0);
    vb.reset();
    cache.Purge(0);
    return b;
}

// The stamp the game's runtime has: the built-ins and the game's natives.
u32 GameStamp()
{
    static const ScriptRegistrar kGameApi[] = {RegisterNativesModule2, RegisterNativesModule1};
    EXPECT_EQ(g_ScriptRuntime.Start(kGameApi, 2), ERR_NOERR);
    const u32 stamp = g_ScriptRuntime.m_dwStamp;
    g_ScriptRuntime.Stop();
    return stamp;
}

class ProjectBuilder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(Projbuild())) << "projbuild was not built"; }

    std::string P(const std::string& rel) const { return tmp.path + "/" + rel; }

    struct Outcome {
        int code = -1;
        std::string text;
    };
    Outcome Run(const std::vector<std::string>& argv)
    {
        const std::string log = P("log" + std::to_string(++runs_) + ".txt");
        Outcome o;
        o.code = testsupport::RunProgram(argv, {}, 120000, log, true);
        o.text = SandboxDrives::Get(log);
        return o;
    }

    testsupport::TempDir tmp{"mbprojbuild"};
    int runs_ = 0;
};

TEST_F(ProjectBuilder, CompilesEveryScriptAndStampsTheNatives)
{
    Write(P("game.ini"), Game());
    Write(P("game.qpj"), "an old project");
    // The tool runs with the folder it is started in left alone.
    const fs::path before = fs::current_path();
    const Outcome o = Run({Projbuild(), P("game.qpj"), P("game.ini")});
    ASSERT_EQ(o.code, 0) << o.text;
    EXPECT_NE(o.text.find("2 scripts compiled"), std::string::npos) << o.text;
    const Built b = ReadProject(P("game.qpj"));
    ASSERT_TRUE(b.opened);
    EXPECT_EQ(b.scripts, 2u);
    EXPECT_TRUE(b.withoutCode.empty()) << b.withoutCode.front();
    EXPECT_EQ(b.version, GameStamp());
    EXPECT_FALSE(fs::exists(P("game.qpj.new~")));
    EXPECT_FALSE(fs::exists(before / "comp_err.txt"));
    EXPECT_EQ(o.text.find("Warning"), std::string::npos) << o.text;
}

// A missing ";" compiles, and the call after it is lost: the build is made
// all the same, and says so with the script, the line and the column of
// each warning. Scripts that compile quietly are not named.
TEST_F(ProjectBuilder, ShowsTheCompilersWarningsAndStillBuilds)
{
    Write(P("game.ini"), Game("SetCursor(\"arrow\")\nSetCursor(\"hand\")\\s\nVisits\\s"));
    const Outcome o = Run({Projbuild(), P("game.qpj"), P("game.ini")});
    ASSERT_EQ(o.code, 0) << o.text;
    const std::string script = "/World/Hall/OnEntry: ";
    EXPECT_NE(o.text.find(script + "(2, 18): Warning: Returned value not used - removed from stack"),
              std::string::npos)
        << o.text;
    EXPECT_NE(o.text.find(script + "(3, 7): Warning: Returned value not used - removed from stack"), std::string::npos)
        << o.text;
    EXPECT_EQ(o.text.find("/Templates/Door/OnLButtonDown"), std::string::npos) << o.text;
    EXPECT_NE(o.text.find("2 scripts compiled, natives " + std::to_string(GameStamp()) + "; 2 warnings above"),
              std::string::npos)
        << o.text;
    const Built b = ReadProject(P("game.qpj"));
    EXPECT_EQ(b.scripts, 2u);
    EXPECT_TRUE(b.withoutCode.empty());
}

TEST_F(ProjectBuilder, NamesEveryScriptLeftWithoutCodeAndWritesNothing)
{
    // {what, the ini, what the message names}
    struct Case {
        const char* what;
        std::string ini;
        std::vector<std::string> names;
    };
    const std::string noDescr =
        Game("Write(0)\\s", "OnExit=script\n") + Script("/World/Hall/", "OnExit", "Write(1)\\s");
    const Case cases[] = {
        {"a syntax error", Game("GoToView(\"Hall\", 0\\s"), {"/World/Hall/OnEntry: it does not compile: "}},
        {"an unknown native", Game("Jump(3)\\s"), {"/World/Hall/OnEntry: it does not compile: "}},
        {"a global the project lacks", Game("Lives = 3\\s"), {"/World/Hall/OnEntry: it does not compile"}},
        {"a script without a signature", noDescr, {"/World/Hall/OnExit: it has no signature", "OnExit Descr"}},
        {"two bad scripts, both named", Replaced(Game("Jump(3)\\s"), "x + y", "x +"),
         {"/World/Hall/OnEntry: ", "/Templates/Door/OnLButtonDown: ", "2 of 2 scripts"}},
    };
    for (const Case& c : cases) {
        Write(P("bad.ini"), c.ini);
        Write(P("bad.qpj"), "the old project");
        const Outcome o = Run({Projbuild(), P("bad.qpj"), P("bad.ini")});
        EXPECT_EQ(o.code, 1) << c.what << "\n" << o.text;
        for (const std::string& name : c.names)
            EXPECT_NE(o.text.find(name), std::string::npos) << c.what << ": no " << name << " in\n" << o.text;
        EXPECT_NE(o.text.find("is not written"), std::string::npos) << c.what << "\n" << o.text;
        EXPECT_EQ(SandboxDrives::Get(P("bad.qpj")), "the old project") << c.what;
        EXPECT_FALSE(fs::exists(P("bad.qpj.new~"))) << c.what;
    }
}

TEST_F(ProjectBuilder, RefusesWhatIsNoValueBaseText)
{
    Write(P("broken.ini"), "[/]\nHall=script\n[/Hall]\nSize=12\nType=34\nTextSize=0\n");
    const struct {
        const char* what;
        std::string ini;
        std::string names;
    } cases[] = {
        {"a missing file", P("nosuch.ini"), P("nosuch.ini")},
        {"a script of no text", P("broken.ini"), "is not a value base's text"},
    };
    for (const auto& c : cases) {
        const Outcome o = Run({Projbuild(), P("out.qpj"), c.ini});
        EXPECT_EQ(o.code, 1) << c.what << "\n" << o.text;
        EXPECT_NE(o.text.find(c.names), std::string::npos) << c.what << "\n" << o.text;
        EXPECT_FALSE(fs::exists(P("out.qpj"))) << c.what;
    }
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{Projbuild()}, {Projbuild(), P("out.qpj")}, {Projbuild(), "a", "b", "c"}}) {
        const Outcome o = Run(wrong);
        EXPECT_EQ(o.code, 1);
        EXPECT_NE(o.text.find("usage: projbuild"), std::string::npos) << o.text;
    }
    const Outcome help = Run({Projbuild(), "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.text.rfind("usage: projbuild", 0), 0u) << help.text;
}

// The sample game's value base, as content/make_sample.py writes it, is a
// project whose every script compiles against the game's natives.
TEST_F(ProjectBuilder, BuildsTheSampleGame)
{
    ASSERT_TRUE(testsupport::OnPath("python3"));
    const std::string maker = std::string(TEST_DATA_DIR) + "/../../content/make_sample.py";
    ASSERT_EQ(testsupport::RunProgram({"python3", maker, P("sample")}), 0);
    const Outcome o = Run({Projbuild(), P("sample/sample.qpj"), P("sample/sample.ini")});
    ASSERT_EQ(o.code, 0) << o.text;
    const Built b = ReadProject(P("sample/sample.qpj"));
    ASSERT_TRUE(b.opened);
    EXPECT_GE(b.scripts, 10u);
    EXPECT_TRUE(b.withoutCode.empty());
    EXPECT_EQ(b.version, GameStamp());
}

}  // namespace
