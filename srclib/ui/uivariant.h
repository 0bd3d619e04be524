// The numbers and switches in which the installer's windows, controls and
// drawing differ from the game's.
//
// The library is built twice from the same sources: once for the game and
// the tool, once more for the installer and the uninstaller, which stand on
// an earlier form of it. Where the two differ by a value (a
// message code, a style bit, whether a control passes the mouse on), the
// value is a field of the variant's table below and the code reads it from
// kUI; where they run different code, each variant has its own file
// (name_game.cpp, name_setup.cpp), which the build picks by its name.
#pragma once

#include "platform/msgbox.h"
#include "srclib/core/types.h"

struct TUIVariant {
    // ---- Message boxes
    // Added to every box's style. The setup's boxes belong to the task bar
    // window so that they stay on top; here no such window exists and
    // system-modal alone keeps them up.
    u32 messageBoxModality;

    // ---- Texts
    // StrCmp reads bytes as signed, so those of 0x80 and up sort first.
    bool signedStrCmp;

    // ---- Drawing
    bool has565;  // the 5-6-5 pixel format: bitmaps of it, its palette table, its converters

    // ---- Controls and dialogs
    u32 ctlDisabled;       // the style bit of a disabled control
    u32 evForwarded;       // added to a key or mouse event a control passes on to its parent
    bool forwardMouse;     // controls pass mouse events on to their parent
    bool inactiveTest;     // a control with CTL_INACTIVE is never hit by the mouse
    bool pressRaises;      // a press on a dialog brings it to the front of its siblings
    // The dialog messages; the installer's has one code for "created" and
    // "take the layout".
    u32 msgDlgMoved;
    u32 msgDlgCreated;
    u32 msgDlgSaveLayout;
    u32 msgDlgClosed;
    u32 msgGetControl;

    // ---- Buttons
    bool buttonDisabledState;  // disabled is a state of its own: the pointer is ignored, the capture let go
    bool buttonDblClick;       // DBLCLICK buttons tell a double click apart
    bool buttonAssertsStates;  // leaving and releasing check the state they start from

    // ---- Trees
    bool treeBindsOnCreate;  // a tree binds its scroll bars by id when its dialog is created
    bool treeBoxColors;      // tree boxes draw with colours mapped for the surface, not with pixel values

    // ---- Scroll bars
    u32 sbsAutoHide;          // the AUTOHIDE style bit; 0 where bars cannot hide
    bool scrollMoveUnchanged; // AUTOMOVE sets the position after a step that did not change it
    bool scrollDisableFirst;  // the bar's own disabled bit is set before its buttons'
    bool scrollCheckFirst;    // SetImage checks its arguments before it stores anything

    // ---- Frames
    // The background's fill decides by its style whether it covers what lies
    // behind, and maps its colour again only when asked to; otherwise it maps
    // at every draw and never touches its style.
    bool bkgndUsesStyle;
    // A frame is hit where its picture is not transparent; otherwise the
    // pointer goes to whatever lies behind it.
    bool frameHitByPixels;
    // A frame given no picture stops at an assertion before it refuses.
    bool frameAssertsImage;
};

inline constexpr TUIVariant kGameUI{
    .messageBoxModality = MB_TASKMODAL,
    .signedStrCmp = false,
    .has565 = true,
    .ctlDisabled = 0x200,
    .evForwarded = 0x8000,
    .forwardMouse = true,
    .inactiveTest = true,
    .pressRaises = false,
    .msgDlgMoved = 0x2DFBDFA,
    .msgDlgCreated = 0x2DFBDFB,
    .msgDlgSaveLayout = 0x2DFBDFC,
    .msgDlgClosed = 0x2DFBDFD,
    .msgGetControl = 0x2867354,
    .buttonDisabledState = false,
    .buttonDblClick = true,
    .buttonAssertsStates = false,
    .treeBindsOnCreate = true,
    .treeBoxColors = true,
    .sbsAutoHide = 0x100000,
    .scrollMoveUnchanged = false,
    .scrollDisableFirst = false,
    .scrollCheckFirst = false,
    .bkgndUsesStyle = true,
    .frameHitByPixels = false,
    .frameAssertsImage = false,
};

inline constexpr TUIVariant kSetupUI{
    .messageBoxModality = MB_SYSTEMMODAL,
    .signedStrCmp = true,
    .has565 = false,
    .ctlDisabled = 0x800,
    .evForwarded = 0,
    .forwardMouse = false,
    .inactiveTest = false,
    .pressRaises = true,
    .msgDlgMoved = 0x10001,
    .msgDlgCreated = 0x10002,
    .msgDlgSaveLayout = 0x10002,
    .msgDlgClosed = 0x10005,
    .msgGetControl = 0x10008,
    .buttonDisabledState = true,
    .buttonDblClick = false,
    .buttonAssertsStates = true,
    .treeBindsOnCreate = false,
    .treeBoxColors = false,
    .sbsAutoHide = 0,
    .scrollMoveUnchanged = true,
    .scrollDisableFirst = true,
    .scrollCheckFirst = true,
    .bkgndUsesStyle = false,
    .frameHitByPixels = true,
    .frameAssertsImage = true,
};

#ifdef VARIANT_SETUP
inline constexpr const TUIVariant& kUI = kSetupUI;
#else
inline constexpr const TUIVariant& kUI = kGameUI;
#endif
