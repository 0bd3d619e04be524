// The sign-in screen: before play a child picks its name from the list of
// known players or types a new one and presses OK. Every player has a
// number and a folder "/out/<number>/" for its savegame and files; signing
// in points the "/out/" folder at the player's folder and starts a new game
// or, when the player has a savegame, asks (by voice and picture) whether
// to go on with it. Children who cannot read yet are guided by voice
// prompts that follow one another, reminders after ten idle seconds and a
// cursor that changes over the names; the quit button asks in a small
// dialog of its own.
//
// Files:
//   /out/Users.ini       [Users] <number>=<name, every ';' as the byte 0x01>,
//                        the player signed in last first
//   /out/<n>/user.ini    [User] NewGames: the new games the player started
//   /out/<n>/save.qsv    the player's savegame
//   /SignIn/Chars.ini    [chars] <code>=<not 0: the character may be typed>
//   /SignIn/SignIn.ini   the dialog's template ("QT" in [SignIn] selects the
//                        other edition); Quit.ini and NewSave.ini the two
//                        confirm dialogs'
//   /SignIn/snd/siada%03d.wav  the voice prompts by number
//
// Where trust ends: Users.ini lies in the players' folder and may have been
// edited. Its keys are read as numbers and only ever written back as
// decimal numbers, so a folder name is digits alone; names are cut to the
// buffers that hold them.
#pragma once

#include <vector>

#include "srclib/ui/uiinidlg.h"

class CDragImageWindow;
class CHashIni;
class CUIButton;
class CUISList;
class CUIText;

inline constexpr char SIGNIN_TEMPLATE[] = "/SignIn/SignIn.ini";
inline constexpr char SIGNIN_QUIT_TEMPLATE[] = "/SignIn/Quit.ini";
inline constexpr char SIGNIN_NEWSAVE_TEMPLATE[] = "/SignIn/NewSave.ini";
inline constexpr char SIGNIN_CHARS[] = "/SignIn/Chars.ini";
inline constexpr char SIGNIN_USERS[] = "/out/Users.ini";

// Controls of the three templates by id.
inline constexpr u32 SIGNIN_NAME_ID = 3000;       // the name field (CUIText)
inline constexpr u32 SIGNIN_QUIT_ID = 3100;       // quit
inline constexpr u32 SIGNIN_OK_ID = 3200;         // OK
inline constexpr u32 SIGNIN_LIST_ID = 3800;       // the players: text the name, user word 1 the number
inline constexpr u32 SIGNIN_PICTURE_ID = 3900;    // its bitmap's palette is the screen's
inline constexpr u32 SIGNIN_CONFIRM_FIRST = 4000; // the confirm dialogs' ids start here
inline constexpr u32 QUIT_YES_ID = 4100;
inline constexpr u32 QUIT_NO_ID = 4200;
inline constexpr u32 QUIT_PICTURE_ID = 4900;
inline constexpr u32 NEWSAVE_NEW_ID = 5100;
inline constexpr u32 NEWSAVE_GOON_ID = 5200;
inline constexpr u32 NEWSAVE_PICTURE_ID = 5900;

// The dialog's own tick, and the mixer's end of a prompt (first parameter
// the prompt's number).
inline constexpr u32 MSG_SIGNINTICK = 0x23985832;
inline constexpr u32 MSG_SOUNDEND = 0x2000068;

inline constexpr u32 SIGNIN_TICK_MS = 1000;
inline constexpr u32 SIGNIN_IDLE_MS = 10000;
// Reminders after the child first acted.
inline constexpr u16 SIGNIN_MAX_REMINDERS = 4;
// Players the list holds at most, by edition.
inline constexpr u32 SIGNIN_MAX_PLAYERS = 30;
inline constexpr u32 SIGNIN_MAX_PLAYERS_QT = 50;
// The room of a name in the escape buffers, terminator included.
inline constexpr u32 USER_NAME_SIZE = 128;

