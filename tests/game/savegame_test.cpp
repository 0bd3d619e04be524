// Savegames: a game with every kind of variable, a selected item, visited
// views and a current view saved and loaded twice; python's configparser
// as the reader of what we write; names by their last extension; older
// and damaged files; strings that would break their line; a save that
// cannot be written whole; a kill at any moment of a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/runstate.h"
#include "game/log.h"
#include "game/openhook.h"
#include "game/planeview.h"
#include "game/project.h"
#include "game/savegame.h"
#include "game/scriptarrays.h"
#include "game/vartext.h"
#include "game/viewwnd.h"
#include "game/world.h"
#include "platform/automation.h"
#include "script/runtime.h"
#include "srclib/gfx/bmp.h"
#include "srclib/files/winfile.h"
#include "support/runprog.h"
#include "support/testsupport.h"
#include "worldfixture.h"
#include "childfiles.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::pair<u32, std::string>> s_log;

const ScriptRegistrar kRegistrars[] = {worldtest::RegisterGameTypes};

// The project of the tests: globals of each kind, two items (the key with
// an image), views Town/Street/{Shop,Park} and Forest/Path, and the top
// set's "OnSave" (counts the saves) and "OnLoad" (copies the score).
void MakeContent(CProject* p)
{
    CValueBase* vb = p->GetValueBase();
    auto at = [&](const char* path) { return vb->GetContainerByPath(path, 0); };
    auto container = [&](const std::string& parent, const char* name) {
        const u32 h = vb->NewContainer();
        vb->AddChild(h, vb->FindPath(parent.c_str(), static_cast<u32>(parent.size()), 0), name);
        return h;
    };
    auto script = [&](CContainer* c, const char* name, const std::string& text) {
        CHandlePool* pool = vb->GetStorage();
        const u32 h = pool->Alloc(static_cast<u32>(text.size() + 1));
        pool->Write(h, text.c_str(), 0, static_cast<u32>(text.size() + 1));
        c->SetByName(name, TVBRecordBuf::Script(h, 0));
    };
    CContainer* g = at("/Globals");
    g->SetByName("Score", TVBRecordBuf::Long(5));
    SetStringIn(g, "Hero", "Mia");
    g->SetByName("Spot", TVBRecordBuf::Point(1, 2));
    g->SetByName("Area", TVBRecordBuf::Rect(0, 0, 10, 10));
    g->SetByName("Saves", TVBRecordBuf::Long(0));
    g->SetByName("Loaded", TVBRecordBuf::Long(0));
    vb->ReleaseContainer(g);
    const u32 hKey = container("/Inventory/", "Key");
    container("/Inventory/", "Ball");
    CContainer* key = vb->GetContainer(hKey);
    SetStringIn(key, "Image", "/Game Interface/Items/Key.bmp");
    vb->ReleaseContainer(key);
    CContainer* w = at("/World/");
    SetStringIn(w, "Template", "ViewSet");  // the top set
    script(w, "OnSave", "Saves = Saves + 1;");
    script(w, "OnLoad", "Loaded = Score;");
    vb->ReleaseContainer(w);
    for (auto [parent, name, tmpl] : {std::tuple{"/World/", "Town", "ViewSet"}, {"/World/Town/", "Street", "ViewSet"},
                                      {"/World/Town/Street/", "Shop", "PlaneView"},
                                      {"/World/Town/Street/", "Park", "PlaneView"}, {"/World/", "Forest", "ViewSet"},
                                      {"/World/Forest/", "Path", "PlaneView"}}) {
        container(parent, name);
        CContainer* c = at((std::string(parent) + name + "/").c_str());
        SetStringIn(c, "Template", tmpl);
        vb->ReleaseContainer(c);
    }
}

class SavegameTest : public worldtest::GameWorldTest {
protected:
    SavegameTest() : GameWorldTest(kRegistrars, 1, "s.qpj") {}

    void SetUp() override
    {
        // The log's lines caught with their categories.
        s_log.clear();
        g_pfnLogToPalette = [](u32 category, const char* line) {
            s_log.emplace_back(category, line);
            return true;
        };
        // The content's views have no pictures: plain views stand for them.
        g_pfnPlaneViewLoader = CVViewWindow::Create;
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        sb.Put("Saves/.keep", "");

        // The key's image.
        CBitmap b;
        ASSERT_EQ(b.Create(4, 4, PF_8, nullptr), ERR_NOERR);
        sb.Put("Game Interface/Items/.keep", "");
        ASSERT_EQ(BMPSave("C:\\Game Interface\\Items\\Key.bmp", &b, BL_BACKWARD), ERR_NOERR);

        MakeContent(g_pProject);
        hKey = VB()->FindPath("/Inventory/Key/", 15, 0);
        ASSERT_NE(hKey, 0u);
        s_log.clear();  // a new project says its file was not there
    }
    void TearDown() override
    {
        GameWorldTest::TearDown();
        g_pfnLogToPalette = nullptr;
        g_pfnPlaneViewLoader = CreatePlaneView;
    }

