/*
 * Edits, compiles, stores and runs the source of one script at a time. SetScript or SetUserScript
 * fills the editor; a change message from the source control then marks the text as changed, and
 * Store compiles it again when it is. Compiled code waits in m_pCode until the next compile, a
 * successful store or another script frees it. Messages to the owner and questions to the author
 * can end with the editor deleted, so the paths that go on afterwards watch it through a
 * CWindowRef. A list of live editors lets a closing project question or destroy them.
 */
#include "tool/scriptwnd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "game/crash.h"
#include "game/vbcompile.h"
#include "game/world.h"
#include "script/callscript.h"
#include "script/compiler.h"
#include "platform/msgbox.h"
#include "srclib/win/desktop.h"
#include "srclib/core/sysmain.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uitext.h"
#include "tool/toolstate.h"
#include "tool/toolsys.h"
#include "tool/toolwnd.h"

IMPLEMENT_CLASS(CScriptWindow, CUIDialog)

namespace {

constexpr char kStoreError[] = "Cannot store script";

// The editors that are open, so that a project going can take them along.
std::vector<CScriptWindow*>& OpenEditors()
{
    static std::vector<CScriptWindow*> editors;
    return editors;
}

// A null window matches nothing, so a template without the control does not claim messages whose
// sender is 0.
bool From(const TMessage* msg, CWindow* window)
{
    return window && msg->dwSender == reinterpret_cast<uintptr_t>(window);
}

// Runs a compiled block to its end in a context of its own; false when the
// context reports an error, before or after the run.
bool RunBlock(const u8* code, u32 size)
{
    CScriptContext context(code, size, g_ScriptRuntime.Natives());
    if (context.m_err != ERR_NOERR)
        return false;
    context.Run(0xFFFFFFFF);
    context.Reset();
    return context.m_err == ERR_NOERR;
}

}  // namespace

// ---- CScriptWindow ---------------------------------------------------------------

CScriptWindow::CScriptWindow(CWindow* parent, const TRect* /*rect*/) : CUIIniDialog(parent)
{
    Load(SCRIPTEDIT_TEMPLATE);
    ModifyChildStyle(SCRIPTEDIT_SOURCE, TS_UNDO, 0, false);
    SetupToolWindow(this);
    InitControls();
    RestoreDialogRect(this, DLGRECT_SCRIPTEDIT);
    OpenEditors().push_back(this);
}

CScriptWindow::~CScriptWindow()
{
    auto& editors = OpenEditors();
    editors.erase(std::remove(editors.begin(), editors.end(), this), editors.end());
    FreeCode();
    ReleaseContainer();
    // The running game keeps copies of what it read; what the author stored
    // is read anew once they are gone.
    if (g_pWorld && g_pWorld->GetValueBase() && g_pWorld->GetValueBase()->GetCache())
        g_pWorld->GetValueBase()->GetCache()->Purge(0);
}

CUIText* CScriptWindow::GetSource() { return GetChild<CUIText>(SCRIPTEDIT_SOURCE); }

const char* CScriptWindow::GetStatus()
{
    CUIText* status = GetChild<CUIText>(SCRIPTEDIT_STATUS);
    return status && status->GetBuffer() ? status->GetBuffer() : "";
}

void CScriptWindow::FreeCode()
{
    if (m_pCode)
        g_pPtrPool->Free(m_pCode);
    m_pCode = nullptr;
    m_dwCodeSize = 0;
}

void CScriptWindow::ReleaseContainer()
{
    // Pointer, value base and handle are cleared together. A null m_pContainer is also what marks
    // a free user script, so the storing paths do nothing after this.
    if (m_pContainer && m_pVB)
        m_pVB->ReleaseContainer(m_pContainer);
    m_pContainer = nullptr;
    m_pVB = nullptr;
    m_hContainer = 0;
}

void CScriptWindow::SetStatus(const char* text)
{
    if (CUIText* status = GetChild<CUIText>(SCRIPTEDIT_STATUS))
        status->SetText(text, true);
}

