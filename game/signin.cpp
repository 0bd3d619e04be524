/*
 * Runs the sign-in screen: it fills a list of players from Users.ini, takes a typed or clicked
 * name, turns it into a player number and starts or loads that player's game with "/out/" pointed
 * at a folder of that number. Spoken prompts drive much of the flow: when one ends, MSG_SOUNDEND
 * brings its number back, and NextPromptStep answers with a follow-up prompt, the idle clock or a
 * sign-in. A self-reposting tick gives reminders once the idle clock has run long enough. The
 * confirm dialog passes its button clicks to the sign-in dialog. SignInUser needs g_wUserNumber
 * set beforehand and deletes the dialog unless it opens the new-save question, so its callers must
 * not touch members afterwards.
 */
#include "game/signin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "game/dragimage.h"
#include "game/gamesound.h"
#include "game/log.h"
#include "game/project.h"
#include "game/runstate.h"
#include "game/savegame.h"
#include "game/viewset.h"
#include "game/vobject.h"
#include "game/world.h"
#include "platform/clock.h"
#include "platform/hostpath.h"
#include "sound/mixer.h"
#include "srclib/core/memalloc.h"
#include "srclib/core/primitives.h"
#include "srclib/core/sysmain.h"
#include "srclib/core/ptrpool.h"
#include "srclib/data/hashini.h"
#include "srclib/files/transfs.h"
#include "srclib/gfx/graphics.h"
#include "srclib/gfx/resload.h"
#include "srclib/ui/uibutton.h"
#include "srclib/ui/uilist.h"
#include "srclib/ui/uimsg.h"
#include "srclib/ui/uiscroll.h"
#include "srclib/ui/uitext.h"
#include "srclib/win/oswnd.h"

// Set by the constructor and cleared first thing in the destructor, so the free functions and the
// confirm dialog test it for null before use.
CSignInDialog* g_pSignInDialog = nullptr;
CConfirmDialog* g_pConfirmDialog = nullptr;
// The prompt being spoken on channel 0, or 0. PlaySignInSound sets it, PlayPlain and MSG_SOUNDEND
// clear it, and AnswerNow reads it to see whether an answer is already under way.
u32 g_nSignInPrompt = 0;
u16 g_wUserNumber = 0;
// Indexed by character code; 1 means the name field accepts the character. LoadNameChars fills it
// and SignInRefusesChar reads it.
u8 g_abNameChars[256] = {};
// Points at whichever of the dialog's two cursor windows is showing. The dialog owns both, so this
// pointer is never deleted through.
CDragImageWindow* g_pSignInCursor = nullptr;
// Owned here: a UIStrDup copy that SignInUser returns to g_pPtrPool before it stores the next one.
char* g_szUserID = nullptr;

