// A room for the picture kinds: a project of the tool with one plane view
// "Room" over a plain background whose palette every test reads colours
// through, 8-bit pictures written into C:\Pics, and the objects of the view
// found by name once the world has entered it through its loaders.
#pragma once

#include <string>
#include <vector>

#include "game/planeview.h"
#include "game/visobj.h"
#include "platform/pngfile.h"
#include "sound/mixer.h"
#include "srclib/gfx/bmp.h"
#include "support/memterm.h"
#include "worldfixture.h"

namespace roomtest {

inline u32 RegisterTypes(CScriptRuntime* rt) { return worldtest::RegisterGameTypes(rt); }
inline const ScriptRegistrar kRegistrars[] = {RegisterTypes};

// Colour i of the room's palette: a ramp that tells every index apart.
inline TColorRec Colour(u32 i)
{
    return {static_cast<u8>(i), static_cast<u8>(255 - i), static_cast<u8>((i * 37) & 0xFF), 0};
}
inline u32 Rgb(u32 i)
{
    const TColorRec c = Colour(i);
    return (static_cast<u32>(c.red) << 16) | (static_cast<u32>(c.green) << 8) | c.blue;
}

class RoomTest : public worldtest::GameWorldTest {
protected:
    RoomTest() : GameWorldTest(kRegistrars, 1, "room.qpj") {}
    // A room whose scripts run on other registrars (the game's natives).
    RoomTest(const ScriptRegistrar* pRegistrars, u32 dwRegistrars) : GameWorldTest(pRegistrars, dwRegistrars, "room.qpj")
    {
    }
    void SetUp() override
    {
        g_bEditMode = 0;
        ASSERT_NO_FATAL_FAILURE(GameWorldTest::SetUp());
        g_pTerminal = &md.terminal;
        g_pMainWindow = md.window;
        g_pfnPlaneViewLoader = CreatePlaneView;
        sb.Put("Pics/.keep", "");
        Solid("bg.bmp", 640, 480, kBackground);
        AddNode("/World/", "Room", "PlaneView");
        SetString("/World/Room/", "ImageName", "C:\\Pics\\bg.bmp");
    }
    void TearDown() override
    {
        GameWorldTest::TearDown();
        g_pTerminal = nullptr;
        g_pMainWindow = nullptr;
    }

    static constexpr u8 kBackground = 10;

    // An 8-bit picture with the room's palette, pixel (x, y) = fill(x, y).
    template <typename F>
    static void Picture(const std::string& file, i16 w, i16 h, F fill)
    {
        CBitmap b;
        auto* pal = new CPalette;
        pal->SetSize(256);
        for (u32 i = 0; i < 256; ++i) {
            const TColorRec c = Colour(i);
            pal->SetEntry(i, &c);
        }
        ASSERT_EQ(b.Create(w, h, PF_8, pal), ERR_NOERR);
        for (i16 y = 0; y < h; ++y)
            for (i16 x = 0; x < w; ++x)
                b.SetPixel(x, y, static_cast<u32>(fill(x, y)));
        ASSERT_EQ(BMPSave(("C:\\Pics\\" + file).c_str(), &b, BL_BACKWARD), ERR_NOERR);
    }
    static void Solid(const std::string& file, i16 w, i16 h, u8 colour)
    {
        Picture(file, w, h, [colour](int, int) { return colour; });
    }

    // An object of the room of that kind (its template) over the rectangle,
    // visible and active.
    void Object(const char* name, const char* kind, TRect rc)
    {
        AddNode("/World/Room/", name, kind);
        const std::string path = std::string("/World/Room/") + name + "/";
        Set(path, "Pos", TVBRecordBuf::Rect(rc.left, rc.top, rc.right, rc.bottom));
        SetLong(path, "Visible", 1);
        SetLong(path, "ZOrder", 5);
        SetLong(path, "Active", 1);
    }

    // The world made and the room entered through the world's loaders.
    void Enter()
    {
        delete g_pWorld;
        g_pWorld = nullptr;
        MakeWorld();
        ASSERT_EQ(g_pWorld->GoToView("Room", nullptr, FALSE), ERR_NOERR);
        md.Pump();
    }
    CVPlaneViewWindow* Room() { return KindCast<CVPlaneViewWindow>(g_pWorld->GetCurrentView()); }
    template <typename T>
    static T* Find(const char* name)
    {
        for (CVObject* o = g_pWorld ? g_pWorld->GetFirstObject() : nullptr; o; o = o->GetNext())
            if (std::string(o->GetName()) == name)
                return KindCast<T>(o);
        return nullptr;
    }

    // The presented frame, colour by colour; saved as a PNG beside the build.
    std::vector<u32> Frame(const char* png)
    {
        md.Pump();
        md.terminal.CaptureFrames(true);
        md.window->Repaint();
        md.terminal.CaptureFrames(false);
        std::vector<u32> rgb;
        if (md.terminal.Frames().empty())
            return rgb;
        const testsupport::MemFrame& f = md.terminal.Frames().back();
        for (u8 p : f.pixels) {
            const TColorRec& c = f.palette[p];
            rgb.push_back((static_cast<u32>(c.red) << 16) | (static_cast<u32>(c.green) << 8) | c.blue);
        }
        PlatWritePng(std::string(TEST_BINARY_DIR) + "/" + png, f.width, f.height, rgb);
        return rgb;
    }
};

}  // namespace roomtest