void CScriptWindow::SetTitle(const char* text)
{
    CUIText* title = GetChild<CUIText>(SCRIPTEDIT_TITLE);
    if (!title)
        return;
    title->SetText(text, true);
    // The caption of the palette's own window follows its title.
    title->SendMessage(this, MSG_TEXTCHANGED, 0, 0, 0);
}

void CScriptWindow::SetScript(CContainer* container, const char* name, const char* signature, CWindow* owner)
{
    // The button is deleted, not disabled: an editor that has once shown a stored script has none
    // later, even after SetUserScript. A second call finds no button and goes on.
    if (CWindow* run = FindChild(SCRIPTEDIT_RUN)) {
        run->ModifyStyle(0, WS_VISIBLE, true);
        delete run;
    }
    m_pOwner = std::make_unique<CWindowRef>(owner ? owner->GetDesktop() : nullptr, owner);

    // Our own reference to the container: the caller's may go first.
    ReleaseContainer();
    CVBContainer* vbc = KindCast<CVBContainer>(container);
    if (vbc && vbc->GetValueBase()) {
        m_pVB = vbc->GetValueBase();
        m_hContainer = vbc->GetHandle();
        // The handle is looked up again to get a reference that ReleaseContainer can give back.
        // When that fails, m_pVB is cleared as well, so both pointers are null and the editor
        // behaves as for a free script: it compiles as "void" and stores nothing.
        m_pContainer = m_pVB->GetContainer(m_hContainer);
        if (!m_pContainer)
            m_pVB = nullptr;
    }

    const char* sig = signature ? signature : "";
    // Measured on the whole string, since the copy below is cut: 127 characters fit beside the
    // terminator, 128 set the flag.
    m_bSignatureTooLong = std::strlen(sig) > SCRIPT_SIGNATURE_MAX;
    std::snprintf(m_szSignature, sizeof m_szSignature, "%s", sig);
    std::snprintf(m_szName, sizeof m_szName, "%s", name ? name : "");

    FreeCode();
    CUIText* source = GetSource();
    const TVBRecord* rec = m_pContainer && name ? m_pContainer->FindByName(name, VBT_SCRIPT) : nullptr;
    std::vector<char> text;
    if (!rec || !ReadScriptSource(m_pVB, rec->Handle(), &text))
        text.assign(1, '\0');
    // The terminator needs a place too: with a buffer size of 100, 99 characters fit and 100 count
    // as cut. A size of 0 skips the test.
    m_bSourceCut = source && source->GetBufSize() && std::strlen(text.data()) >= source->GetBufSize();
    if (source)
        source->SetText(text.data(), false);
    // Read back from the control, not taken from the record, so that whatever the control made of
    // the text does not count as the author's change.
    m_storedText = source && source->GetBuffer() ? source->GetBuffer() : "";
    // Without a record, or with 0 in the 32-bit value at payload offset 4, the script starts as
    // changed, so Store compiles and writes it even when nothing was typed.
    m_state = rec && ReadU32LE(rec->Payload() + 4) ? STATE_STORED : STATE_CHANGED;

    // Holds the longest title whole: 99 characters of name, 2 of separator, 127 of signature and
    // the terminator make 229 of 230 bytes.
    char title[sizeof m_szName + 2 + sizeof m_szSignature];
    if (m_szSignature[0])
        std::snprintf(title, sizeof title, "%s: %s", m_szName, m_szSignature);
    else
        std::snprintf(title, sizeof title, "%s", m_szName);
    SetTitle(title);
    // A text the editor cannot hold whole is shown, never stored cut.
    SetStatus(m_bSourceCut ? "The source is too long for the editor: shown cut, it cannot be stored." : "");
    if (source)
        source->UpdateLayout(false);
    Invalidate(nullptr, false);
    if (CDesktop* desktop = GetDesktop())
        desktop->SetFocus(source);
}