namespace {

constexpr char kUsers[] = "Users";
constexpr char kOut[] = "/out/";
constexpr char kUserIni[] = "/out/user.ini";
constexpr char kSave[] = "/out/save.qsv";
constexpr char kOkSound[] = "/sfx/ok_btn.wav";
constexpr char kQuitSound[] = "/sfx/qdda011.wav";
constexpr char kQuitSoundQT[] = "/sfx/qdda001.wav";
constexpr char kQuitConfirmSound[] = "/sfx/qdda002.wav";
constexpr char kShutUp[] = "shutup.wav";
constexpr char kMainCursor[] = "/curs/sign/maincurs.bmp";
constexpr char kRollCursor[] = "/curs/sign/rollcurs.bmp";

constexpr u16 VK_RETURN = 13;
constexpr u16 VK_SPACE = 32;
constexpr u16 VK_ESCAPE = 27;

constexpr TPoint kHotSpot{22, 21};
constexpr TPoint kHotSpotQT{15, 14};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A player's number as Users.ini and the folders of "/out/" name it: 1 to 5
// decimal digits up to 65535; -1 for anything else.
i32 PlayerNumber(const char* pszText)
{
    i32 n = 0;
    u32 digits = 0;
    // Reading stops after six digits, so n stays below 1000000 and cannot overflow. "65536" then
    // fails the range test, and "12a" fails because text is left over.
    for (; *pszText >= '0' && *pszText <= '9' && digits < 6; ++pszText, ++digits)
        n = n * 10 + (*pszText - '0');
    return digits && !*pszText && n <= 0xFFFF ? n : -1;
}

// Reads Users.ini. An open or read error (a lock, a fault of the disk) is
// answered; so is BADFILE for bytes that are no list of players: no [Users]
// section in a file that is not empty, or a key that is no player's number.
ERR ReadPlayers(CHashIni* pIni)
{
    if (const ERR err = pIni->Load(SIGNIN_USERS))
        return err;
    // The load succeeded but found no [Users]. The file is opened again just for its size: 0 bytes
    // is an empty list, anything larger is BADFILE, and a failed open gives its own error.
    if (!pIni->FindSection(kUsers)) {
        ERR err = ERR_NOERR;
        CFile* f = g_pfnFileOpen(SIGNIN_USERS, FM_READ | FM_SHAREREAD, &err);
        const u32 size = f ? f->GetSize() : 0;
        delete f;
        return err != ERR_NOERR ? err : size ? BADFILE : ERR_NOERR;
    }
    for (THashIniEntry* e = pIni->GetFirstEntryOf(kUsers); e; e = pIni->GetNextEntry(e))
        if (const char* key = pIni->GetEntryName(e); *key && PlayerNumber(key) < 0)
            return BADFILE;
    return ERR_NOERR;
}

// The translated folder mounted as "/out/", or null when it is none.
CTransFS* OutFolder()
{
    const char* rest = kOut;
    // The search moves rest along the path. If something is left of it, the service found is
    // mounted above "/out/" and its prefix must not be changed.
    CFileService* service = FSFindService(&rest, nullptr, nullptr);
    return service && !*rest ? KindCast<CTransFS>(service) : nullptr;
}

// The players' folder holds the players' files alone, which no installation
// brings: a new installation has none, and one made again where a removal
// kept the players' files finds theirs. The first sign-in makes it, before
// the list of players is written into it.
void MakePlayersFolder()
{
    CTransFS* trans = OutFolder();
    char prefix[TRANS_PREFIX_MAX];
    if (!trans || !trans->GetPrefix(prefix, sizeof prefix))
        return;
    // The trailing separators go first, or the last name would come out empty. A prefix
    // "data/players/" becomes "data/players", then name "players" and parent "data/".
    std::string folder = prefix;
    while (!folder.empty() && PlatIsSep(folder.back()))
        folder.pop_back();
    const size_t at = PlatLastNameAt(folder.c_str(), folder.size());
    const std::string name = folder.substr(at);
    // Such a prefix names no folder that could be made under a parent.
    if (name.empty() || name == "." || name == "..")
        return;
    // The prefix names the folder in the file system it translates to (not
    // in the current folder, where the game may have been started); an
    // existing folder is fine.
    if (trans->m_pTarget)
        trans->m_pTarget->MakeDir(folder.substr(0, at).c_str(), name.c_str());
}

// The numbers of the players' folders in "/out/".
std::vector<u16> PlayerFolders()
{
    std::vector<u16> out;
    TFileFind find;
    // When the search cannot start there is nothing to close, and an empty result means no folder
    // holds a number.
    if (!g_pfnFindFirst || g_pfnFindFirst(&find, kOut) != ERR_NOERR)
        return out;
    do {
        // Plain files and folders whose names are no player number are passed over, so they block
        // no number.
        if (find.pName && (find.dwAttrib & FA_DIRECTORY))
            if (const i32 n = PlayerNumber(find.pName); n >= 0)
                out.push_back(static_cast<u16>(n));
    } while (g_pfnFindNext(&find) == ERR_NOERR);
    g_pfnFindClose(&find);
    return out;
}

// Replaces one byte by another, cut to the buffer's room.
const char* Swap(const char* pText, char* pBuf, char from, char to)
{
    // pBuf must have USER_NAME_SIZE bytes. A null text gives an empty string, and longer text is
    // cut to leave room for the terminator.
    u32 i = 0;
    for (; pText && pText[i] && i < USER_NAME_SIZE - 1; ++i)
        pBuf[i] = pText[i] == from ? to : pText[i];
    pBuf[i] = 0;
    return pBuf;
}

bool ChannelZeroPlaying()
{
    // The order of the tests matters: the mixer must exist, be initialised and have a channel
    // before m_pChannels[0] may be read.
    return g_pMixer && g_pMixer->m_bInit && g_pMixer->m_nChannels && g_pMixer->m_pChannels[0].pSource &&
           (g_pMixer->m_pChannels[0].dwFlags & SCF_PLAYING);
}

// Plays a sound that is no prompt on channel 0, with nobody to tell when it
// ends: the prompt it cuts off is no longer playing.
bool PlayPlain(const char* pszPath)
{
    g_nSignInPrompt = 0;
    const bool playing = PlaySoundFixed(pszPath, 0) == ERR_NOERR && g_pMixer && g_pMixer->m_bInit;
    // Without this, a target left by an earlier PlaySignInSound could receive MSG_SOUNDEND for
    // this sound and set off the step after a prompt that was cut off.
    if (g_pMixer && g_pMixer->m_bInit)
        g_pMixer->SetChannelTarget(0, 0, 0, 0);
    return playing;
}

// PlayPlain, waiting for the sound in place and stepping the mixer. A
// channel that never stops (a closed or stalled device) is given up on once
// the sound's length and a second have passed.
void PlayAndWait(const char* pszPath)
{
    // A true answer also means that g_pMixer exists and is initialised, which the lines below rely
    // on.
    if (!PlayPlain(pszPath))
        return;
    // The format's bits from 8 up are used as frames per second. 44100 frames at 22050 give 2000
    // ms, so the limit is 3000 ms; a rate of 0 leaves just the extra second. The 64-bit frame
    // count keeps the multiplication from overflowing.
    const u32 rate = g_pMixer->m_dwFormat >> 8;
    const u64 frames = g_pMixer->m_pChannels[0].dwLength;
    const u32 limit = static_cast<u32>((rate ? frames * 1000 / rate : 0) + 1000);
    const u32 start = GameClock();
    while (ChannelZeroPlaying() && GameClock() - start < limit) {
        g_pMixer->Process();
        PlatClockPause();
    }
}

void QuitDisplay()
{
    if (g_pTerminal)
        g_pTerminal->Quit();
}

// The allowed characters from Chars.ini; without the file, 0 to 127.
void LoadNameChars()
{
    CHashIni chars(1, 256, new (std::nothrow) CSizedPtrPool, TRUE);
    const bool loaded = chars.Load(SIGNIN_CHARS) == ERR_NOERR;
    for (u32 code = 0; code < 256; ++code) {
        if (!loaded) {
            g_abNameChars[code] = code < 128 ? 1 : 0;
            continue;
        }
        char key[4];
        std::snprintf(key, sizeof key, "%u", code);
        const char* value = chars.GetString("chars", key);
        // Once the file is loaded, a code with no entry is refused, just like one whose value is
        // 0.
        g_abNameChars[code] = value && TextToNum(value) != 0 ? 1 : 0;
    }
}

}  // namespace

// ---- The rules ----------------------------------------------------------------------

void TrimUserName(const char* pSource, char* pDest)
{
    // A null source counts as empty. Blanks inside the name stay, so "  Ann Lee " becomes "Ann
    // Lee".
    const char* s = pSource ? pSource : "";
    while (IsBlank(*s))
        ++s;
    size_t n = std::strlen(s);
    while (n && IsBlank(s[n - 1]))
        --n;
    // memmove allows pDest to overlap the source. pDest needs room for the trimmed text and its
    // terminator.
    std::memmove(pDest, s, n);
    pDest[n] = 0;
}

// Stores a name's semicolons as byte 1 for the ini value; UnescapeUserName turns them back. The
// result lies in a static buffer that the next call overwrites, so it must be used or copied
// before then.
const char* EscapeUserName(const char* pName)
{
    static char buf[USER_NAME_SIZE];
    return Swap(pName, buf, ';', '\x01');
}

// Has a static buffer of its own, so one result of this and one of EscapeUserName can be in use
// together, but not two of the same kind.
const char* UnescapeUserName(const char* pText)
{
    static char buf[USER_NAME_SIZE];
    return Swap(pText, buf, '\x01', ';');
}

