/*
 * Turns a message number and its arguments into text, puts it to the user and hands back the
 * button chosen. The built-in table gives each message its wording, caption and buttons; an entry
 * under [Messages] in install.ini can replace the wording and caption, or describe a window that
 * the application draws itself. ShowSetupMessage first checks for a request to end, then whether
 * install.ini is loaded, and only then looks for such an entry. A counter shared with
 * CMessageWindowBuild keeps a message raised while such a window is being built from opening a
 * second one.
 */
#include "install/setupmsg.h"

#include <cstdio>
#include <vector>

#include "install/setupstate.h"
#include "install/tokens.h"
#include "platform/endsignal.h"
#include "platform/hostpath.h"
#include "srclib/core/sysmain.h"

namespace {

// Searched from the top by number, so the order is free but a repeated number would hide the later
// row. The second column is the entry looked up in [Messages]. Each %s takes the next argument, so
// the wording fixes the order in which callers pass them.
const TSetupMessage kMessages[] = {
    {6, "ERR_NOROOT", "Error: NOROOT", "Error", MB_OK},
    {17, "ERR_CANNOTWRITE", "Cannot write file:%s", "Error", MB_ABORTRETRYIGNORE},
    {18, "ERR_CANNOTREAD", "Cannot read file:%s", "Error", MB_ABORTRETRYIGNORE},
    {19, "ERR_NOTSPACE", "Not enough disk space", "Error", MB_OK},
    {20, "ERR_PAKFILE", "Error initializing pak file %s.", "Error", MB_OK},
    {21, "ERR_LOADPAKFILE", "Error loading pak file.", "Error", MB_OK},
    {22, "ERR_INVALIDMSG", "Error Invalid message format:%s", "Error", MB_OK},
    {23, "ERR_LOADBMP", "Error Loading bitmap: %s", "Error", MB_OK},
    {24, "ERR_COORD", "Error Loading rect: %s.", "Error", MB_OK},
    {25, "ERR_LOADFONT", "Error Loading font: %s", "Error", MB_OK},
    {26, "ERR_LOADCOLOR", "Error Loading color: %s", "Error", MB_OK},
    {27, "ERR_INSTALLNOTCOMPLETE", "Install is not completed.", "Setup", MB_OK},
    {28, "ERR_MISSSEC", "Missing Section:\"%s\" Entry:%s.", "Error", MB_OK},
    {30, "ERR_EDIT", "Error making edit control in section \"%s\".", "Error", MB_OK},
    {31, "ERR_SB", "Error making scroll bar in section %s", "Error", MB_OK},
    {32, "ERR_UNKNOWNPLATFORM", "Unknown platform.", "Error", MB_OK},
    {33, "ERR_CDTYPE", "CD type is incorrect: %s", "Error", MB_OK},
    {34, "ERR_RGB", "Invlaid RGB Format: %s in section \"%s\"", "Error", MB_OK},
    {35, "ERR_CREATEPALETTE", "Error Creating Palette: %s", "Error", MB_OK},
    {36, "ERR_PALETTE", "Error Coneccted with Palette: %s", "Error", MB_OK},
    {37, "ERR_NOINI", "Error loading ini file.", "Error", MB_OK},
    {38, "ERR_LAUNCHAPP", "Error launching %s", "Error", MB_OK},
    {39, "ERR_README", "Do you want to view readme file?", "Setup", MB_YESNO},
    {40, "ERR_INSTALLCOMPLEATED", "Installation is complete.", "Setup", MB_OK},
    {43, "ERR_FREESPACE", "Error getting free space.", "Setup", MB_OK},
    {44, "ERR_NOTFIXEDDRIVE", "There is no fixed drive. Setup cannot continue.", "Setup", MB_OK},
    {47, "ERR_CORRUPTEDINI", "The %s file is damaged or corrupted.", "Setup", MB_OK},
    {48, "ERR_LOADCURSOR", "Error loading cursor %s", "Setup", MB_OK},
    {49, "ERR_INSERTCD", "Insert CD number %s", "Setup", MB_OKCANCEL},
    {50, "ERR_FILENOTDESCRIBED", "File %s is not described", "Setup", MB_OK},
    {51, "ERR_CDNOTEMULATED", "CD %s is not defined.(I don't know how to handle this \"%s\")", "Setup", MB_OK},
    {52, "ERR_CANNOTCREATETEMPFILE", "There is not enough disk space to create temp file.", "Setup", MB_OK},
    {53, "ERR_EFFECTFORMAT", "Invalid Effect format :%s, Section \"%s\" Entry \"%s\"", "Setup", MB_OK},
    {54, "ERR_SECTIONNOTLOADED", "Neccessary section \"%s\" is not loaded properly.", "Setup", MB_OK},
    {55, "ERR_PROCESSINSTALLATIONTYPE", "Unable to process install type \"%s\"", "Setup", MB_OK},
    {57, "ERR_CREATINGEFFECT", "Error loading effect %s", "Setup", MB_OK},
    {58, "ERR_INVALIDTIMING", "Invalid timing %s.", "Setup", MB_OK},
    {59, "ERR_INITBITMAP", "The bitmap %s have to be on the first CD. Section:\"%s\", Entry:\"%s\"", "Setup", MB_OK},
    {60, "ERR_NOTENOUGSPACE", "Not Enough Space. Free:%sK, Required:%sK", "Setup", MB_OK},
    {61, "ERR_BUTTON", "Error loading button: \"%s\".", "Setup", MB_OK},
    {62, "ERR_SYNTAXERROR", "Syntax Error: \"%s\"", "Setup", MB_OK},
    {63, "ERR_EARLIERKEPT", "Install is not completed. The installation that was there before is kept as it was.",
     "Setup", MB_OK},
    {64, "ERR_NOTUNDONE",
     "Install is not completed, and these could not be put back as they were:%s%nRun setup again to install the "
     "game whole.",
     "Setup", MB_OK},
    {65, "ERR_FOLDERNAME", "The folder %s cannot be made: %s Please choose another name.", "Setup", MB_OK},
    {0xFF26, "ERR_INVALIDFORMAT", "Invlaid Format: \"%s\" in section %s entry %s", "Error", MB_OK},
    {0x5060006, "ERR_NOTENOUGHMEMORY", "Not enough memory. Quit  some applications and try again.", "Setup", MB_OK},
    {0x30000008, "ERR_FILENOTFOUND", "File not found:%s", "Error", MB_OK},
};
// Stands in for a number the table lacks, so that a lookup has a row to return in every case.
const TSetupMessage kLoadMessage = {0, "ERR_LOAD", "Error loading file :%s", "Error", MB_OK};

// Message windows building themselves.
int g_nBuilding = 0;

// The arguments as the user finds them: a path on a drive that is a folder
// nobody knows by the drive's name is named with that folder too.
std::vector<TMsgArg> ShownArgs(TMsgArgs args)
{
    std::vector<TMsgArg> shown;
    for (const TMsgArg& a : args) {
        const char* t = a.Text();
        // "C:\X" and "C:/X" count as paths, a bare "C:" does not. The tests run left to right and
        // stop at the terminator, so a short argument is not read past its end.
        const bool path = t[0] && t[1] == ':' && (t[2] == '\\' || t[2] == '/');
        shown.emplace_back(path ? PlatShownPath(t) : std::string(t));
    }
    return shown;
}

}  // namespace