void CScriptWindow::SetUserScript(CWindow* owner)
{
    m_pOwner = std::make_unique<CWindowRef>(owner ? owner->GetDesktop() : nullptr, owner);
    // m_state and m_storedText keep their old values: Store and HasUnstoredText test m_pContainer
    // before they read them.
    ReleaseContainer();
    FreeCode();
    std::snprintf(m_szName, sizeof m_szName, "%s", USER_SCRIPT_NAME);
    m_szSignature[0] = 0;
    m_bSignatureTooLong = false;
    m_bSourceCut = false;
    SetTitle("User script: void");
    SetStatus("");
    CUIText* source = GetSource();
    if (source)
        source->SetText("", false);
    Invalidate(nullptr, false);
    if (CDesktop* desktop = GetDesktop())
        desktop->SetFocus(source);
}

void CScriptWindow::TellOwner(u32 code, uintptr_t param1)
{
    // The owner's handler runs before SendMessage returns and may delete this editor, so a caller
    // that goes on must check that it still exists.
    if (m_pOwner && m_pOwner->Alive() && m_pOwner->Get())
        SendMessage(m_pOwner->Get(), code, param1, 0, 0);
}

uintptr_t CScriptWindow::Close(u32 result)
{
    SaveDialogRect(this, DLGRECT_SCRIPTEDIT);
    return CUIIniDialog::Close(result);
}

void CScriptWindow::OnCaret()
{
    CUIText* source = GetSource();
    CUIText* caret = GetChild<CUIText>(SCRIPTEDIT_CARET);
    if (!source || !caret)
        return;
    i16 x = 0, line = 0;
    u32 column = 0;
    source->GetCharPos(source->GetCaret(), &x, &line, &column);
    char text[32];
    std::snprintf(text, sizeof text, "Ln %d, Col %d", line + 1, static_cast<int>(column + 1));
    caret->SetText(text, true);
}

void CScriptWindow::ShowMessagePlace(const char* message)
{
    int line = 0, column = 0;
    CUIText* source = GetSource();
    if (!source || std::sscanf(message, "(%d, %d)", &line, &column) != 2 || line < 1 || column < 1)
        return;
    // The caret only moves in the control that has the focus.
    if (CDesktop* desktop = GetDesktop())
        desktop->SetFocus(source);
    source->SetCaretLineCol(static_cast<u32>(line - 1), static_cast<u32>(column - 1), true, false);
    source->ScrollToChar(source->GetCaret(), true);
}

void CScriptWindow::Compile(bool showStatus)
{
    FreeCode();
    CUIText* source = GetSource();
    CScriptCompiler* compiler = g_ScriptRuntime.m_pCompiler;
    // An earlier compile's message must not be left to explain a failure of this one.
    if (compiler)
        compiler->ClearMessage();
    const char* signature = m_pContainer ? m_szSignature : "void";
    if (source && source->GetBuffer() && !m_bSignatureTooLong)
        m_pCode = CompileScriptText(source->GetBuffer(), signature, &m_dwCodeSize);
    if (!m_pCode)
        m_dwCodeSize = 0;
    // Set after a failure too: Store then writes the source with null code and size 0, without
    // compiling the same text again.
    m_state = STATE_COMPILED;
    if (!showStatus)
        return;
    char text[300];
    if (m_pCode) {
        const std::vector<std::string> none;
        const std::vector<std::string>& warnings = compiler ? compiler->Warnings() : none;
        if (warnings.empty()) {
            std::snprintf(text, sizeof text, "Compiled ok, size %d.", static_cast<int>(m_dwCodeSize));
            SetStatus(text);
            return;
        }
        // It compiled, but maybe not as meant: the first warning, and the
        // caret at its place, as for an error.
        std::snprintf(text, sizeof text, "Compiled ok, size %d, with %u warning%s. %s", static_cast<int>(m_dwCodeSize),
                      static_cast<unsigned>(warnings.size()), warnings.size() == 1 ? "" : "s",
                      warnings.front().c_str());
        SetStatus(text);
        // The warning itself is passed, not the status text: the place is only read at the very
        // start of a message.
        ShowMessagePlace(warnings.front().c_str());
        return;
    }
    if (m_bSignatureTooLong) {
        std::snprintf(text, sizeof text, "The signature is longer than %u characters.", SCRIPT_SIGNATURE_MAX);
    } else if (compiler && compiler->LastMessage()[0]) {
        std::snprintf(text, sizeof text, "%s", compiler->LastMessage());
    } else {
        // No message of the compiler: the signature did not read.
        std::snprintf(text, sizeof text, "Invalid signature \"%s\".", signature);
    }
    ShowProblem(text);
}