u16 NewUserNumber(const std::vector<u16>& listed, u32 dwLimit, const std::vector<u16>& folders)
{
    // A full list gives up the number in its last permitted place. With limit 3 and listed {4, 0,
    // 2} the answer is 2. OnOK writes the current player first, so that place belongs to one who
    // has not signed in for longest. A limit of 0 means no limit.
    if (dwLimit && listed.size() >= dwLimit)
        return listed[dwLimit - 1];
    // Only as many numbers as are listed or have folders can be held, so the
    // lowest free one lies at or below their count.
    std::vector<bool> held(listed.size() + folders.size() + 1, false);
    // Numbers past the end of held are ignored, as they cannot be the lowest free one. Listed {0,
    // 2} and folders {0, 1} give five places with 0, 1 and 2 held, so the answer is 3.
    for (const std::vector<u16>* v : {&listed, &folders})
        for (u16 n : *v)
            if (n < held.size())
                held[n] = true;
    return static_cast<u16>(std::find(held.begin(), held.end(), false) - held.begin());
}

// Decides without side effects what follows the end of a prompt; OnPromptEnded carries it out. A
// number not handled here leaves the step at its defaults, so nothing follows.
TPromptStep NextPromptStep(u32 dwEnded, bool bQT, bool bPlayers)
{
    TPromptStep s;
    // With no players listed the follow-up prompt is skipped and the idle clock starts in its
    // place.
    auto thenPrompt = [&](u32 next) {
        if (bPlayers)
            s.dwNext = next;
        else
            s.bIdle = true;
    };
    // The two spoken answers end in a sign-in whichever variant runs, so they are tested before
    // the variants part: mode 3 goes on with the saved game, mode 2 starts anew.
    if (dwEnded == PROMPT_GO_ON) {
        s.nSignInMode = 3;
        return s;
    }
    if (dwEnded == PROMPT_NEW_GAME) {
        s.nSignInMode = 2;
        return s;
    }
    // In this variant the opening runs 1, 2, then 3 if there are players, then idle; a reminder 5,
    // 6 or 7 leads to 8.
    if (bQT) {
        switch (dwEnded) {
        case 1: s.dwNext = 2; break;
        case 2: thenPrompt(3); break;
        case 5:
        case 6:
        case 7: thenPrompt(8); break;
        case 3:
        case 4:
        case 8:
        case 9:
        case 10: s.bIdle = true; break;
        default: break;
        }
        return s;
    }
    // Here 1 leads straight to 3, and the reminders 5 and 7 have follow-ups of their own, 6 and 8.
    switch (dwEnded) {
    case 1:
    case 2: thenPrompt(3); break;
    case 5: thenPrompt(6); break;
    case 7: thenPrompt(8); break;
    case PROMPT_PRESS_OK:
        s.bOkLookNormal = true;
        s.bIdle = true;
        break;
    case 3:
    case 4:
    case 6:
    case 8:
    case 10: s.bIdle = true; break;
    // The new-save question is spoken in three parts, PROMPT_NEWSAVE, 371 and 372, and the
    // picture's row changes as each part ends: 2, then 1, then back to 0.
    case PROMPT_NEWSAVE:
        s.nPictureRow = 2;
        s.dwNext = 371;
        break;
    case 371:
        s.nPictureRow = 1;
        s.dwNext = 372;
        break;
    case 372: s.nPictureRow = 0; break;
    default: break;
    }
    return s;
}

u32 ReminderPrompt(bool bQT, bool bNameTyped, bool bNewSaveOpen, u16* pwChoice)
{
    if (bQT) {
        static const u32 kTurns[] = {5, 6, 7};
        // The caller's counter picks the prompt and then moves on, so successive calls give 5, 6,
        // 7, 5 and so on.
        return kTurns[(*pwChoice)++ % 3];
    }
    // A typed name fixes the prompt, so the counter stays where it is and the alternation below
    // resumes later from the same place.
    if (bNameTyped)
        return bNewSaveOpen ? PROMPT_NEWSAVE : PROMPT_PRESS_OK;
    // Starting from 0, the calls give 5, 7, 5, 7.
    return (*pwChoice)++ % 2 ? 7 : 5;
}

// ---- Sounds -------------------------------------------------------------------------

void PlayVoicePrompt(u32 dwNumber)
{
    char path[40];
    // The number is padded to three digits: 3 gives "siada003.wav" and 371 gives "siada371.wav".
    std::snprintf(path, sizeof path, "/SignIn/snd/siada%03u.wav", static_cast<unsigned>(dwNumber));
    PlaySignInSound(path, dwNumber);
}

void PlaySignInSound(const char* pszPath, u32 dwNumber)
{
    g_nSignInPrompt = dwNumber;
    CWindow* dlg = g_pSignInDialog;
    // When the sound cannot play, its end is posted at once. Otherwise the chain would stop on a
    // machine without sound, and the answers that sign in when their prompt ends would do nothing.
    if (PlaySoundFixed(pszPath, 0) != ERR_NOERR || !g_pMixer || !g_pMixer->m_bInit) {
        if (dlg)
            dlg->PostMessage(dlg, MSG_SOUNDEND, dwNumber, 0, 0);
        return;
    }
    // The number travels with the end message, which is how OnPromptEnded knows which prompt
    // finished.
    g_pMixer->SetChannelTarget(0, MSGKIND_WINDOW, reinterpret_cast<uintptr_t>(dlg), dwNumber);
}

// ---- CSignInDialog ----------------------------------------------------------------