    // A new world, as the sign-in screen makes one for a new or loaded game.
    CGameWorld* NewWorld()
    {
        delete g_pWorld;
        g_pWorld = nullptr;
        return new CGameWorld(g_pProject, md.desktop);
    }
    static GameVarRecord* Var(const char* name) { return g_pWorld->FindGlobal(name); }
    static std::string Text(const char* name) { return VarToText(Var(name), 0); }
    static void Set(const char* name, const char* text) { ASSERT_EQ(TextToVar(text, Var(name)), 1) << name; }
    static u32* Item(const char* name) { return static_cast<u32*>(ScriptPtr(Var(name)->address, 8)); }
    static std::vector<std::pair<std::string, u16>> Visited()
    {
        std::vector<std::pair<std::string, u16>> out;
        for (const TVisitedView* v = g_pWorld->GetVisitedViews(); v; v = v->pNext)
            out.emplace_back(v->szName, v->wCount);
        return out;
    }
    // The lines logged in the category that hold the text.
    static int Logged(u32 category, const std::string& text)
    {
        int n = 0;
        for (const auto& [c, line] : s_log)
            n += c == category && line.find(text) != std::string::npos;
        return n;
    }
    std::string File(const std::string& rel) const { return testsupport::SandboxDrives::Get(sb.Host(rel)); }
    // python's configparser's reading of the file, one sorted
    // "section\tkey\tvalue" line per key.
    std::string Peer(const std::string& rel) const
    {
        const std::string out = sb.Host("peer.txt");
        const std::string script = std::string(TEST_DATA_DIR) + "/hashini/configparser_dump.py";
        EXPECT_EQ(testsupport::RunProgram({"python3", script, sb.Host(rel)}, {}, 60000, out), 0)
            << "python3 is needed (scripts/test.sh installs it)";
        return testsupport::SandboxDrives::Get(out);
    }

    u32 hKey = 0;
};

using Visits = std::vector<std::pair<std::string, u16>>;

