// The installer's messages: every question and failure report goes through
// ShowSetupMessage with a message id, which selects a key of install.ini's
// [Messages], a built-in text, a title and the buttons. install.ini may
// replace the text (one token), text and title (two tokens), or the whole
// box by a picture window of its own (CMessageWnd, eleven tokens or more),
// which the application opens for this module (setupstate.h).
//
// Arguments are texts (numbers are given as numbers and shown in decimal);
// "%s" in a template takes the next one, "%n" starts a new line. Texts come
// from install.ini, so every formatted text is bounded.
#pragma once

#include <initializer_list>
#include <string>

#include "srclib/core/types.h"

// Results every part of the installer shares: a shown message returns its
// id; this one means "already reported, or cancelled".
inline constexpr u32 SETUP_CANCEL = 0xFFFE;

// Message ids.
enum : u32 {
    ERR_NOROOT = 6,
    ERR_CANNOTWRITE = 17,
    ERR_CANNOTREAD = 18,
    ERR_NOTSPACE = 19,
    ERR_PAKFILE = 20,
    ERR_LOADPAKFILE = 21,
    ERR_INVALIDMSG = 22,
    ERR_LOADBMP = 23,
    ERR_COORD = 24,
    ERR_LOADFONT = 25,
    ERR_LOADCOLOR = 26,
    ERR_INSTALLNOTCOMPLETE = 27,
    ERR_MISSSEC = 28,
    ERR_EDIT = 30,
    ERR_SB = 31,
    ERR_UNKNOWNPLATFORM = 32,
    ERR_CDTYPE = 33,
    ERR_RGB = 34,
    ERR_CREATEPALETTE = 35,
    ERR_PALETTE = 36,
    ERR_NOINI = 37,
    ERR_LAUNCHAPP = 38,
    ERR_README = 39,
    ERR_INSTALLCOMPLEATED = 40,
    ERR_FREESPACE = 43,
    ERR_NOTFIXEDDRIVE = 44,
    ERR_CORRUPTEDINI = 47,
    ERR_LOADCURSOR = 48,
    ERR_INSERTCD = 49,
    ERR_FILENOTDESCRIBED = 50,
    ERR_CDNOTEMULATED = 51,
    ERR_CANNOTCREATETEMPFILE = 52,
    ERR_EFFECTFORMAT = 53,
    ERR_SECTIONNOTLOADED = 54,
    ERR_PROCESSINSTALLATIONTYPE = 55,
    ERR_CREATINGEFFECT = 57,
    ERR_INVALIDTIMING = 58,
    ERR_INITBITMAP = 59,
    ERR_NOTENOUGSPACE = 60,
    ERR_BUTTON = 61,
    ERR_SYNTAXERROR = 62,
    // A run that did not complete where the product was installed before:
    // what was there is kept, and the message says so.
    ERR_EARLIERKEPT = 63,
    // A run that did not complete, and whose undo could not put back all it
    // had changed: what is not as it was, and why.
    ERR_NOTUNDONE = 64,
    // A destination folder whose names no folder may have: the name and why.
    ERR_FOLDERNAME = 65,
    ERR_INVALIDFORMAT = 0xFF26,
    ERR_NOTENOUGHMEMORY = 0x5060006,
    ERR_FILENOTFOUND = 0x30000008,
};

// Buttons answered by a message: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore,
// 6 Yes, 7 No; 0xFFFE when a message window could not be built.
enum : u32 {
    MSG_OK = 1,
    MSG_CANCEL = 2,
    MSG_ABORT = 3,
    MSG_RETRY = 4,
    MSG_IGNORE = 5,
    MSG_YES = 6,
    MSG_NO = 7,
};

// Formatted texts (and the texts of a message window) hold at most this
// many characters.
inline constexpr u32 SETUP_MSG_MAX = 1023;

// One argument of a message: a text, or a number shown in decimal.
class TMsgArg {
public:
    TMsgArg(const char* p) : m_text(p ? p : "") {}
    TMsgArg(const std::string& s) : m_text(s) {}
    TMsgArg(u32 n) : m_text(std::to_string(n)) {}
    TMsgArg(i32 n) : m_text(std::to_string(n)) {}
    const char* Text() const { return m_text.c_str(); }

private:
    std::string m_text;
};
using TMsgArgs = std::initializer_list<TMsgArg>;

// One row of the message table.
struct TSetupMessage {
    u32 dwId;
    const char* pKey;    // the [Messages] key
    const char* pText;   // built-in text
    const char* pTitle;
    u32 dwButtons;       // MB_OK, MB_OKCANCEL, MB_ABORTRETRYIGNORE or MB_YESNO
};
// The row of an id; ids the table does not know get the ERR_LOAD row.
const TSetupMessage& FindSetupMessage(u32 dwId);

// Copies the template into a text of at most SETUP_MSG_MAX characters: "%s"
// takes the next argument while there are any and is dropped after that,
// "%n" becomes a line feed, '%' with any other character is copied as it is.
std::string FormatSetupMessage(const char* pTemplate, const TMsgArg* pArgs, u32 nArgs);
inline std::string FormatSetupMessage(const char* pTemplate, TMsgArgs args)
{
    return FormatSetupMessage(pTemplate, args.begin(), static_cast<u32>(args.size()));
}

// Redraws the application window, then shows the message and answers the
// button (MSG_...), or 0xFFFE when a message window failed. Before
// install.ini is loaded every message is "Error loading ini file.".
// why, when not empty, is a paragraph of its own after the text, whoever's
// the text is (a CD's message window shows it after its first argument):
// what is wrong and what to do, where the message's text names only the
// file.
u32 ShowSetupMessage(u32 dwId, TMsgArgs args = {}, const std::string& why = std::string());

// True while a message window (msgwnd.h) builds itself: messages shown
// meanwhile (its own failures) take the plain box, so a broken window never
// opens another. The window holds a CMessageWindowBuild while it builds.
bool BuildingMessageWindow();
class CMessageWindowBuild {
public:
    CMessageWindowBuild();
    ~CMessageWindowBuild();
    CMessageWindowBuild(const CMessageWindowBuild&) = delete;
    CMessageWindowBuild& operator=(const CMessageWindowBuild&) = delete;
};