// A count rather than a flag: when builds nest, the end of the inner one leaves the outer one
// still marked as building.
CMessageWindowBuild::CMessageWindowBuild() { ++g_nBuilding; }
CMessageWindowBuild::~CMessageWindowBuild() { --g_nBuilding; }
bool BuildingMessageWindow() { return g_nBuilding > 0; }

const TSetupMessage& FindSetupMessage(u32 dwId)
{
    // The rows are static, so the reference handed out stays valid for the whole run.
    for (const TSetupMessage& m : kMessages)
        if (m.dwId == dwId)
            return m;
    return kLoadMessage;
}

// Fills the template in one pass: "Missing Section:\"%s\" Entry:%s." with MAIN and CAPTION gives
// Missing Section:"MAIN" Entry:CAPTION. Inserted arguments are not scanned again, so a %s inside a
// file name stays as it is.
std::string FormatSetupMessage(const char* pTemplate, const TMsgArg* pArgs, u32 nArgs)
{
    std::string out;
    u32 next = 0;
    // Text beyond SETUP_MSG_MAX is dropped, even in the middle of an argument.
    auto add = [&out](const char* p, size_t n) {
        if (out.size() < SETUP_MSG_MAX)
            out.append(p, std::min<size_t>(n, SETUP_MSG_MAX - out.size()));
    };
    for (const char* p = pTemplate ? pTemplate : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            // A %s with no argument left prints nothing, and surplus arguments are ignored.
            // ERR_CREATEPALETTE shown without arguments therefore ends after its colon.
            if (next < nArgs) {
                const char* arg = pArgs[next++].Text();
                add(arg, std::char_traits<char>::length(arg));
            }
            ++p;
        } else if (p[0] == '%' && p[1] == 'n') {
            add("\n", 1);
            ++p;
        } else {
            // A percent sign before any other letter is plain text and is copied.
            add(p, 1);
        }
    }
    return out;
}