TEST_F(SavegameTest, AGameSavesAndLoadsTwiceKeepingEveryValue)
{
    g_pWorld = NewWorld();
    for (const char* view : {"Town/Street/Shop", "Forest/Path", "Town/Street/Park", "Town/Street/Shop"})
        ASSERT_EQ(g_pWorld->GoToView(view, nullptr, FALSE), ERR_NOERR) << view;
    Set("Score", "42");
    Set("Hero", "Tom and Jerry");
    Set("Spot", "-3, 7");
    Set("Area", "1, 2, 300, 400");
    Item("Key")[0] = 0x10002;  // in the inventory, examined twice
    Item("Ball")[0] = 0x20000;  // used, and out again
    g_pWorld->SetSelectedItem(hKey);
    AutoClockAdvance(12345 * 1000);
    ASSERT_EQ(g_pWorld->SaveGame("C:\\Saves\\game.qsv", nullptr), ERR_NOERR);

    const std::string first =
        "[Common]\r\nCurrentView=Town/Street/Shop\r\nGameTime=12345\r\nSelectedInvItem=Key\r\n\r\n"
        "[Vars]\r\nScore=42\r\nHero=Tom and Jerry\r\nSpot=-3, 7\r\nArea=1, 2, 300, 400\r\nSaves=1\r\nLoaded=0\r\n"
        "Key=65538\r\nBall=131072\r\n\r\n"
        "[VisitedViews]\r\nTown/Street/Park=1\r\nForest/Path=1\r\nTown/Street/Shop=2\r\n\r\n";
    EXPECT_EQ(File("Saves/game.qsv"), first);
    EXPECT_EQ(Peer("Saves/game.qsv"),
              "Common\tcurrentview\tTown/Street/Shop\nCommon\tgametime\t12345\nCommon\tselectedinvitem\tKey\n"
              "Vars\tarea\t1, 2, 300, 400\nVars\tball\t131072\nVars\thero\tTom and Jerry\nVars\tkey\t65538\n"
              "Vars\tloaded\t0\nVars\tsaves\t1\nVars\tscore\t42\nVars\tspot\t-3, 7\n"
              "VisitedViews\tforest/path\t1\nVisitedViews\ttown/street/park\t1\nVisitedViews\ttown/street/shop\t2\n");

    // Loaded into a new world: every value back, the item the cursor, the
    // clock on from the saved time, the visits reversed; "OnLoad" last.
    g_pWorld = NewWorld();
    EXPECT_EQ(Text("Score"), "5");
    ASSERT_EQ(g_pWorld->LoadGame("C:\\Saves\\game.qsv"), ERR_NOERR);
    EXPECT_EQ(Text("Loaded"), "42");
    EXPECT_EQ(Text("Score"), "42");
    EXPECT_EQ(Text("Hero"), "Tom and Jerry");
    EXPECT_EQ(Text("Spot"), "-3, 7");
    EXPECT_EQ(Text("Area"), "1, 2, 300, 400");
    EXPECT_EQ(Text("Saves"), "1");
    EXPECT_EQ(Item("Key")[0], 0x10002u);
    EXPECT_EQ(Item("Key")[1], hKey);
    EXPECT_EQ(Item("Ball")[0], 0x20000u);
    EXPECT_EQ(g_pWorld->GetSelectedItem(), hKey);
    EXPECT_EQ(g_pWorld->GetCursorTag(), CURSOR_TAG_ITEM);
    EXPECT_EQ(g_pWorld->GetCurrentView(), nullptr) << "the scripts choose where to go";
    EXPECT_EQ(Visited(), (Visits{{"Town/Street/Shop", 2}, {"Forest/Path", 1}, {"Town/Street/Park", 1}}));
    AutoClockAdvance(5 * 1000);
    EXPECT_EQ(g_pWorld->GetGameTime(), 12350u);
    EXPECT_EQ(Logged(LOG_WARNING, ""), 0);

    // Round again, under a name without an extension: the visits come back
    // in their first order, with their counts.
    ASSERT_EQ(g_pWorld->SaveGame("C:\\Saves\\again", nullptr), ERR_NOERR);
    g_pWorld = NewWorld();
    ASSERT_EQ(g_pWorld->LoadGame("C:\\Saves\\again.qsv"), ERR_NOERR);
    EXPECT_EQ(Visited(), (Visits{{"Town/Street/Park", 1}, {"Forest/Path", 1}, {"Town/Street/Shop", 2}}));
    EXPECT_EQ(Text("Saves"), "2");
    EXPECT_EQ(Text("Hero"), "Tom and Jerry");
    EXPECT_EQ(g_pWorld->GetSelectedItem(), hKey);
    const std::string second = File("Saves/again.qsv");
    EXPECT_EQ(second.find("CurrentView"), std::string::npos) << "no view was current";
    EXPECT_NE(second.find("[Common]\r\nGameTime=12350\r\nSelectedInvItem=Key\r\n"), std::string::npos) << second;
}