CSignInDialog::CSignInDialog() : CUIIniDialog(g_pRootView)
{
    g_pSignInDialog = this;
    // A failed load is logged and construction goes on; the child lookups further down allow for
    // missing controls.
    if (ERR err = Load(SIGNIN_TEMPLATE))
        LogPrintf(LOG_WARNING, "Error: Cannot load %s (%s)\n", SIGNIN_TEMPLATE, ErrText(err));
    InitControls();
    LoadNameChars();

    m_pMainCursor = MakeCursor(kMainCursor);
    if (m_pMainCursor)
        ShowCursorWindow(m_pMainCursor);
    m_pRollCursor = MakeCursor(kRollCursor);
    // The screen is not usable without its cursors or, below, its picture. The display is told to
    // quit, and neither the welcome prompt nor the tick is started.
    if (!m_pMainCursor || !m_pRollCursor) {
        QuitDisplay();
        return;
    }
    CUIButton* picture = Button(SIGNIN_PICTURE_ID);
    CBitmap* bitmap = picture ? picture->GetBitmap() : nullptr;
    if (!bitmap) {
        QuitDisplay();
        return;
    }
    // The picture's palette becomes that of the OS window.
    COSWindow* os = GetDesktop() ? GetDesktop()->GetOSWindow() : nullptr;
    if (os && bitmap->GetPalette())
        os->SetPalette(bitmap->GetPalette(), 0, 0, -1);

    m_pPlayers = new (std::nothrow) CHashIni(1, 100, new (std::nothrow) CSizedPtrPool, TRUE);
    FillList();

    if (CUIText* name = NameField())
        if (CDesktop* desktop = GetDesktop())
            desktop->SetFocus(name);
    PlayVoicePrompt(PROMPT_WELCOME);
    // Starts the tick; from then on the MSG_SIGNINTICK handler posts the next one itself.
    PostMessage(this, MSG_SIGNINTICK, 0, 0, SIGNIN_TICK_MS);
}

CSignInDialog::~CSignInDialog()
{
    g_pSignInDialog = nullptr;
    // Cuts off a prompt still speaking and clears the channel's target, so the mixer does not send
    // MSG_SOUNDEND to a deleted window.
    PlayPlain(kShutUp);
    if (g_pSignInCursor)
        g_pSignInCursor->Hide();
    // It refers to one of the two windows deleted below, so it is cleared before they go.
    g_pSignInCursor = nullptr;
    for (CDragImageWindow* w : {m_pMainCursor, m_pRollCursor}) {
        if (!w)
            continue;
        w->ReleaseImage();
        delete w;
    }
    m_pMainCursor = m_pRollCursor = nullptr;
    delete m_pPlayers;
    m_pPlayers = nullptr;
    if (CWindow* parent = GetParent())
        parent->Invalidate(&Rect(), false);
}

ERR CSignInDialog::LoadObjects(TTmplContext* ctx)
{
    // A "QT" entry in the template's [SignIn] section selects the variant. It is noted before the
    // base class loads the objects, and decides the hot spot, quit sound, prompt order and use of
    // the Quit button.
    m_bQT = ctx && ctx->ini && ctx->ini->FindEntry("SignIn", "QT");
    return CUIIniDialog::LoadObjects(ctx);
}

// True means the character must not reach the name field. Messages other than characters for that
// field are never refused.
bool SignInRefusesChar(const TMessage* msg)
{
    if (!g_pSignInDialog || msg->wKind != MSGKIND_WINDOW || msg->dwCode != EV_CHAR)
        return false;
    // A character goes to its OS window's desktop, which hands it to its
    // focus: only the sign-in's own desktop focused on the name field counts.
    CDesktop* desktop = g_pSignInDialog->GetDesktop();
    if (!desktop || msg->dwTarget != reinterpret_cast<uintptr_t>(desktop) ||
        !desktop->GetFocus() || desktop->GetFocus() != g_pSignInDialog->NameField())
        return false;
    // The low 16 bits hold the character. Codes above 255 lie outside the table, so they are
    // refused before it is indexed.
    const uintptr_t ch = msg->dwParam1 & 0xFFFF;
    return ch > 255 || !g_abNameChars[ch];
}

CUIText* CSignInDialog::NameField() { return GetChild<CUIText>(SIGNIN_NAME_ID); }
CUISList* CSignInDialog::List() { return GetChild<CUISList>(SIGNIN_LIST_ID); }
CUIButton* CSignInDialog::Button(u32 id) { return GetChild<CUIButton>(id); }

CDragImageWindow* CSignInDialog::MakeCursor(const char* pszPath)
{
    void* p = nullptr;
    if (!g_pRLCache || g_pRLCache->Load(RT_BITMAP, pszPath, &p, -1) != ERR_NOERR || !p)
        return nullptr;
    auto* bitmap = static_cast<CBitmap*>(p);
    auto* window = new (std::nothrow) CDragImageWindow(this);
    if (!window) {
        // The bitmap came from the cache, so without a window to hold it, it is handed back.
        g_pRLCache->Unload(RT_BITMAP, &p);
        return nullptr;
    }
    const TPoint hot = m_bQT ? kHotSpotQT : kHotSpot;
    window->SetImage(bitmap, bitmap->GetPixel(0, 0), &hot);
    return window;
}

void CSignInDialog::ShowCursorWindow(CDragImageWindow* pWindow)
{
    CDragImageWindow* old = g_pSignInCursor;
    if (old == pWindow || !pWindow)
        return;
    if (old) {
        // The new window takes the old one's top left corner but keeps its own width and height,
        // so the pointer does not jump when the image changes.
        TRect rc;
        SetRectWH(&rc, old->Rect().left, old->Rect().top, static_cast<i16>(RectWidth(pWindow->Rect())),
                  static_cast<i16>(RectHeight(pWindow->Rect())));
        pWindow->SetRect(&rc, false, false);
        old->Hide();
    } else {
        // The first one starts where the pointer is, not at the corner.
        pWindow->MoveUnderPointer();
    }
    pWindow->Show();
    pWindow->Invalidate(nullptr, false);
    g_pSignInCursor = pWindow;
}

