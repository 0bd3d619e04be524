// The script editor: the palette in which an author writes the source of a
// script value of the value base, compiles it against its signature, stores
// source and code back, runs pieces of it and opens the debug dialog. The
// data tree palette opens it on a script field; the game status palette
// opens it on a free user script, which compiles as "void" and runs at once
// in the running game.
//
// The editor holds the script's container by a reference of its own and the
// value by its name: the record itself moves whenever its container
// changes, so it is found again when the script is stored, and a value
// deleted or renamed in the meantime is reported instead of written over.
// Its owner (the palette told when the script is stored and when the editor
// closes) is watched, so an owner that went first is simply not told.
//
// A project that closes takes its editors with it (CloseScriptWindows): an
// editor holds a container of the project's value base.
#pragma once

#include <memory>
#include <string>

#include "srclib/ui/uiinidlg.h"

class CContainer;
class CUIText;
class CValueBase;
class CWindowRef;

inline constexpr char SCRIPTEDIT_TEMPLATE[] = "/Tool Interface/VBEdit/ScriptEdit.ini";
inline constexpr char DEBUGDLG_TEMPLATE[] = "/Tool Interface/DebugDlg/DebugDlg.ini";

// Children of the editor.
inline constexpr u32 SCRIPTEDIT_SOURCE = 0x3001;
inline constexpr u32 SCRIPTEDIT_STATUS = 0x5001;
inline constexpr u32 SCRIPTEDIT_CARET = 0x6001;
inline constexpr u32 SCRIPTEDIT_TITLE = 0x1007F;
inline constexpr u32 SCRIPTEDIT_COMPILE = 0x2001;
inline constexpr u32 SCRIPTEDIT_STORE = 0x2002;
inline constexpr u32 SCRIPTEDIT_RUN = 0x2003;
inline constexpr u32 SCRIPTEDIT_DEBUG = 0x2004;
inline constexpr u32 SCRIPTEDIT_COPYALL = 0x2005;
inline constexpr u32 SCRIPTEDIT_PASTEALL = 0x2006;
inline constexpr u32 SCRIPTEDIT_RUNSELECTION = 0x2007;
inline constexpr u32 SCRIPTEDIT_CLOSE = 0x20100;

// To the owner, sent at once: after storing (param1 the container's
// handle), and when the editor closes through its buttons.
inline constexpr u32 MSG_VB_CONTAINERCHANGED = 0x13001002;
inline constexpr u32 MSG_VB_SCRIPTCLOSED = 0x13001003;

// The name a free user script goes by.
inline constexpr char USER_SCRIPT_NAME[] = "?Userscript?";
// The running handler's name while a selection runs.
inline constexpr char SELECTION_HANDLER[] = "selection in ScriptEditDlg";

// A signature is kept whole up to this many characters; a longer one is
// never compiled cut.
inline constexpr u32 SCRIPT_SIGNATURE_MAX = 127;

class CScriptWindow : public CUIIniDialog {
    DECLARE_CLASS(CScriptWindow, 0)
public:
    enum EState : u8 {
        STATE_STORED = 0,    // the stored code belongs to the shown source
        STATE_COMPILED = 1,  // compiled here, whether or not it succeeded
        STATE_CHANGED = 2,   // changed since, or never compiled
    };

    // The rectangle is not used: the template and the saved place
    // ("ScriptEdit") place the palette on an OS window of its own.
    CScriptWindow(CWindow* parent, const TRect* rect);
    // Lets the value base's cache drop what it keeps unlocked when a world
    // runs, so the game reads the stored scripts anew.
    ~CScriptWindow() override;

    // Opens the script value of that name in the container (a container of
    // a value base) with its signature; the run button goes. The source
    // that does not fit the editor is shown cut and cannot be stored.
    void SetScript(CContainer* container, const char* name, const char* signature, CWindow* owner);
    // A free user script: it compiles as "void" and Store only closes.
    void SetUserScript(CWindow* owner);

    uintptr_t HandleMessage(TMessage* msg) override;
    // Saves the place under "ScriptEdit", then closes.
    uintptr_t Close(u32 result) override;

    // True when the source shown differs from the text stored in the
    // script value (a free user script has none).
    bool HasUnstoredText();
    // With unstored text, asks whether to store it: Yes stores (a failed
    // store shows its box), No lets it go, Cancel keeps it. True when the
    // editor may let its text go.
    bool AskToStore();
    // True when it shows that script value.
    bool Shows(CContainer* container, const char* name) const;

    EState GetState() const { return m_state; }
    const char* GetName() const { return m_szName; }
    const char* GetSignature() const { return m_szSignature; }
    bool IsUserScript() const { return !m_pContainer; }
    CUIText* GetSource();
    // The status line's text, "" without one.
    const char* GetStatus();
    // Shows what is wrong with the script in the status line, the caret at
    // the place the text names ("(line, column): ..."), as Compile would.
    void ShowProblem(const char* text);

private:
    void OnCaret();
    void Compile(bool showStatus);
    // Compiles when needed and writes source and code into the value; false,
    // with its box shown, when that fails.
    bool Store();
    void StoreAndClose();
    void Run();
    void RunSelection();
    void CopyAll();
    void PasteAll();
    void FreeCode();
    void ReleaseContainer();
    void SetStatus(const char* text);
    void SetTitle(const char* text);
    // Moves the caret to the place a compiler message names, when it names
    // one ("(line, column): ..."); both counted from 1.
    void ShowMessagePlace(const char* message);
    void TellOwner(u32 code, uintptr_t param1);

    EState m_state = STATE_STORED;
    u8* m_pCode = nullptr;  // from g_pPtrPool, owned
    u32 m_dwCodeSize = 0;
    char m_szName[100] = "";
    std::string m_storedText;  // the source as the value holds it
    char m_szSignature[SCRIPT_SIGNATURE_MAX + 1] = "";
    bool m_bSignatureTooLong = false;
    bool m_bSourceCut = false;
    CValueBase* m_pVB = nullptr;
    CContainer* m_pContainer = nullptr;  // our own reference, released when we go
    u32 m_hContainer = 0;
    std::unique_ptr<CWindowRef> m_pOwner;
};

// The debug dialog: a palette with no behaviour of its own beyond closing.
class CScriptDebugDialog : public CUIIniDialog {
public:
    explicit CScriptDebugDialog(CWindow* parent);
};

// Closes every open script editor without storing and without telling its
// owner: the project they show is going.
void CloseScriptWindows();
// How many script editors are open.
u32 CountScriptWindows();
// Asks every editor with unstored text (CScriptWindow::AskToStore); false
// at the first that is to keep its text.
bool AskToStoreScripts();