// The script arrays go with the game: the newest listed first, each with
// its section after the rest, "Count" and "Type" first; python's
// configparser reads the same values from them as the game does; a load
// puts the file's arrays in place of whatever arrays there were.
TEST_F(SavegameTest, ScriptArraysGoWithTheGame)
{
    g_pWorld = NewWorld();
    TScriptArray* a = DefineArray("A", "int", 2);
    ASSERT_NE(a, nullptr);
    WriteU32LE(a->Element(0), 3);
    WriteU32LE(a->Element(1), static_cast<u32>(-4));
    TScriptArray* b = DefineArray("B", "str", 2);
    ASSERT_NE(b, nullptr);
    b->PutStr(1, ScriptStrCreate("two words"));
    TScriptArray* box = DefineArray("Box", "TRect", 1);
    ASSERT_NE(box, nullptr);
    WriteI16LE(box->Element(0) + 6, -9);
    ASSERT_EQ(g_pWorld->SaveGame("C:\\Saves\\arrays.qsv", nullptr), ERR_NOERR);
    const std::string file = File("Saves/arrays.qsv");
    const std::string arrays = "[Arrays]\r\nBox=\r\nB=\r\nA=\r\n\r\n"
                               "[Box]\r\nCount=1\r\nType=TRect\r\n0=0, 0, 0, -9\r\n\r\n"
                               "[B]\r\nCount=2\r\nType=str\r\n1=two words\r\n\r\n"
                               "[A]\r\nCount=2\r\nType=int\r\n0=3\r\n1=-4\r\n\r\n";
    ASSERT_GT(file.size(), arrays.size());
    EXPECT_EQ(file.substr(file.size() - arrays.size()), arrays);

    // The peer's reading of the array sections, and ours in its form.
    const std::string all = Peer("Saves/arrays.qsv");
    std::string peer, ours;
    for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = all.substr(at, end + 1 - at);
        if (line.rfind("Common\t", 0) && line.rfind("Vars\t", 0) && line.rfind("VisitedViews\t", 0))
            peer += line;
    }
    EXPECT_EQ(peer, "A\t0\t3\nA\t1\t-4\nA\tcount\t2\nA\ttype\tint\nArrays\ta\t\nArrays\tb\t\nArrays\tbox\t\n"
                    "B\t1\ttwo words\nB\tcount\t2\nB\ttype\tstr\n"
                    "Box\t0\t0, 0, 0, -9\nBox\tcount\t1\nBox\ttype\tTRect\n");
    CHashIni ini(10, 20);
    ASSERT_EQ(ini.Load("C:\\Saves\\arrays.qsv"), ERR_NOERR);
    std::vector<std::string> lines;
    for (const char* section : {"Arrays", "Box", "B", "A"})
        for (THashIniEntry* e = ini.GetFirstEntryOf(section); e; e = ini.GetNextEntry(e)) {
            std::string key = ini.GetEntryName(e);
            for (char& c : key)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            lines.push_back(std::string(section) + "\t" + key + "\t" + ini.GetEntryValue(e) + "\n");
        }
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines)
        ours += line;
    EXPECT_EQ(ours, peer);

    // Loaded into a new world: the file's arrays only, in turned order.
    FreeAllArrays();
    ASSERT_NE(DefineArray("Other", "int", 1), nullptr);
    g_pWorld = NewWorld();
    ASSERT_EQ(g_pWorld->LoadGame("C:\\Saves\\arrays.qsv"), ERR_NOERR);
    std::vector<std::string> names;
    for (const TScriptArray* r = FirstArray(); r; r = r->m_pNext)
        names.emplace_back(r->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "Box"}));
    EXPECT_EQ(ReadI32LE(FindArray("A")->Element(1)), -4);
    EXPECT_EQ(FindArray("B")->GetStr(0), 0u);
    EXPECT_STREQ(ScriptStrText(FindArray("B")->GetStr(1)), "two words");
    EXPECT_EQ(ReadI16LE(FindArray("Box")->Element(0) + 6), -9);
    EXPECT_EQ(Logged(LOG_ENGINE, "Arr "), 0);

    // A game saved without arrays takes them away on its load.
    FreeAllArrays();
    ASSERT_EQ(g_pWorld->SaveGame("C:\\Saves\\none.qsv", nullptr), ERR_NOERR);
    EXPECT_EQ(File("Saves/none.qsv").find("Arrays"), std::string::npos);
    ASSERT_NE(DefineArray("Other", "int", 1), nullptr);
    ASSERT_EQ(g_pWorld->LoadGame("C:\\Saves\\none.qsv"), ERR_NOERR);
    EXPECT_EQ(FirstArray(), nullptr);
}

TEST_F(SavegameTest, OnlyTheLastExtensionOfTheNameIsReplaced)
{
    g_pWorld = NewWorld();
    sb.Put("Saves/dir.d/.keep", "");
    const struct {
        const char* name;
        const char* file;
    } names[] = {{"C:\\Saves\\game.old.qsv", "Saves/game.old.qsv"},
                 {"C:\\Saves\\save", "Saves/save.qsv"},
                 {"C:\\Saves\\save.sav", "Saves/save.qsv"},
                 {"C:\\Saves\\dir.d\\inner", "Saves/dir.d/inner.qsv"},
                 {"C:/Saves/dir.d/slash", "Saves/dir.d/slash.qsv"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        fs::remove(sb.Host(n.file));
        ASSERT_EQ(g_pWorld->SaveGame(n.name, nullptr), ERR_NOERR);
        EXPECT_TRUE(fs::is_regular_file(sb.Host(n.file)));
    }
    EXPECT_FALSE(fs::exists(sb.Host("Saves/dir.qsv")));

    // A thumbnail goes beside the savegame, and the call takes it.
    auto* thumb = new CBitmap;
    ASSERT_EQ(thumb->Create(8, 6, PF_8, nullptr), ERR_NOERR);
    ASSERT_EQ(g_pWorld->SaveGame("C:\\Saves\\pic.qsv", thumb), ERR_NOERR);
    u16 w = 0, h = 0;
    ASSERT_EQ(BMPGetSize("C:\\Saves\\pic.bmp", &w, &h), ERR_NOERR);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);
    // A failing save answers its error.
    EXPECT_NE(g_pWorld->SaveGame("C:\\No such folder\\x.qsv", nullptr), ERR_NOERR);
}