void CSignInDialog::FillList()
{
    // No list yet is the first start, not a missing file worth a log line.
    if (!m_pPlayers || !g_pfnFileExists(SIGNIN_USERS))
        return;
    // The result is kept because OnOK must not write a list it could not read: saving would
    // replace the players still in the file.
    m_errPlayers = ReadPlayers(m_pPlayers);
    if (m_errPlayers != ERR_NOERR) {
        // Drops whatever was read before the error, so that no part of a bad list is used.
        m_pPlayers->Clear();
        LogPrintf(LOG_WARNING, "Cannot read %s (%s): the players' list is kept as it is\n", SIGNIN_USERS,
                  ErrText(m_errPlayers));
        return;
    }
    CUISList* list = List();
    if (!list)
        return;
    // The item texts are UIStrDup copies, so the list needs the matching function to free them.
    list->SetFreeItem(UIStrFree);
    list->SetSpacing(list->GetSpacingX(), 3);
    if (CFont* font = list->GetFont())
        list->SetItemSize(list->GetItemWidth(), font->GetHeight());
    for (THashIniEntry* e = m_pPlayers->GetFirstEntryOf(kUsers); e; e = m_pPlayers->GetNextEntry(e)) {
        const char* key = m_pPlayers->GetEntryName(e);
        if (!key || !*key)
            continue;
        // The number goes into the item's dwUser1, where OnOK finds it again.
        const u16 number = static_cast<u16>(TextToNum(key));
        char* text = UIStrDup(UnescapeUserName(m_pPlayers->GetEntryValue(e)));
        // A refused item leaves the text with this function, which must free it.
        if (text && list->InsertItem(text, nullptr, number, 0, LIST_NONE, false) != ERR_NOERR)
            g_pPtrPool->Free(text);
    }
    // Laid out for the first time, a list starts from its last line; the
    // latest player heads this one, so it starts at the top.
    list->Layout(list->GetCount(), false);
    list->ScrollTo(0, false, true, true);
    // The bar beside the rows shows only when they overflow. Where it stays
    // hidden the rows reach over its place to the box's edge, so a child
    // who points at the end of a row gets that name too.
    const CUIScroll* bar = list->GetScroll();
    if (bar && !bar->IsVisible() && bar->Rect().right > list->Rect().right) {
        TRect rc = list->Rect();
        rc.right = bar->Rect().right;
        // The rows are widened along with the list, less the horizontal spacing: a list 196 wide
        // with a spacing of 2 gets rows of 194.
        list->SetItemSize(static_cast<i16>(RectWidth(rc) - list->GetSpacingX()), list->GetItemHeight());
        list->SetRect(&rc, false, false);
    }
}

// pOut must have USER_NAME_SIZE bytes. A missing field or buffer gives an empty name, and so does
// one made up of blanks.
void CSignInDialog::TypedName(char* pOut)
{
    CUIText* name = NameField();
    char raw[USER_NAME_SIZE];
    StrNCpy(raw, name && name->GetBuffer() ? name->GetBuffer() : "", USER_NAME_SIZE - 1);
    // Ends the text even when the copy filled the whole room.
    raw[USER_NAME_SIZE - 1] = 0;
    TrimUserName(raw, pOut);
}

// Gives the first row whose text matches by StrCmpI, or LIST_NONE. OnOK also uses the row as an
// index into its list of numbers, so both must keep the same order.
u32 CSignInDialog::FindListed(const char* pszName)
{
    CUISList* list = List();
    for (u32 i = 0; list && i < list->GetCount(); ++i) {
        const TListItem* item = list->GetItem(i);
        if (item->pszText && StrCmpI(item->pszText, pszName) == 0)
            return i;
    }
    return LIST_NONE;
}

void CSignInDialog::SelectOnly(u32 dwIndex)
{
    CUISList* list = List();
    if (!list)
        return;
    // Clears the selection first; with LIST_NONE as the argument it then stays empty.
    list->Select(LIST_NONE, false, false, true);
    if (dwIndex != LIST_NONE) {
        list->Select(dwIndex, true, false, true);
        list->EnsureVisible(dwIndex, false, true);
    }
}

void CSignInDialog::Acted()
{
    // Zero means the player has not done anything yet. Raising it to 1 makes the next idle spell
    // give a proper reminder instead of PROMPT_FIRST_IDLE.
    if (m_wReminders == 0)
        m_wReminders = 1;
    m_dwIdleStart = GameClock();
}

// Changes the look of button states 0 and 2 and leaves 1 and 3 to UpdateOkLook, so the two do not
// undo each other.
void CSignInDialog::SetOkLit(bool bLit)
{
    if (CUIButton* ok = Button(SIGNIN_OK_ID)) {
        ok->SetStateColumn(0, bLit ? 1 : 0);
        ok->SetStateColumn(2, bLit ? 1 : 0);
    }
}

// Lights states 1 and 3 when a name that is not blank has been typed.
void CSignInDialog::UpdateOkLook()
{
    char name[USER_NAME_SIZE];
    TypedName(name);
    if (CUIButton* ok = Button(SIGNIN_OK_ID)) {
        ok->SetStateColumn(1, *name ? 1 : 0);
        ok->SetStateColumn(3, *name ? 1 : 0);
    }
}

bool CSignInDialog::NewSaveOpen() const { return g_pConfirmDialog && g_pConfirmDialog->IsNewSave(); }

void CSignInDialog::GiveReminder()
{
    char name[USER_NAME_SIZE];
    TypedName(name);
    const u32 prompt = ReminderPrompt(m_bQT, *name != 0, NewSaveOpen(), &m_wReminderChoice);
    // The button stays lit while this prompt speaks; its end brings bOkLookNormal, which puts the
    // look back.
    if (prompt == PROMPT_PRESS_OK)
        SetOkLit(true);
    PlayVoicePrompt(prompt);
}

void CSignInDialog::OnTick()
{
    // An idle start of 0 means the clock is stopped. A sound on channel 0 holds reminders back
    // too, so they do not talk over it.
    if (!m_dwIdleStart || ChannelZeroPlaying())
        return;
    // While such a question is open the clock restarts on each tick, so the wait counts from when
    // it closes. The new-save question outside the QT variant has reminders of its own and is let
    // through.
    if (g_pConfirmDialog && (m_bQT || !NewSaveOpen())) {
        m_dwIdleStart = GameClock();
        return;
    }
    if (m_wReminders > SIGNIN_MAX_REMINDERS || GameClock() - m_dwIdleStart <= SIGNIN_IDLE_MS)
        return;
    // Stops the clock until the reminder and its follow-ups have ended or the player acts, so that
    // reminders do not pile up.
    m_dwIdleStart = 0;
    if (m_wReminders == 0)
        PlayVoicePrompt(PROMPT_FIRST_IDLE);
    else
        GiveReminder();
    ++m_wReminders;
}

void CSignInDialog::SetPictureRow(u32 id, i16 row)
{
    CWindow* parent = g_pConfirmDialog;
    if (!parent)
        return;
    if (auto* b = KindCast<CUIButton>(parent->FindChild(id)))
        b->SetRow(row, true);
}

