// The picture that follows the mouse: a carried inventory item's image (or
// a named cursor) over a plane view, and the picked item inside the
// inventory window. The window holds an image and the image's point that
// sits under the pointer; while shown, a hook of the desktop queue moves it
// with every mouse move of its desktop, before the desktop dispatches the
// move. It is never hit, so every click reaches what lies beneath it, and
// while it shows the system pointer is hidden.
//
// One drag image is active at a time (g_pActiveDragImage): showing another
// makes that one the active one, and hides the one it takes over from until
// it is hidden itself (a carried item picked out of the bag hides the
// pointer's arrow and gives it back when put down), so no still picture
// is left where the pointer was.
//
// The game's pointer is a drag image: it is drawn only while the pointer is
// shown (g_btCursorState 1). Hidden (an object carried on the pointer takes
// its place, or a script hid the mouse) or with its show still pending, the
// drag image that is shown, and one shown meanwhile, follows the mouse
// undrawn, and is drawn again under the pointer once the pointer shows.
#pragma once

#include "srclib/win/desktop.h"

class CBitmap;

inline constexpr u32 DRAG_NO_TRANSPARENT = 0xFFFFFFFF;

class CDragImageWindow : public CWindow {
public:
    // A hidden, transparent child of the parent with the empty rectangle and
    // no image.
    explicit CDragImageWindow(CWindow* pParent);
    // Hidden first when shown, so that no hook is left queued and nothing
    // keeps pointing at it.
    ~CDragImageWindow() override;

    // The image (not owned: see ReleaseImage), its colour that is not drawn
    // and the point of it under the pointer (null: its middle, halves
    // rounded towards 0). The window takes the image's size at (0, 0); the
    // next mouse move places it.
    void SetImage(CBitmap* pImage, u32 dwTransparent, const TPoint* pHotSpot);
    // Puts the image's hot spot under the pointer where it is now, so that
    // the image does not wait for the next mouse move to get there; nothing
    // when the desktop's OS window does not know the pointer.
    void MoveUnderPointer();
    // Gives the image back to the resource cache (it was locked there as a
    // bitmap) and forgets it.
    void ReleaseImage();
    // Nothing without an image or when shown already. Hides the system
    // pointer and the drag image shown so far, is drawn where it stands and
    // follows the mouse from now on. While the pointer is away from the
    // desktop's OS window nothing is drawn: it shows again with the first
    // move that brings the pointer back.
    void Show();
    // Stops following, repaints where it was, in tool mode gives the system
    // pointer back (in play the game draws its own pointer), and shows again,
    // under the pointer, the one it took over from. A window that was taken
    // over from is put away for good.
    void Hide();

    void Draw(CDC* dc, const TRect* clip) override;
    bool HitTest(const TPoint&) override { return false; }

    CBitmap* GetImage() const { return m_pImage; }
    TPoint GetHotSpot() const { return m_ptHotSpot; }
    u32 GetTransparent() const { return m_dwTransparent; }
    bool IsShown() const { return m_bShown; }

private:
    // Whether the pointer is over the drawing area of the desktop's OS
    // window (not its menu strip), and where in it.
    bool PointerOver(TPoint* pt) const;
    // Where the pointer at that desktop point puts the window, drawn again
    // if the pointer was away; the old and the new place are repainted.
    void FollowPointer(TPoint pt);
    // The pointer left the OS window, or was hidden: the picture goes until
    // it is back.
    void PointerAway();
    // The pointer shows again: the picture is drawn where it is now.
    void PointerBack();
    friend u32 DragImageHook(TMessage* msg, uintptr_t* result);
    friend void DragImagePointerChanged();

    CBitmap* m_pImage = nullptr;
    TPoint m_ptHotSpot{0, 0};
    u32 m_dwTransparent = DRAG_NO_TRANSPARENT;
    bool m_bShown = false;
};

// The picture of the game cursor of a name, "/Game Interface/Cursors/<name>.bmp",
// locked in the resource cache for the caller; the cache's error when it
// cannot be had.
ERR LoadGameCursor(const char* pszName, CBitmap** ppOut);

// The drag image window that is shown, or null.
extern CDragImageWindow* g_pActiveDragImage;

// The pointer was hidden or shown (g_btCursorState changed): the active drag
// image goes, or comes back under the pointer.
void DragImagePointerChanged();

// The desktop queue's hook while a drag image is shown: a mouse move to the
// active window's desktop moves the window; the pointer leaving the
// desktop's OS window, or found off its drawing area when the window is idle
// (over its menu strip, in the bars around its picture shown scaled, where
// the window hears no moves), takes the picture away. It never consumes a
// message.
u32 DragImageHook(TMessage* msg, uintptr_t* result);