// A thumbnail of that size, for a save to take.
CBitmap* Thumbnail(u16 w, u16 h)
{
    auto* b = new CBitmap;
    EXPECT_EQ(b->Create(w, h, PF_8, nullptr), ERR_NOERR);
    return b;
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A save that cannot be written whole keeps the old pair: the savegame and
// its thumbnail from before, byte for byte, and no new file beside them,
// whichever of the two met the full device (a file-size limit stands for
// it), with a thumbnail and without; the same where the folder takes no new
// files and the two are written in their places. Once there is room both
// are new.
TEST_F(SavegameTest, ASaveThatCannotBeWrittenWholeKeepsTheOldSavegameAndThumbnail)
{
    g_pWorld = NewWorld();
    auto listing = [&] { return Names(sb.Host("Saves")); };
    const std::vector<std::string> pair = {".keep", "pair.bmp", "pair.qsv"};
    ASSERT_EQ(g_pWorld->SaveGame("C:\\Saves\\pair.qsv", Thumbnail(8, 6)), ERR_NOERR);
    const std::string oldSave = File("Saves/pair.qsv"), oldThumbnail = File("Saves/pair.bmp");
    ASSERT_LT(oldSave.size() + oldThumbnail.size(), 2000u) << "the old pair fits under the limit";
    struct Case {
        const char* what;
        u16 w, h;    // the thumbnail's size; 0: none
        i32 nCount;  // elements of an array that makes the savegame big
    } const cases[] = {
        {"the thumbnail does not fit", 100, 100, 0},
        {"the savegame does not fit", 12, 6, 400},
        {"the savegame without a thumbnail does not fit", 0, 0, 400},
    };
    Set("Score", "77");
    for (const bool inPlace : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inPlace ? ", in place" : ""));
            FreeAllArrays();
            if (c.nCount) {
                TScriptArray* big = DefineArray("Big", "int", c.nCount);
                ASSERT_NE(big, nullptr);
                for (i32 i = 0; i < c.nCount; ++i)
                    WriteU32LE(big->Element(static_cast<u32>(i)), static_cast<u32>(100000 + i));
            }
            ERR err = ERR_NOERR;
            {
                std::optional<testsupport::ScopedFolderTakesNoNewFiles> noNewFiles;
                if (inPlace) {
                    ASSERT_TRUE(noNewFiles.emplace(sb.Host("Saves")).ok);
                }
                testsupport::ScopedFileSizeLimit full(2000);
                ASSERT_TRUE(full.ok);
                err = g_pWorld->SaveGame("C:\\Saves\\pair.qsv", c.w ? Thumbnail(c.w, c.h) : nullptr);
            }
            EXPECT_EQ(err, DISKFULL) << ErrText(err);
            EXPECT_TRUE(File("Saves/pair.qsv") == oldSave);
            EXPECT_TRUE(File("Saves/pair.bmp") == oldThumbnail);
            EXPECT_EQ(listing(), pair);
            ASSERT_EQ(g_pWorld->LoadGame("C:\\Saves\\pair.qsv"), ERR_NOERR);
        }
    FreeAllArrays();
    Set("Score", "77");
    ASSERT_EQ(g_pWorld->SaveGame("C:\\Saves\\pair.qsv", Thumbnail(10, 4)), ERR_NOERR);
    EXPECT_NE(File("Saves/pair.qsv").find("Score=77\r\n"), std::string::npos);
    u16 w = 0, h = 0;
    ASSERT_EQ(BMPGetSize("C:\\Saves\\pair.bmp", &w, &h), ERR_NOERR);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(listing(), pair);
}

// A player's folder that takes no new files (a school's shared folder that
// lets its files be written but none be added) gets the savegame and its
// thumbnail written in their places, as every other save does there. A
// first save has nothing to write over, and fails whole.
TEST_F(SavegameTest, AFolderThatTakesNoNewFilesGetsTheSaveWrittenInPlace)
{
    g_pWorld = NewWorld();
    fs::create_directories(sb.Host("Shared"));
    ERR first = ERR_NOERR;
    {
        testsupport::ScopedFolderTakesNoNewFiles noNewFiles(sb.Host("Shared"));
        ASSERT_TRUE(noNewFiles.ok);
        first = g_pWorld->SaveGame("C:\\Shared\\pair.qsv", Thumbnail(8, 6));
    }
    EXPECT_EQ(first, ACCESSDENIED) << ErrText(first);
    EXPECT_TRUE(fs::is_empty(sb.Host("Shared")));

    ASSERT_EQ(g_pWorld->SaveGame("C:\\Shared\\pair.qsv", Thumbnail(8, 6)), ERR_NOERR);
    Set("Score", "77");
    ERR err = ERR_NOERR;
    {
        testsupport::ScopedFolderTakesNoNewFiles noNewFiles(sb.Host("Shared"));
        ASSERT_TRUE(noNewFiles.ok);
        err = g_pWorld->SaveGame("C:\\Shared\\pair.qsv", Thumbnail(10, 4));
    }
    EXPECT_EQ(err, ERR_NOERR) << ErrText(err);
    EXPECT_NE(File("Shared/pair.qsv").find("Score=77\r\n"), std::string::npos);
    u16 w = 0, h = 0;
    ASSERT_EQ(BMPGetSize("C:\\Shared\\pair.bmp", &w, &h), ERR_NOERR);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(Names(sb.Host("Shared")), (std::vector<std::string>{"pair.bmp", "pair.qsv"}));
}