void CScriptWindow::ShowProblem(const char* text)
{
    SetStatus(text);
    ShowMessagePlace(text);
}

bool CScriptWindow::Store()
{
    if (!m_pContainer)
        return true;
    if (m_state == STATE_CHANGED)
        Compile(false);
    if (m_state != STATE_COMPILED)
        return true;
    CUIText* source = GetSource();
    // The record moves with every change of its container: it is looked up
    // by its name now.
    TVBRecord* rec = m_pContainer->FindByName(m_szName, VBT_SCRIPT);
    ERR err = ERR_NOERR;
    if (m_bSourceCut || !source || !source->GetBuffer())
        err = BUFFERTOOSMALL;
    else if (!rec)
        err = NOTFOUND;
    else
        err = StoreScriptText(m_pVB, m_pContainer, rec, source->GetBuffer(), m_pCode, m_dwCodeSize);
    // State and code stay as they are, so the next Store writes the same code without compiling,
    // unless the text has changed since.
    if (err != ERR_NOERR) {
        // The author's text stays here to be stored again.
        ShowErrorBox(kStoreError, err);
        return false;
    }
    m_storedText = source->GetBuffer();
    FreeCode();
    m_state = STATE_STORED;
    return true;
}

void CScriptWindow::StoreAndClose()
{
    if (m_pContainer) {
        // Read before Store, which sets STATE_STORED when it succeeds. An untouched script reports
        // only its closing, not a changed container.
        const bool changed = m_state != STATE_STORED;
        if (!Store())
            return;
        if (changed) {
            // The owner may delete the palette while it handles the message; no member may be
            // touched before this check.
            CWindowRef self(GetDesktop(), this);
            TellOwner(MSG_VB_CONTAINERCHANGED, m_hContainer);
            if (!self.Get())
                return;
        }
        CWindowRef self(GetDesktop(), this);
        TellOwner(MSG_VB_SCRIPTCLOSED, 0);
        if (!self.Get())
            return;
    }
    Close(0);
}

bool CScriptWindow::HasUnstoredText()
{
    CUIText* source = GetSource();
    // Compares the texts, not m_state: compiling changes the state but not the text, and typing a
    // change and taking it back leaves nothing to ask about.
    return m_pContainer && source && source->GetBuffer() && m_storedText != source->GetBuffer();
}

bool CScriptWindow::AskToStore()
{
    if (!HasUnstoredText())
        return true;
    std::string text = "The script \"";
    text += m_szName;
    text += "\" has changes that are not stored.\nStore them?";
    BringToolWindowToFront(this);
    switch (SysMessageBox("Store script?", text.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION | MB_TASKMODAL)) {
    case IDYES: {
        CWindowRef self(GetDesktop(), this);
        // A refused store or an editor gone meanwhile both answer false, so the caller neither
        // drops the text nor goes on to close.
        if (!Store() || !self.Get())
            return false;
        TellOwner(MSG_VB_CONTAINERCHANGED, m_hContainer);
        return self.Get() != nullptr;
    }
    case IDNO: return true;
    default: return false;
    }
}

bool CScriptWindow::Shows(CContainer* container, const char* name) const
{
    const CVBContainer* vbc = KindCast<CVBContainer>(container);
    return m_pContainer && vbc && vbc->GetHandle() == m_hContainer && name && std::strcmp(name, m_szName) == 0;
}

void CScriptWindow::Run()
{
    // Runs what the last compile left, which typing does not free: the text shown may be newer.
    if (!m_pCode) {
        SetStatus("Compile script to run it.");
        return;
    }
    RunBlock(m_pCode, m_dwCodeSize);
}