// Prompts with a meaning of their own.
enum : u32 {
    PROMPT_WELCOME = 1,
    PROMPT_FIRST_IDLE = 4,
    PROMPT_PRESS_OK = 9,         // with the OK button lit (first edition)
    PROMPT_NEWSAVE_QT = 37,      // the NewSave question of the "QT" edition
    PROMPT_GO_ON = 38,           // its end goes on with the savegame
    PROMPT_NEW_GAME = 39,        // its end starts a new game
    PROMPT_NEWSAVE = 370,        // the NewSave question, then 371 and 372 with the picture
};

class CSignInDialog;
class CConfirmDialog;

extern CSignInDialog* g_pSignInDialog;    // the dialog while it exists
extern CConfirmDialog* g_pConfirmDialog;  // the open confirm dialog, or null
extern u32 g_nSignInPrompt;               // the prompt playing, 0 for none
extern u16 g_wUserNumber;                 // the number of the player being signed in
extern u8 g_abNameChars[256];             // 1: the character may be typed into a name
extern CDragImageWindow* g_pSignInCursor; // the dialog's cursor window shown
extern char* g_szUserID;                  // the signed-in player's name (g_pPtrPool), or null

// True for a character typed into the sign-in's name field that a name may
// not hold (a code past the table counts as one). Characters bound for any
// other window, a tool palette's script or field among them, are not the
// sign-in's to judge.
bool SignInRefusesChar(const TMessage* msg);

// ---- The rules, apart from the screen ----------------------------------------------

// The text without leading and trailing blanks and tabs; pDest has room for
// the whole source.
void TrimUserName(const char* pSource, char* pDest);
// The name with every ';' as the byte 0x01 (the ini reader takes ';' for a
// comment), and back; each in a static buffer of USER_NAME_SIZE bytes, so a
// longer text is cut to 127 characters.
const char* EscapeUserName(const char* pName);
const char* UnescapeUserName(const char* pText);

// The number of a new player, given the numbers of the listed players in
// list order and the numbers whose folders exist: the lowest number that is
// neither listed nor has a folder (another child's saves and pictures may
// lie there although no list names it); with the list full (limit players
// or more), the number of the player at the last allowed place, who is
// dropped.
u16 NewUserNumber(const std::vector<u16>& listed, u32 dwLimit, const std::vector<u16>& folders = {});

// What follows the end of a prompt: another prompt (0 none), the idle wait
// starting, the OK button's look back to normal, a picture row of the
// NewSave picture, or a sign-in in mode 2 or 3.
struct TPromptStep {
    u32 dwNext = 0;
    bool bIdle = false;
    bool bOkLookNormal = false;
    i16 nPictureRow = -1;
    i16 nSignInMode = -1;
};
TPromptStep NextPromptStep(u32 dwEnded, bool bQT, bool bPlayers);

// The prompt of a reminder. bNewSaveOpen: the NewSave dialog is open. The
// choice counter steps where the reminder takes turns.
u32 ReminderPrompt(bool bQT, bool bNameTyped, bool bNewSaveOpen, u16* pwChoice);

// ---- Sounds ---------------------------------------------------------------------

// "/SignIn/snd/siada%03d.wav" of the number, by PlaySignInSound.
void PlayVoicePrompt(u32 dwNumber);
// Plays the file on channel 0 as prompt dwNumber: the sign-in dialog gets
// MSG_SOUNDEND with the number when it ends, at once when it cannot play.
void PlaySignInSound(const char* pszPath, u32 dwNumber);

// ---- The dialogs ----------------------------------------------------------------

class CSignInDialog : public CUIIniDialog {
public:
    // Made on the root view: the template, the allowed characters, the two
    // cursors and the players' list; the name field takes the focus, prompt
    // 1 plays and the tick starts. A cursor bitmap or the picture missing
    // tells the display to quit.
    CSignInDialog();
    ~CSignInDialog() override;