u32 ShowSetupMessage(u32 dwId, TMsgArgs given, const std::string& why)
{
    const TSetupMessage& m = FindSetupMessage(dwId);
    std::vector<TMsgArg> shown = ShownArgs(given);
    const std::string paragraph = why.empty() ? std::string() : "\n\n" + why;
    const TMsgArg* pArgs = shown.data();
    const u32 nArgs = static_cast<u32>(shown.size());
    if (const int sig = PlatEndSignal()) {
        // Asked to end: nobody waits for a question, so none is asked; the
        // text goes to the error output and the answer is the one that ends.
        std::fprintf(stderr, "setup (signal %d): %s%s\n", sig, FormatSetupMessage(m.pText, pArgs, nArgs).c_str(),
                     paragraph.c_str());
        // The answer follows the button set, so a caller that repeats on Retry stops:
        // ERR_CANNOTWRITE gives MSG_ABORT, and TakeSetupLockOrExplain then returns false.
        return (m.dwButtons & MB_TYPEMASK) == MB_ABORTRETRYIGNORE ? MSG_ABORT
               : (m.dwButtons & MB_TYPEMASK) == MB_OKCANCEL     ? MSG_CANCEL
               : (m.dwButtons & MB_TYPEMASK) == MB_YESNO        ? MSG_NO
                                                                : MSG_OK;
    }
    CSetupState* state = SetupState();
    if (!state || !state->m_pIni) {
        // Before install.ini is read its texts are unknown: the message's
        // own text, which names the file it is about.
        const std::string text = FormatSetupMessage(m.pText, pArgs, nArgs) + paragraph;
        return static_cast<u32>(SysMessageBox(m.pTitle, text.c_str(), m.dwButtons));
    }
    state->RedrawBackground(true);

    std::string value;
    std::string text, title = m.pTitle;
    if (ReadIniValue(state->m_pIni.get(), "Messages", m.pKey, &value) != ERR_NOERR) {
        text = FormatSetupMessage(m.pText, pArgs, nArgs);
    } else {
        CTokens tokens(value.c_str());
        // The number of tokens picks the form: one is the text, two are text and caption, more
        // describe a window. While a window is being built, that last form falls back to the
        // built-in text and caption.
        if (tokens.Count() > 2 && BuildingMessageWindow())
            text = FormatSetupMessage(m.pText, pArgs, nArgs);
        else if (tokens.Count() > 2) {
            // A picture box has no place of its own for it: it follows the
            // file its text names.
            if (!paragraph.empty() && shown.empty())
                shown.emplace_back(why);
            else if (!paragraph.empty())
                shown[0] = TMsgArg(std::string(shown[0].Text()) + paragraph);
            // Data and count are read from the vector again, because adding the paragraph may have
            // moved its storage or made it longer, leaving pArgs and nArgs out of date.
            return state->ShowMessageWindow(value.c_str(), shown.data(), static_cast<u32>(shown.size()), m.pKey);
        }
        else
            text = FormatSetupMessage(tokens[0], pArgs, nArgs);
        if (tokens.Count() == 2)
            title = tokens[1];
    }
    // Added after formatting, so the reason is neither cut at SETUP_MSG_MAX nor searched for %s.
    text += paragraph;
    // The buttons come from the table even where install.ini supplied the text, so the possible
    // answers stay those the callers test for.
    return static_cast<u32>(SysMessageBox(title.c_str(), text.c_str(), m.dwButtons));
}
