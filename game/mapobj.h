// Maps (world-object kind "Map"): the data of a map of the world, a picture
// ("Background") over a rectangle ("Rectangle") with one button per place,
// and the map window built from it. Each container record of the map's own
// data is a place: "View" (the view it leads to), "Pos" (the button's
// centre relative to the map's top-left corner), "Image" (the button's
// bitmap) and "ImgType" (its state map, "AAAAA" when missing).
//
// The window shows a button for each place the player has visited, with
// the id 0x3002 plus the record's position in the map's data (so a place
// not shown yet, or a record that is no place, still takes its id and the
// later ids stay), and the exit button 0x3001 in the top-right corner. A
// place button asks for a change to its view, which happens after the
// window has closed; the exit button, Escape and M close the map.
#pragma once

#include "game/vobject.h"
#include "srclib/ui/uicontrol.h"

inline constexpr u32 MAP_EXIT_ID = 0x3001;
inline constexpr u32 MAP_FIRST_PLACE_ID = 0x3002;
inline constexpr char MAP_EXIT_BUTTON[] = "/Game Interface/Map/ExitMapBtn.bmp";
inline constexpr char MAP_EXIT_STATES[] = "AAAB";
inline constexpr char MAP_PLACE_STATES[] = "AAAAA";
inline constexpr i16 MAP_EXIT_SIZE = 16;

class CMapWindow : public CUIDialog {
    DECLARE_CLASS(CMapWindow, 0)
public:
    // Visible, with the empty rectangle; Escape's button is the exit.
    explicit CMapWindow(CWindow* pParent);

    // A place button asks for its view's change (none while another is
    // pending); every button closes the map and the current view takes the
    // input again. A place whose record is gone answers 0 and stays open.
    uintptr_t HandleMessage(TMessage* msg) override;
    // Escape, M or m released close the map.
    void OnKey(u32 code, u16 key, u16 ch) override;

private:
    // Repaints where the map was, closes it (deleting it) and gives the
    // input back to the current view.
    void CloseMap();
};

class CVMapObj : public CVObject {
    DECLARE_CLASS(CVMapObj, 0)
public:
    using CVObject::CVObject;

    // The loader of kind "Map"; ALLOCFAIL in *pErr when it cannot be made.
    static CVObject* Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr);

    // The map window on the parent: its rectangle ("Rectangle", else the
    // screen), the background, the exit button and the buttons of the
    // visited places. Null when it cannot be made.
    CMapWindow* CreateMapWindow(CWindow* pParent);
};

// Whether the object is a map (the view's map lookup asks).
bool IsMapObject(CVObject* pObject);