void CScriptWindow::RunSelection()
{
    CUIText* source = GetSource();
    if (!source || !source->GetBuffer() || !source->HasSelection()) {
        Beep();
        return;
    }
    // An end as large as the 0xFFFFFFFF that CopyAll selects with is held to the text: over 40
    // characters the length is 40. Unclamped, length + 1 would wrap to 0.
    const u32 length = std::min(source->GetSelEnd(), source->TextLength()) - source->GetSelStart();
    char* copy = static_cast<char*>(g_pPtrPool->Alloc(length + 1));
    if (!copy || source->CopySelection(copy, length + 1) < 0) {
        g_pPtrPool->Free(copy);
        Beep();
        return;
    }
    u32 size = 0;
    // Compiled as "void" whatever the script's own signature is, into a local block: m_pCode and
    // m_state stay untouched.
    u8* code = CompileScriptText(copy, "void", &size);
    g_pPtrPool->Free(copy);
    if (!code) {
        Beep();
        return;
    }
    const char* handler = g_pszCurHandler;
    g_pszCurHandler = SELECTION_HANDLER;
    const bool ran = RunBlock(code, size);
    g_pszCurHandler = handler;
    g_pPtrPool->Free(code);
    if (!ran)
        Beep();
}

void CScriptWindow::CopyAll()
{
    if (CUIText* source = GetSource()) {
        source->SetSelection(0, 0xFFFFFFFF, true);
        source->CopySelection(g_szClipText, TOOL_CLIP_SIZE);
    }
}

void CScriptWindow::PasteAll()
{
    if (CUIText* source = GetSource()) {
        source->SetSelection(0, 0xFFFFFFFF, true);
        source->InsertText(g_szClipText);
    }
}

uintptr_t CScriptWindow::HandleMessage(TMessage* msg)
{
    switch (msg->dwCode) {
    case MSG_TEXTCHANGED:
        // The sender matters because SetTitle sends this same message from the title control;
        // without the test, setting a title would mark the script as changed.
        if (From(msg, GetSource())) {
            m_state = STATE_CHANGED;
            return 0;
        }
        break;
    case MSG_TEXTCARET:
        if (From(msg, GetSource())) {
            OnCaret();
            return 0;
        }
        break;
    case MSG_BUTTONCLICK:
        switch (msg->dwParam1) {
        case SCRIPTEDIT_COMPILE: Compile(true); break;
        case SCRIPTEDIT_STORE:
            // The palette may be gone.
            StoreAndClose();
            return 0;
        case SCRIPTEDIT_CLOSE: {
            CWindowRef self(GetDesktop(), this);
            if (!AskToStore() || !self.Get())
                return 0;
            TellOwner(MSG_VB_SCRIPTCLOSED, 0);
            if (self.Get())
                Close(0);
            return 0;
        }
        case SCRIPTEDIT_RUN: Run(); break;
        case SCRIPTEDIT_RUNSELECTION: RunSelection(); break;
        case SCRIPTEDIT_DEBUG: new (std::nothrow) CScriptDebugDialog(this); break;
        case SCRIPTEDIT_COPYALL: CopyAll(); break;
        case SCRIPTEDIT_PASTEALL: PasteAll(); break;
        default: break;
        }
        break;
    default:
        break;
    }
    return CUIIniDialog::HandleMessage(msg);
}

// ---- CScriptDebugDialog ------------------------------------------------------------

CScriptDebugDialog::CScriptDebugDialog(CWindow* parent) : CUIIniDialog(parent)
{
    Load(DEBUGDLG_TEMPLATE);
    SetupToolWindow(this);
    InitControls();
}

// ---- the project's editors -----------------------------------------------------------

void CloseScriptWindows()
{
    // Each goes with its OS window and leaves the list as it goes.
    const std::vector<CScriptWindow*> editors = OpenEditors();
    for (CScriptWindow* editor : editors)
        DestroyPalette(editor);
}

u32 CountScriptWindows() { return static_cast<u32>(OpenEditors().size()); }

bool AskToStoreScripts()
{
    // Each question may store, and a store may close editors.
    const std::vector<CScriptWindow*> editors = OpenEditors();
    for (CScriptWindow* editor : editors) {
        const std::vector<CScriptWindow*>& now = OpenEditors();
        // The copied pointer is only compared until the live list proves that its editor still
        // exists. A false stops the round, but scripts stored by then stay stored.
        if (std::find(now.begin(), now.end(), editor) != now.end() && !editor->AskToStore())
            return false;
    }
    return true;
}
