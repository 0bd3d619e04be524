// The installer's modal dialog, its message loop step, and the factories
// that build controls from install.ini values.
//
// Every wait of setup is a loop over PumpSetupMessage: a dialog runs until
// its result is set by one of its buttons. A pass with nothing to do waits
// for the next input or due message instead of spinning.
#pragma once

#include <memory>

#include "install/initext.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uicontrol.h"
#include "srclib/ui/uiframe.h"

class CBitmap;
class CFont;
class COSTerminal;

// The pump answers this when the program is asked to quit.
inline constexpr u32 PUMP_QUIT = 9;
// Posted by a dialog to itself after LoadLayout: finish the layout.
inline constexpr u32 MSG_SETUPLAYOUT = 0x7656;

// One pass of setup's message loop: waiting input and due messages, then
// one step of the running copy. PUMP_QUIT, or the copy step's result (0
// when none runs).
u32 PumpSetupMessage();

// The application's display (null without one) and its millisecond clock
// (0 without a display).
COSTerminal* SetupDisplay();
u32 SetupClock();

// What runs one copy step per pass (the file manager while it copies).
class ISetupStepper {
public:
    virtual ~ISetupStepper() = default;
    virtual u32 Step() = 0;
};
void SetSetupStepper(ISetupStepper* pStepper);

// How a pass waits when nothing is due: at most ms milliseconds, returning
// early on input. Tests put one in that moves their clock instead.
using PFNSETUPWAIT = void (*)(u32 ms);
void SetSetupWait(PFNSETUPWAIT pfnWait);

class CSetupDialog : public CUIDialog {
public:
    // SETCURSOR and COLORUPDATE, with the arrow cursor.
    CSetupDialog(CWindow* parent, const TRect* rect, u32 style);
    ~CSetupDialog() override;

    // A hit on the background picture is a hit on the dialog.
    CWindow* ChildFromPoint(const TPoint& pt) override;
    // MSG_SETUPLAYOUT finishes the layout (InitControls).
    uintptr_t HandleMessage(TMessage* msg) override;
    // A left double click in the 10 x 10 corner at the bottom right opens
    // the coordinate window.
    void OnMouse(u32 code, const TPoint& pt) override;
    // The drag strip at the top is the caption, where no control lies.
    i16 NcHitTest(const TPoint* pt, CCursor** cursor) override;

    // The background picture (bitmap and rectangle within the parent); the
    // dialog takes its size and place. 0, or 4 (reported).
    virtual u32 LoadLayout(const char* pValue);
    // Pumps until the result is set; PUMP_QUIT at once when asked to quit.
    virtual u32 DoModal();

    u32 GetResult() const { return m_dwResult; }
    void SetResult(u32 result) { m_dwResult = result; }
    i16 GetDragHeight() const { return m_nDragHeight; }
    void SetDragHeight(i16 h) { m_nDragHeight = h; }
    CUIFrame* GetBackground() const { return m_pBackground; }

protected:
    u32 m_dwResult = 0;
    CUIFrame* m_pBackground = nullptr;  // a child
    i16 m_nDragHeight = 10;
};

// ---- Control factories (each reports its failure and returns null) ----------
// The control owns the picture it shows from then on (deleted with it).
void OwnControlBitmap(CUIControl* pControl, CBitmap* pBitmap);

// A button: bitmap, picture rectangle, state string (exactly 3 tokens). It
// notifies MSG_BUTTONCLICK with its id.
CUIButton* MakeButton(CWindow* pParent, const char* pValue, u32 dwStyle, u32 dwId, u32 dwTarget);
CUIButton* LoadButton(CIniText* pIni, const char* pSection, const char* pKey, CWindow* pParent, u32 dwStyle,
                      u32 dwId, u32 dwTarget);
// Moves the parent to the picture's place (relative to its own parent) with
// the bitmap's size, and shows the bitmap in a frame over it.
CUIFrame* MakeFramePicture(CWindow* pParent, const char* pValue, u32 dwStyle);