TEST_F(SavegameTest, OlderAndStrangeFilesKeepWhatTheyDoNotHold)
{
    g_pWorld = NewWorld();
    Item("Key")[0] = 0x10000;
    // Nothing to read: logged, the error answered, nothing changed.
    Set("Score", "9");
    EXPECT_NE(g_pWorld->LoadGame("C:\\Saves\\missing.qsv"), ERR_NOERR);
    EXPECT_EQ(Logged(LOG_ENGINE, "Invalid savegame file: C:\\Saves\\missing.qsv\n"), 1);
    EXPECT_EQ(Text("Score"), "9");
    EXPECT_EQ(Text("Loaded"), "0");

    // A file of an older project: no Hero, no game time; an item that is
    // out of the inventory is not selected; a view name too long is passed.
    const std::string longName(128, 'v');
    sb.Put("Saves/old.qsv", "[Common]\r\nSelectedInvItem=Ball\r\n[Vars]\r\nScore=77\r\nSpot=4, 5, 6\r\n"
                            "Area=1,2,3,4\r\nSaves=3\r\nKey=3\r\nBall=0\r\n[VisitedViews]\r\nA=2\r\n" +
                                longName + "=4\r\nB=70000\r\n");
    Set("Hero", "kept");
    AutoClockAdvance(999 * 1000);
    ASSERT_EQ(g_pWorld->LoadGame("C:\\Saves\\old.qsv"), ERR_NOERR);
    EXPECT_EQ(Logged(LOG_WARNING, "Game variable Hero not found in save file C:\\Saves\\old.qsv.\n"), 1);
    EXPECT_EQ(Logged(LOG_WARNING, "Ball can't be selected invitem in save file C:\\Saves\\old.qsv.\n"), 1);
    EXPECT_EQ(Text("Hero"), "kept");
    EXPECT_EQ(Text("Score"), "77");
    EXPECT_EQ(Text("Spot"), "1, 2") << "three numbers are not a point";
    EXPECT_EQ(Text("Area"), "1, 2, 3, 4");
    EXPECT_EQ(Item("Key")[0], 3u) << "the flags word as stored";
    EXPECT_EQ(Item("Key")[1], hKey) << "the id is the project's";
    EXPECT_EQ(g_pWorld->GetSelectedItem(), 0u);
    EXPECT_EQ(g_pWorld->GetGameTime(), 0u);
    EXPECT_EQ(Visited(), (Visits{{"B", 70000 & 0xFFFF}, {"A", 2}}));
    EXPECT_EQ(Text("Loaded"), "77") << "after the variables";

    // Names of a variable that is no item, or of none at all.
    for (const char* name : {"Score", "Nobody"}) {
        s_log.clear();
        sb.Put("Saves/odd.qsv", std::string("[Common]\r\nSelectedInvItem=") + name + "\r\n");
        ASSERT_EQ(g_pWorld->LoadGame("C:\\Saves\\odd.qsv"), ERR_NOERR);
        EXPECT_EQ(Logged(LOG_WARNING, std::string(name) + " can't be selected invitem"), 1) << name;
        EXPECT_EQ(g_pWorld->GetSelectedItem(), 0u);
        EXPECT_EQ(g_pWorld->GetVisitedViews(), nullptr);
    }
}

// A savegame cut while it was written (a full disk, a kill, a size limit)
// is refused whole at every cut that leaves its last line without its line
// end, an empty file too: the load answers SAVEGAME_CUT, says so in the
// log and changes nothing. A cut right after a line end cannot be told from
// a whole file, and loads; so do whole files whose lines end in LF or CR
// alone.
TEST_F(SavegameTest, ACutSavegameIsRefusedWhole)
{
    g_pWorld = NewWorld();
    Set("Score", "77");
    Set("Hero", "a hero of many words");
    ASSERT_EQ(g_pWorld->SaveGame("C:\\Saves\\whole.qsv", nullptr), ERR_NOERR);
    const std::string whole = File("Saves/whole.qsv");
    ASSERT_GT(whole.size(), 60u);
    int refused = 0;
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        const std::string cut = whole.substr(0, size);
        sb.Put("Saves/cut.qsv", cut);
        Set("Score", "9");
        s_log.clear();
        const ERR err = g_pWorld->LoadGame("C:\\Saves\\cut.qsv");
        if (size > 0 && (cut.back() == '\n' || cut.back() == '\r')) {
            EXPECT_EQ(err, ERR_NOERR) << ErrText(err);
            continue;
        }
        ++refused;
        EXPECT_EQ(err, SAVEGAME_CUT) << ErrText(err);
        EXPECT_EQ(Logged(LOG_ENGINE, "Savegame file C:\\Saves\\cut.qsv ends early: it was cut while it was written.\n"),
                  1);
        EXPECT_EQ(Text("Score"), "9") << "nothing of it is loaded";
    }
    EXPECT_GT(refused, static_cast<int>(whole.size() * 3 / 4));
    EXPECT_EQ(SavegameLoadError("C:\\Saves\\cut.qsv", SAVEGAME_CUT),
              "Cannot load C:\\Saves\\cut.qsv: it ends early, cut while it was written (SAVEGAMECUT).");

    for (const char* end : {"\n", "\r"}) {
        std::string text = "[Vars]" + std::string(end) + "Score=41" + end;
        sb.Put("Saves/plain.qsv", text);
        EXPECT_EQ(g_pWorld->LoadGame("C:\\Saves\\plain.qsv"), ERR_NOERR);
        EXPECT_EQ(Text("Score"), "41");
    }
    ASSERT_EQ(g_pWorld->LoadGame("C:\\Saves\\whole.qsv"), ERR_NOERR);
    EXPECT_EQ(Text("Score"), "77");
}