    uintptr_t HandleMessage(TMessage* msg) override;
    // Key events of the name field; none goes on to the template dialog's
    // own handling (so Tab leaves the focus where it is).
    void OnKey(u32 code, u16 key, u16 ch) override;
    // Pointer events over the controls choose the cursor and, in the first
    // edition, the confirm dialog's picture rows.
    void OnMouse(u32 code, const TPoint& pt) override;
    // Reads the edition flag, then the controls as any template dialog.
    ERR LoadObjects(TTmplContext* ctx) override;

    // 0 a known player (the NewSave question when it has a savegame), 1 a
    // new player, 2 a new game chosen, 3 the savegame chosen. Ends by
    // deleting the dialog, except when it asks.
    void SignInUser(u8 mode);

    bool IsQT() const { return m_bQT; }
    u16 GetReminderCount() const { return m_wReminders; }
    u32 GetIdleStart() const { return m_dwIdleStart; }
    CDragImageWindow* GetCursorWindow(bool bRoll) const { return bRoll ? m_pRollCursor : m_pMainCursor; }
    u32 MaxPlayers() const { return m_bQT ? SIGNIN_MAX_PLAYERS_QT : SIGNIN_MAX_PLAYERS; }

private:
    friend class CConfirmDialog;
    friend bool SignInRefusesChar(const TMessage* msg);

    CUIText* NameField();
    CUISList* List();
    CUIButton* Button(u32 id);
    // The name field's text, trimmed, in a buffer of USER_NAME_SIZE.
    void TypedName(char* pOut);
    // The list item whose text equals the name without regard to case, or -1.
    u32 FindListed(const char* pszName);
    void SelectOnly(u32 dwIndex);

    void OnOK();
    void OnQuit();
    void OnButton(u32 id);
    void OnPromptEnded(u32 dwPrompt);
    void OnTick();
    void Acted();
    void GiveReminder();
    // Entries 1 and 3 of the OK button's state map follow the name field.
    void UpdateOkLook();
    void SetOkLit(bool bLit);
    // Prompts 38 and 39 playing: their answer at once. False otherwise.
    bool AnswerNow();
    void OpenConfirm(const char* pszTemplate);
    void EnableButtons(bool bEnable);
    bool NewSaveOpen() const;
    void SetPictureRow(u32 id, i16 row);
    // The new game's part: NewGames raised, the folder's other files gone.
    void StartNewGame(bool bRepointed);
    // Points "/out/" at the player's folder; false when it could not.
    bool RepointOut();
    // Loads a cursor bitmap into a new window; null when it does not load.
    CDragImageWindow* MakeCursor(const char* pszPath);
    void ShowCursorWindow(CDragImageWindow* pWindow);
    // The players of Users.ini in the list. A list that is there but cannot
    // be read leaves m_errPlayers set: it is never written over.
    void FillList();

    u16 m_wReminderChoice = 0;
    u16 m_wReminders = 0;
    u32 m_dwIdleStart = 0;
    CHashIni* m_pPlayers = nullptr;
    ERR m_errPlayers = ERR_NOERR;  // why Users.ini could not be read
    bool m_bQT = false;
    CDragImageWindow* m_pMainCursor = nullptr;
    CDragImageWindow* m_pRollCursor = nullptr;
};

class CConfirmDialog : public CUIIniDialog {
public:
    // A child of the sign-in dialog over its whole rectangle, built from the
    // template; the sign-in dialog's cursors stay in front of it.
    explicit CConfirmDialog(const char* pszTemplate);
    ~CConfirmDialog() override;

    // Button clicks are the sign-in dialog's to handle.
    uintptr_t HandleMessage(TMessage* msg) override;
    // The dialog's own pointer handling, then the sign-in dialog's cursor.
    void OnMouse(u32 code, const TPoint& pt) override;
    // Only where one of its controls lies: elsewhere the pointer reaches
    // the screen beneath (its quit button stays in reach).
    bool HitTest(const TPoint& pt) override;
    bool IsNewSave() const;
};