void CSignInDialog::OnPromptEnded(u32 dwPrompt)
{
    CUISList* list = List();
    // The prompts about the list make sense only if it has rows, so the row count decides
    // bPlayers.
    const TPromptStep step = NextPromptStep(dwPrompt, m_bQT, list && list->GetCount() > 0);
    if (step.bOkLookNormal)
        SetOkLit(false);
    if (step.nPictureRow >= 0)
        SetPictureRow(NEWSAVE_PICTURE_ID, step.nPictureRow);
    if (step.bIdle)
        m_dwIdleStart = GameClock();
    if (step.dwNext)
        PlayVoicePrompt(step.dwNext);
    if (step.nSignInMode >= 0)
        SignInUser(static_cast<u8>(step.nSignInMode));  // the dialog is gone then
}

// Cuts short an answer that is already being spoken and signs in at once. After true the dialog
// has been deleted, so the caller must return without touching it.
bool CSignInDialog::AnswerNow()
{
    if (g_nSignInPrompt == PROMPT_GO_ON) {
        SignInUser(3);
        return true;
    }
    if (g_nSignInPrompt == PROMPT_NEW_GAME) {
        SignInUser(2);
        return true;
    }
    return false;
}

// Outside the QT variant Quit stays enabled while a question is open; OnButton lets it through for
// the same reason.
void CSignInDialog::EnableButtons(bool bEnable)
{
    const u32 set = bEnable ? 0 : CTL_DISABLED, clear = bEnable ? CTL_DISABLED : 0;
    ModifyChildStyle(SIGNIN_OK_ID, set, clear, true);
    if (m_bQT)
        ModifyChildStyle(SIGNIN_QUIT_ID, set, clear, true);
}

void CSignInDialog::OpenConfirm(const char* pszTemplate)
{
    // The old dialog must go before the new one is made. The constructor stores itself in
    // g_pConfirmDialog, which is why the result of new is not kept here.
    delete g_pConfirmDialog;
    new (std::nothrow) CConfirmDialog(pszTemplate);
}

void CSignInDialog::OnQuit()
{
    // Closes a question that is still open, such as the new-save one, before the sound plays. The
    // destructor clears the pointer, so the second delete in OpenConfirm does nothing.
    delete g_pConfirmDialog;
    PlayPlain(m_bQT ? kQuitSoundQT : kQuitSound);
    OpenConfirm(SIGNIN_QUIT_TEMPLATE);
    EnableButtons(false);
}

void CSignInDialog::OnOK()
{
    char name[USER_NAME_SIZE];
    TypedName(name);
    if (!*name) {
        GiveReminder();
        return;
    }
    const u32 selected = FindListed(name);
    SelectOnly(selected);
    PlayAndWait(kOkSound);

    CUISList* list = List();
    // Collected in row order, so that the row found above also indexes this list.
    std::vector<u16> numbers;
    for (u32 i = 0; list && i < list->GetCount(); ++i)
        numbers.push_back(static_cast<u16>(list->GetItem(i)->dwUser1));
    g_wUserNumber = selected != LIST_NONE ? numbers[selected] : NewUserNumber(numbers, MaxPlayers(), PlayerFolders());

    MakePlayersFolder();
    if (m_pPlayers) {
        // The list is rebuilt with the current player first. With Ann 0, Bob 1 and Cid 2, Cid
        // signing in gives the order 2, 0, 1.
        m_pPlayers->Clear();
        char key[8];
        std::snprintf(key, sizeof key, "%u", static_cast<unsigned>(g_wUserNumber));
        m_pPlayers->SetString(kUsers, key, EscapeUserName(name));
        for (u32 i = 0; list && i < list->GetCount(); ++i) {
            const TListItem* item = list->GetItem(i);
            // Skips the player just written and, when NewUserNumber took over a number from a full
            // list, the player who held it before.
            if (static_cast<u16>(item->dwUser1) == g_wUserNumber)
                continue;
            std::snprintf(key, sizeof key, "%u", static_cast<unsigned>(static_cast<u16>(item->dwUser1)));
            m_pPlayers->SetString(kUsers, key, EscapeUserName(item->pszText ? item->pszText : ""));
        }
        // The player's name is taken from here below even when the file
        // stays as it was.
        if (m_errPlayers != ERR_NOERR)
            LogPrintf(LOG_WARNING, "Cannot write %s (%s): it could not be read, player %u is not added to it\n",
                      SIGNIN_USERS, ErrText(m_errPlayers), static_cast<unsigned>(g_wUserNumber));
        else if (ERR err = m_pPlayers->Save(SIGNIN_USERS))
            LogPrintf(LOG_WARNING, "Cannot write %s (%s)\n", SIGNIN_USERS, ErrText(err));
    }
    // Mode 0 is a player from the list, who may have a saved game; mode 1 is a new name.
    SignInUser(selected != LIST_NONE ? 0 : 1);
}

bool CSignInDialog::RepointOut()
{
    CTransFS* trans = OutFolder();
    char prefix[TRANS_PREFIX_MAX];
    if (!trans || !trans->GetPrefix(prefix, sizeof prefix)) {
        LogPrintf(LOG_WARNING, "%s is no folder of its own: the player's files stay where they are\n", kOut);
        return false;
    }
    std::string next = prefix;
    // Appends to the present prefix, which must end in a separator: "players/" and number 3 give
    // "players/3/". A second call would nest a folder inside that one, so a sign-in makes just
    // one.
    next += std::to_string(g_wUserNumber) + "/";
    if (trans->SetPrefix(next.c_str()) != ERR_NOERR) {
        LogPrintf(LOG_WARNING, "%s cannot be pointed at the player's folder %u\n", kOut,
                  static_cast<unsigned>(g_wUserNumber));
        return false;
    }
    return true;
}