TEST_F(SavegameTest, AStringThatWouldBreakItsLineIsSavedCutWithAWarning)
{
    g_pWorld = NewWorld();
    Set("Hero", "first line\r\nSaves=99\r\n[Arrays]");
    Set("Score", "8");
    ASSERT_EQ(g_pWorld->SaveGame("C:\\Saves\\cut.qsv", nullptr), ERR_NOERR);
    EXPECT_EQ(Logged(LOG_WARNING, "Game variable Hero cut to 10 characters in save file C:\\Saves\\cut.qsv"), 1);
    // Exactly one line long is whole; one more character is cut to the line.
    const u32 room = HASHINI_LINE_MAX - 5;  // "Hero="
    for (u32 len : {room, room + 1, 5000u}) {
        SCOPED_TRACE(len);
        s_log.clear();
        const std::string text = std::string(len - 1, 'h') + "!";
        Set("Hero", text.c_str());
        ASSERT_EQ(g_pWorld->SaveGame("C:\\Saves\\long.qsv", nullptr), ERR_NOERR);
        EXPECT_EQ(Logged(LOG_WARNING, "Game variable Hero cut"), len > room ? 1 : 0);
        const std::string saves = Text("Saves");  // the line after the string
        Set("Hero", "");
        Set("Saves", "0");
        ASSERT_EQ(g_pWorld->LoadGame("C:\\Saves\\long.qsv"), ERR_NOERR);
        EXPECT_EQ(Text("Hero"), text.substr(0, room));
        EXPECT_EQ(Text("Saves"), saves);
        EXPECT_EQ(Logged(LOG_WARNING, "not found"), 0);
    }
    ASSERT_EQ(g_pWorld->LoadGame("C:\\Saves\\cut.qsv"), ERR_NOERR);
    EXPECT_EQ(Text("Hero"), "first line");
    EXPECT_EQ(Text("Score"), "8");
    EXPECT_EQ(Peer("Saves/cut.qsv").find("arrays"), std::string::npos);
    EXPECT_NE(Peer("Saves/cut.qsv").find("Vars\thero\tfirst line\n"), std::string::npos);
}

// Blanks at either end and ';' of a string come back whole, from a variable
// and from an array element alike. The file still reads as before: the
// value is what the ini reader (and python's configparser) gives, and the
// whole text follows quoted in the comment; a text that needs nothing of
// this is written as before.
TEST_F(SavegameTest, BlanksAndSemicolonsOfStringsComeBackWhole)
{
    struct Case {
        const char* text;
        const char* line;  // the value and comment as saved
    };
    const Case cases[] = {
        {"  Mia  ", "Mia ;\"  Mia  \""},   {"   ", " ;\"   \""},          {"\tTab", "Tab ;\"\tTab\""},
        {"a;b", "a ;\"a;b\""},             {"x ;\"y\"", "x ;\"x ;\"y\"\""}, {"\"q\"", "\"q\""},
        {"two words", "two words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        s_log.clear();
        g_pWorld = NewWorld();
        Set("Hero", c.text);
        FreeAllArrays();
        TScriptArray* names = DefineArray("Names", "str", 1);
        ASSERT_NE(names, nullptr);
        names->PutStr(0, ScriptStrCreate(c.text));
        ASSERT_EQ(g_pWorld->SaveGame("C:\\Saves\\blanks.qsv", nullptr), ERR_NOERR);
        const std::string file = File("Saves/blanks.qsv");
        EXPECT_NE(file.find(std::string("\r\nHero=") + c.line + "\r\n"), std::string::npos) << file;
        EXPECT_NE(file.find(std::string("\r\n0=") + c.line + "\r\n"), std::string::npos) << file;
        std::string read = c.text;  // the reader's value
        read = read.substr(0, read.find(';'));
        read.erase(0, read.find_first_not_of(" \t"));
        read.erase(read.find_last_not_of(" \t") + 1);
        EXPECT_NE(Peer("Saves/blanks.qsv").find("Vars\thero\t" + read + "\n"), std::string::npos);

        g_pWorld = NewWorld();
        FreeAllArrays();
        ASSERT_EQ(g_pWorld->LoadGame("C:\\Saves\\blanks.qsv"), ERR_NOERR);
        EXPECT_EQ(Text("Hero"), c.text);
        ASSERT_NE(FindArray("Names"), nullptr);
        EXPECT_STREQ(ScriptStrText(FindArray("Names")->GetStr(0)), c.text);
        EXPECT_EQ(Logged(LOG_WARNING, " cut "), 0);
    }

    // Files written otherwise read as they always did: a comment of their
    // own is no text, and a value changed by hand wins over the quote.
    g_pWorld = NewWorld();
    sb.Put("Saves/hand.qsv", "[Vars]\r\nHero=Tom ;\"  Mia  \"\r\nScore=7 ;a note\r\n[Arrays]\r\nNames=\r\n"
                             "[Names]\r\nCount=2\r\nType=str\r\n0=Ann ;\"Ann\r\n1=Bo ;Bo\r\n");
    ASSERT_EQ(g_pWorld->LoadGame("C:\\Saves\\hand.qsv"), ERR_NOERR);
    EXPECT_EQ(Text("Hero"), "Tom");
    EXPECT_EQ(Text("Score"), "7");
    ASSERT_NE(FindArray("Names"), nullptr);
    EXPECT_STREQ(ScriptStrText(FindArray("Names")->GetStr(0)), "Ann");
    EXPECT_STREQ(ScriptStrText(FindArray("Names")->GetStr(1)), "Bo");
}

// ---------------------------------------------------------------- kills

// A child opens the project in game mode, makes a world with the score of
// its argument ("score:n") and saves it, killed just before its n-th change
// to the machine from the save on (0: not killed).
CHILD_ROLE(savegame_save)
{
    const std::string score = arg.substr(0, arg.find(':'));
    const u64 n = std::stoull(arg.substr(arg.find(':') + 1));
    AutoClockSet(1000 * 1000);  // the same game time in every file
    childtest::StartGameFiles();
    g_bGameMode = 1;
    if (g_ScriptRuntime.Start(kRegistrars, 1) != ERR_NOERR)
        return 2;
    CProject project("s.qpj");
    if (!project.GetValueBase())
        return 3;
    CGameWorld world(&project, nullptr);
    if (TextToVar(score.c_str(), world.FindGlobal("Score")) != 1)
        return 4;
    const u64 before = AutoChangeCount();
    if (n)
        AutoKillAtChange(before + n);
    const ERR err = world.SaveGame("C:\\Saves\\k.qsv", nullptr);
    std::printf("changes %llu\n", static_cast<unsigned long long>(AutoChangeCount() - before));
    std::fflush(stdout);
    std::_Exit(err == ERR_NOERR ? 0 : 5);
}

TEST_F(SavegameTest, AKillAtAnyMomentOfASaveLeavesTheOldFileOrTheNew)
{
    g_pProject->Close();  // committed for the children to open
    delete g_pProject;
    g_pProject = nullptr;
    std::string files[2];
    u64 changes = 0;
    for (int i = 0; i < 2; ++i) {
        testsupport::ChildProcess whole("savegame_save", std::to_string(100 + i) + ":0");
        std::string line;
        ASSERT_TRUE(whole.ReadLine(&line));
        changes = std::stoull(line.substr(line.find(' ') + 1));
        ASSERT_EQ(whole.Wait(60000), 0);
        files[i] = File("Saves/k.qsv");
        ASSERT_NE(files[i].find("Score=" + std::to_string(100 + i)), std::string::npos) << files[i];
    }
    ASSERT_GT(changes, 1u);
    bool ended = false;
    for (u64 n = 1; n <= changes + 1; ++n) {
        sb.Put("Saves/k.qsv", files[0]);
        testsupport::ChildProcess run("savegame_save", "101:" + std::to_string(n));
        const int code = run.Wait(60000);
        ended = ended || code == 0;
        ASSERT_TRUE(code == 0 || code == 128 + SIGKILL) << n << " " << code;
        const std::string now = File("Saves/k.qsv");
        EXPECT_TRUE(now == files[0] || now == files[1]) << "kill at change " << n;
    }
    EXPECT_TRUE(ended);
}

}  // namespace