void CSignInDialog::StartNewGame(bool bRepointed)
{
    i32 games = 0;
    {
        // The count is read before any file is removed, and a missing or unreadable one counts as
        // 0. The block ends the life of this ini before user.ini is written again.
        CHashIni user(1, 16, new (std::nothrow) CSizedPtrPool, TRUE);
        if (!g_pfnFileExists(kUserIni) || user.Load(kUserIni) != ERR_NOERR ||
            user.GetInt("User", "NewGames", &games) != ERR_NOERR)
            games = 0;
    }
    ++games;
    // Without the repointing "/out/" would still be the folder shared by the players, so nothing
    // in it may be deleted.
    if (bRepointed) {
        // Every file of the player's folder but user.ini goes; user.ini is
        // replaced whole below, so a kill in between leaves it old or new.
        std::vector<std::string> names;
        // The names are gathered first and deleted after the search is closed, so that deleting
        // does not disturb a running search. Subfolders are left alone.
        TFileFind find;
        if (g_pfnFindFirst && g_pfnFindFirst(&find, kOut) == ERR_NOERR) {
            do {
                if (find.pName && !(find.dwAttrib & FA_DIRECTORY))
                    names.emplace_back(find.pName);
            } while (g_pfnFindNext(&find) == ERR_NOERR);
            g_pfnFindClose(&find);
        }
        for (const std::string& n : names)
            if (StrCmpI(n.c_str(), "user.ini") != 0)
                g_pfnFileDelete((std::string(kOut) + n).c_str());
    } else {
        LogPrintf(LOG_WARNING, "The files of %s are kept: it is not the player's folder\n", kOut);
    }
    // Starts from an empty ini, so the new user.ini holds nothing but the count.
    CHashIni user(1, 16, new (std::nothrow) CSizedPtrPool, TRUE);
    user.SetInt("User", "NewGames", games);
    user.Save(kUserIni);
}

// Mode 0 is a listed player, 1 a new one, 2 a new game and 3 going on with the saved one. Modes 2
// and 3 follow a mode 0 call that stopped at the new-save question.
void CSignInDialog::SignInUser(u8 mode)
{
    char key[8];
    std::snprintf(key, sizeof key, "%u", static_cast<unsigned>(g_wUserNumber));
    // Modes 2 and 3 keep the name already set by the mode 0 call. OnOK has put it into m_pPlayers
    // under this number.
    if (mode <= 1) {
        if (g_szUserID)
            g_pPtrPool->Free(g_szUserID);
        g_szUserID = UIStrDup(UnescapeUserName(m_pPlayers ? m_pPlayers->GetString(kUsers, key) : ""));
    }
    if (mode == 0) {
        char save[32];
        // "/out/" is not repointed yet, so the player's number must be part of the path, as in
        // "/out/3/save.qsv".
        std::snprintf(save, sizeof save, "/out/%s/save.qsv", key);
        if (g_pfnFileExists(save)) {
            OpenConfirm(SIGNIN_NEWSAVE_TEMPLATE);
            EnableButtons(false);
            PlayVoicePrompt(m_bQT ? PROMPT_NEWSAVE_QT : PROMPT_NEWSAVE);
            // The dialog lives on here. The answer to the question calls this method again with
            // mode 2 or 3.
            return;
        }
    }
    // The folder must be made while "/out/" still means the players' folder. For a returning
    // player it may be there already, so the result is not looked at.
    g_pfnMakeDir(kOut, key);
    const bool repointed = RepointOut();
    const bool newGame = mode != 3;
    if (newGame)
        StartNewGame(repointed);
    if (g_pProject) {
        // The old world goes before the new one is built.
        delete g_pWorld;
        g_pWorld = new (std::nothrow) CGameWorld(g_pProject, g_pRootView);
        bool fresh = newGame;
        if (g_pWorld && !newGame)
            if (const ERR err = g_pWorld->LoadGame(kSave)) {
                // A world that loaded nothing shows no view at all, and half
                // a game is no game to go on from: the adult hears why, and
                // the child starts anew.
                const std::string text = SavegameLoadError(kSave, err) + "\nA new game starts.";
                SysMessageBox(SAVEGAME_LOAD_CAPTION, text.c_str(), MB_OK | MB_TASKMODAL);
                StartNewGame(repointed);
                fresh = true;
            }
        // The handler runs for a new game or one begun after a failed load; a game that loaded
        // properly skips it.
        if (g_pWorld && fresh && g_pWorld->GetTopViewSet())
            CVObject::CallHandler(g_pWorld->GetTopViewSet(), "OnNew", "void", {});
    }
    CDesktop* root = g_pRootView;
    // From here on no member may be used, just the local root.
    delete this;
    if (root) {
        root->Invalidate(nullptr, false);
        root->Redraw();
    }
}

void CSignInDialog::OnButton(u32 id)
{
    // While a question is open, the sign-in's own buttons other than Quit are ignored. Ids from
    // SIGNIN_CONFIRM_FIRST up are let through as the question's.
    if (g_pConfirmDialog && id < SIGNIN_CONFIRM_FIRST && id != SIGNIN_QUIT_ID)
        return;
    switch (id) {
    case SIGNIN_OK_ID: OnOK(); break;
    case SIGNIN_QUIT_ID: OnQuit(); break;
    case QUIT_YES_ID:
        // Waits for the sound, so that it is heard before the program is asked to quit.
        PlayAndWait(kQuitConfirmSound);
        AskToQuit();
        break;
    case QUIT_NO_ID:
        PlayPlain(kShutUp);
        delete g_pConfirmDialog;
        EnableButtons(true);
        break;
    case NEWSAVE_NEW_ID:
        // The first click speaks the answer, and the end of that prompt signs in. A click while an
        // answer is being spoken signs in straight away.
        if (!AnswerNow())
            PlayVoicePrompt(PROMPT_NEW_GAME);
        break;
    case NEWSAVE_GOON_ID:
        if (!AnswerNow())
            PlayVoicePrompt(PROMPT_GO_ON);
        break;
    default: break;
    }
}

uintptr_t CSignInDialog::HandleMessage(TMessage* msg)
{
    switch (msg->dwCode) {
    case MSG_SOUNDEND:
        // Cleared before the step is taken, because OnPromptEnded may start another prompt, which
        // sets it again.
        g_nSignInPrompt = 0;
        OnPromptEnded(static_cast<u32>(msg->dwParam1));
        return 0;
    case MSG_LISTCLICK: {
        if (g_pConfirmDialog)
            return 0;
        CUISList* list = List();
        const TListItem* item = list ? list->GetItem(static_cast<u32>(msg->dwParam1)) : nullptr;
        if (CUIText* name = NameField(); name && item) {
            // A click just copies the name into the field; signing in still takes OK or Enter.
            name->SetText(item->pszText ? item->pszText : "", true);
            name->SetCaret(0, true, false);
            name->ScrollToChar(0, true);
            if (CDesktop* desktop = GetDesktop())
                desktop->SetFocus(name);
        }
        Acted();
        UpdateOkLook();
        return 0;
    }
    case MSG_TEXTCHANGED: UpdateOkLook(); break;
    case MSG_SIGNINTICK:
        // Posts one successor per tick, so a single chain of ticks runs for as long as the dialog
        // lives.
        PostMessage(this, MSG_SIGNINTICK, 0, 0, SIGNIN_TICK_MS);
        OnTick();
        return 0;
    case MSG_BUTTONCLICK:
        // Must come before OnButton, which may delete the dialog.
        Acted();
        OnButton(static_cast<u32>(msg->dwParam1));
        return 0;
    default: break;
    }
    return CUIIniDialog::HandleMessage(msg);
}

void CSignInDialog::OnKey(u32 code, u16 key, u16)
{
    if (code == EV_KEYDOWN + EV_FORWARDED) {
        const bool answerKey = key == VK_RETURN || key == 0 || key == VK_SPACE || key == VK_ESCAPE;
        if (answerKey && AnswerNow())
            return;
        if (key == VK_RETURN || key == 0)
            PostMessage(this, MSG_BUTTONCLICK, SIGNIN_OK_ID, 0, 0);
        return;
    }
    // The list follows the typed name on key release: the matching row is selected, or none.
    if (code == EV_KEYUP + EV_FORWARDED) {
        Acted();
        char name[USER_NAME_SIZE];
        TypedName(name);
        SelectOnly(FindListed(name));
    }
}

void CSignInDialog::OnMouse(u32 code, const TPoint& pt)
{
    if (code != EV_MOUSEMOVE + EV_FORWARDED && code != MOUSE_ENTER + EV_FORWARDED)
        return;
    CDesktop* desktop = GetDesktop();
    CWindow* under = desktop ? desktop->WindowFromPoint(pt) : nullptr;
    const u32 id = under ? under->GetId() : 0;
    CUISList* list = List();
    // The list's geometry alone decides whether a name is under the
    // pointer; what lies over the list is judged by its id.
    const bool overName = list && list->ItemFromPoint(pt, nullptr) != LIST_NONE;
    // A large picture can lie over the list, so its id rules out the roll cursor even where a row
    // is underneath.
    const bool roll = overName && id != SIGNIN_PICTURE_ID && id != QUIT_PICTURE_ID && id != NEWSAVE_PICTURE_ID &&
                      (!g_pConfirmDialog || id >= SIGNIN_CONFIRM_FIRST);
    ShowCursorWindow(roll ? m_pRollCursor : m_pMainCursor);
    if (m_bQT || !g_pConfirmDialog)
        return;
    // Hovering over an answer picks the picture's row: 1 for a new game and 2 for going on, but 2
    // for yes and 1 for no in the quit question. Anywhere else it is row 0.
    if (g_pConfirmDialog->IsNewSave())
        SetPictureRow(NEWSAVE_PICTURE_ID, id == NEWSAVE_NEW_ID ? 1 : id == NEWSAVE_GOON_ID ? 2 : 0);
    else
        SetPictureRow(QUIT_PICTURE_ID, id == QUIT_YES_ID ? 2 : id == QUIT_NO_ID ? 1 : 0);
}

// ---- CConfirmDialog -------------------------------------------------------------

CConfirmDialog::CConfirmDialog(const char* pszTemplate) : CUIIniDialog(g_pSignInDialog)
{
    g_pConfirmDialog = this;
    if (ERR err = Load(pszTemplate))
        LogPrintf(LOG_WARNING, "Error: Cannot load %s (%s)\n", pszTemplate, ErrText(err));
    if (CWindow* parent = GetParent()) {
        // Takes the parent's whole rectangle before the controls are set up; HitTest keeps the
        // parts without a child open to the mouse.
        SetRect(&parent->Rect(), false, true);
        InitControls();
        // The cursor windows are made with the same parent, so this new dialog would cover them
        // unless they are brought to the front again.
        if (CSignInDialog* dlg = g_pSignInDialog)
            for (CWindow* w : {static_cast<CWindow*>(dlg->m_pRollCursor), static_cast<CWindow*>(dlg->m_pMainCursor)})
                if (w)
                    parent->BringChildToFront(w, true);
    }
    Invalidate(nullptr, false);
}

CConfirmDialog::~CConfirmDialog()
{
    if (CWindow* parent = GetParent())
        parent->Invalidate(&Rect(), false);
    // Clears the pointer only if it still names this dialog, so that a different one registered
    // there is kept.
    if (g_pConfirmDialog == this)
        g_pConfirmDialog = nullptr;
}

// The kind of question is told by its picture child, so a template that gave no such child counts
// as not new-save.
bool CConfirmDialog::IsNewSave() const
{
    return const_cast<CConfirmDialog*>(this)->FindChild(NEWSAVE_PICTURE_ID) != nullptr;
}

// The dialog spans the whole sign-in screen, so a point that meets none of its children must miss
// it and reach what lies beneath, such as the Quit button.
bool CConfirmDialog::HitTest(const TPoint& pt) { return IsVisible() && ChildFromPoint(pt) != nullptr; }

uintptr_t CConfirmDialog::HandleMessage(TMessage* msg)
{
    if (msg->dwCode == MSG_BUTTONCLICK && g_pSignInDialog)
        return g_pSignInDialog->HandleMessage(msg);  // may delete this dialog
    return CUIIniDialog::HandleMessage(msg);
}

void CConfirmDialog::OnMouse(u32 code, const TPoint& pt)
{
    CUIIniDialog::OnMouse(code, pt);
    // Entering the question's area also updates the sign-in dialog, so the cursor and the picture
    // row follow the pointer there.
    if (code == MOUSE_ENTER + EV_FORWARDED && g_pSignInDialog)
        g_pSignInDialog->OnMouse(code, pt);
}
