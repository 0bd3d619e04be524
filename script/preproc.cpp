/*
 * Turns a main source and the files it includes into one token stream, carrying out "#" directives
 * and expanding macros on the way. NextToken drives it: ReadToken draws a token from the one
 * pushed back, then from the innermost macro being expanded, then from the top source's lexer.
 * NextToken hands a line's leading "#" to ProcessDirective and passes identifiers on to
 * ExpandMacro. Nothing can be read until SetTokenTable has mapped the directive words and opened
 * the main source. Directives find the end of their line by comparing m_dwLine with the line they
 * began on, and m_bSkipRest leaves the unread rest of that line to be dropped later.
 */
#include "script/preproc.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "srclib/core/memalloc.h"

namespace {

// Directive results that never leave the preprocessor.
constexpr LexResult kDone = 0x8A00015;    // read the next token afresh
constexpr LexResult kPopped = 0x8A00102;  // the token came from the including source
constexpr LexResult kStays = 1;           // a macro with parameters met no "(": the name stays

// A lexer's answer at the end of its own source. ReadToken passes it on for the outermost source,
// or while a directive or an argument list is being read; otherwise it closes the source and reads
// on.
const LexResult kEof = LexErr(ERR_EOF);

bool IsLineEnd(u8 c) { return c == '\n' || c == '\r'; }

// Bytes a token copy takes: the id and what its kind stores after it.
u32 TokenSize(const u8* pTok)
{
    // A string's stored length counts its closing zero, and an identifier stores no length. The
    // string "ab" takes 8 + 3 = 11 bytes, the identifier ab takes 4 + 2 + 1 = 7, and an id with
    // nothing after it takes 4.
    switch (ReadU32LE(pTok)) {
    case TOK_INT:
        return 8;
    case TOK_REAL:
        return 12;
    case TOK_STRING:
        return 8 + ReadU32LE(pTok + 4);
    case TOK_IDENT:
        return 4 + static_cast<u32>(std::strlen(reinterpret_cast<const char*>(pTok + 4))) + 1;
    default:
        return 4;
    }
}

// Node and token bytes share one allocation, so a single Free releases both. Answers null when
// memory runs out; Append accepts that null, which lets callers test both steps at once.
ScriptTokenNode* NewNode(const u8* pTok, u32 dwSize)
{
    auto* n = static_cast<ScriptTokenNode*>(g_pPtrPool->Alloc(sizeof(ScriptTokenNode) + dwSize));
    if (!n)
        return nullptr;
    n->pNext = n->pList = nullptr;
    n->dwSize = dwSize;
    std::memcpy(n->Token(), pTok, dwSize);
    return n;
}

// Follows pNext in a loop and recurses only into the token list of an argument node. The size test
// comes first because reading the id needs 4 bytes.
void FreeList(ScriptTokenNode* p)
{
    while (p) {
        ScriptTokenNode* next = p->pNext;
        if (p->dwSize >= 4 && ReadU32LE(p->Token()) == SCRIPT_TOKEN_LIST)
            FreeList(p->pList);
        g_pPtrPool->Free(p);
        p = next;
    }
}

// Appends at *pppTail (the next field of the last node).
BOOL Append(ScriptTokenNode*** pppTail, ScriptTokenNode* n)
{
    // A null node leaves the list and the tail as they were, so what was built so far can still be
    // freed by its owner.
    if (!n)
        return FALSE;
    **pppTail = n;
    *pppTail = &n->pNext;
    return TRUE;
}

// Names are keys of at most 32 characters.
void MacroKey(const char* pszName, char* key)
{
    // key must hold MACRO_NAME_MAX + 1 bytes. Longer names are cut, so two names that agree up to
    // the limit are the same macro.
    const size_t n = strnlen(pszName, CScriptPreprocessor::MACRO_NAME_MAX);
    std::memcpy(key, pszName, n);
    key[n] = 0;
}

// A macro table record: the key, then the address of the macro's record on
// the heap. Table records lie at odd offsets, so the address is copied
// bytewise.
struct MacroSlot {
    char szKey[CScriptPreprocessor::MACRO_NAME_MAX + 2];
    u8 info[sizeof(ScriptMacroInfo*)];
};

ScriptMacroInfo* SlotMacro(const void* rec)
{
    ScriptMacroInfo* m = nullptr;
    std::memcpy(&m, static_cast<const u8*>(rec) + offsetof(MacroSlot, info), sizeof m);
    return m;
}

// Does not unlink the record from the expansion stack or the table: both must have let go of it
// before, or they keep a dangling pointer.
void FreeMacro(ScriptMacroInfo* m)
{
    FreeList(m->pParams);
    FreeList(m->pReplacement);
    if (m->dwArgsOwned)
        FreeList(m->pArgs);
    g_pPtrPool->Free(m);
}

// Copies at most dwMax characters and adds the zero. The caller owns the copy and frees it through
// the pool; null means no memory.
char* CopyText(const char* text, u32 dwMax)
{
    const size_t n = strnlen(text, dwMax);
    char* p = static_cast<char*>(g_pPtrPool->Alloc(static_cast<u32>(n + 1)));
    if (p) {
        std::memcpy(p, text, n);
        p[n] = 0;
    }
    return p;
}

}  // namespace

// A stream lexer with the character-level steps that directives need.
class CSourceLexer : public CScriptLexer {
public:
    using CScriptLexer::CScriptLexer;

    u32 Line() const { return m_dwLine; }
    u8 PeekChar() { return Peek(0); }
    // Stops before a line end, so IncludeDirective cannot pick up its opening quote from the next
    // line.
    void SkipBlanks()
    {
        for (u8 c = Peek(0); c == ' ' || c == '\t'; c = Peek(0))
            Advance();
    }
    void TakeChar()
    {
        if (IsLineEnd(Peek(0)))
            LineEnd();
        else if (Peek(0))
            Advance();
    }

    // The rest of a directive line is ignored: up to the line end, past a
    // backslash right before it onto the next line, and past comments (a
    // block comment may hold line ends) and string literals that would
    // otherwise leave half a comment to be read as tokens.
    void SkipRestOfLine()
    {
        // The last character before a line end, which decides if a backslash carries the directive
        // on. A zero from Peek is taken as the end of the source throughout this class.
        u8 last = 0;
        for (;;) {
            const u8 c = Peek(0);
            if (!c)
                return;
            if (IsLineEnd(c)) {
                LineEnd();
                if (last != '\\')
                    return;
                last = 0;
                continue;
            }
            if (c == '/' && Peek(1) == '*') {
                Advance();
                Advance();
                // Line ends inside the block comment are consumed by TakeChar without ending the
                // directive. An unclosed comment runs to the end of the source, where the outer
                // loop returns.
                for (u8 d; (d = Peek(0)) != 0;) {
                    if (d == '*' && Peek(1) == '/') {
                        Advance();
                        Advance();
                        break;
                    }
                    TakeChar();
                }
                last = 0;
                continue;
            }
            if (c == '/' && Peek(1) == '/') {
                // The loop starts on the first slash, so last always gets a value from the comment
                // itself; a backslash ending a line comment continues the directive too.
                for (u8 d; (d = Peek(0)) != 0 && !IsLineEnd(d); Advance())
                    last = d;
                continue;
            }
            if (c == '"') {
                Advance();
                for (u8 d; (d = Peek(0)) != 0 && !IsLineEnd(d);) {
                    Advance();
                    if (d == '"')
                        break;
                    // Steps over the escaped character, so that \" does not close the literal. A
                    // line end is left for the outer loop to see.
                    if (d == '\\' && Peek(0) && !IsLineEnd(Peek(0)))
                        Advance();
                }
                last = '"';
                continue;
            }
            last = c;
            Advance();
        }
    }

    // The characters up to chDelim on this line into out (at most dwMax of
    // them); the delimiter is consumed, a line end is not.
    LexResult ReadName(char* out, u32 dwMax, char chDelim)
    {
        // out must hold dwMax + 1 bytes, and it is zero-terminated on every return.
        u32 n = 0;
        for (;;) {
            const u8 c = Peek(0);
            if (!c || IsLineEnd(c)) {
                out[n] = 0;
                return LEX_NODELIM;
            }
            Advance();
            if (c == static_cast<u8>(chDelim))
                break;
            // Tested after the delimiter, so a name of exactly dwMax characters is accepted and
            // only one more is too long.
            if (n == dwMax) {
                out[n] = 0;
                return LEX_TOOLONG;
            }
            out[n++] = static_cast<char>(c);
        }
        out[n] = 0;
        return LEX_OK;
    }
};

// --- construction ---------------------------------------------------------------

CScriptPreprocessor::CScriptPreprocessor(const ScriptTokenEntry* pTable, CFile* pMain, BOOL bOwns,
                                         const char* pszIncludePath, u32 dwCapacity, u32 dwGrowth)
    : m_pMainStream(pMain), m_bOwnsMain(bOwns), m_dwGrowth(std::max<u32>(dwGrowth, 1))
{
    m_pMacros = new (std::nothrow) CRecordHashTable(sizeof(MacroSlot), MACRO_SLOTS);
    dwCapacity = std::min(dwCapacity, MAX_SOURCES);
    if (dwCapacity) {
        m_pSources = static_cast<Source*>(g_pPtrPool->Alloc(dwCapacity * sizeof(Source)));
        if (m_pSources)
            m_dwCapacity = dwCapacity;
    }
    // A private copy, because the path is split only when SetTokenTable runs, which may be long
    // after construction.
    if (pszIncludePath)
        m_pszPathText = CopyText(pszIncludePath, 0xFFFFFFFF);
    // Must come last: it opens the main source, which needs the macro table, the source array and
    // the path text set up above.
    if (pTable)
        SetTokenTable(pTable);
}

CScriptPreprocessor::~CScriptPreprocessor()
{
    // Goes before the macro records are freed, as unwinding the expansion stack writes to them.
    PopAllMacros();
    DropPushedBack();
    for (u32 i = 0; i < m_dwSources; ++i) {
        delete m_pSources[i].pLexer;  // deletes the stream when owned
        g_pPtrPool->Free(m_pSources[i].pszName);
    }
    g_pPtrPool->Free(m_pSources);
    // Once the main stream has been handed to PushSource, it is deleted there or by its lexer;
    // here it is deleted only if that did not happen.
    if (!m_bMainPushed && m_bOwnsMain)
        delete m_pMainStream;
    g_pPtrPool->Free(m_ppFolders);
    g_pPtrPool->Free(m_pszPathText);
    if (m_pMacros) {
        m_pMacros->ForEach([](void* rec, uintptr_t) { FreeMacro(SlotMacro(rec)); }, 0);
        delete m_pMacros;
    }
}

BOOL CScriptPreprocessor::SetTokenTable(const ScriptTokenEntry* pTable)
{
    // Stays false on each failing return below, so a half-changed table does not leave the object
    // marked ready.
    m_bReady = FALSE;
    if (!pTable || !MapSpecialTokens(pTable))
        return FALSE;
    m_pTable = pTable;
    if (m_bMainPushed) {
        // The open sources read on with the new table.
        for (u32 i = 0; i < m_dwSources; ++i)
            if (!m_pSources[i].pLexer->SetTokenTable(pTable))
                return FALSE;
        m_bReady = m_dwSources > 0;
        return m_bReady;
    }
    if (SetIncludePath(m_pszPathText) != LEX_OK)
        return FALSE;
    // Set before the push and whatever its result: PushSource disposes of an owned stream even
    // when it refuses it, so a second try with the same pointer must not happen.
    m_bMainPushed = TRUE;
    m_bReady = PushSource(m_pMainStream, nullptr) == LEX_OK;
    return m_bReady;
}

BOOL CScriptPreprocessor::MapSpecialTokens(const ScriptTokenEntry* pTable)
{
    if (!pTable)
        return FALSE;
    // Every word in SCRIPT_PP_TOKENS has to be in the table. If one is missing, the ids mapped
    // before it have already been replaced.
    for (u32 i = 0; i < SCRIPT_PP_TOKEN_COUNT; ++i) {
        const ScriptTokenEntry* e = pTable;
        while (e->pszText && std::strcmp(e->pszText, SCRIPT_PP_TOKENS[i]) != 0)
            ++e;
        if (!e->pszText)
            return FALSE;
        m_dwSpecial[i] = e->dwId;
    }
    return TRUE;
}

LexResult CScriptPreprocessor::SetIncludePath(const char* pszPath)
{
    // The old list goes first, so after a failure below there are no include folders rather than
    // the previous ones.
    g_pPtrPool->Free(m_ppFolders);
    m_ppFolders = nullptr;
    if (!pszPath)
        return LEX_OK;
    const size_t len = std::strlen(pszPath);
    const size_t parts = static_cast<size_t>(std::count(pszPath, pszPath + len, ';')) + 1;
    // One block holds the pointers, a closing null and the text they point into. For "a;;b" there
    // are 3 parts, so 4 pointers and 5 bytes of text; the empty part is left out and the list
    // becomes a, b, null.
    const size_t bytes = (parts + 1) * sizeof(char*) + len + 1;
    if (bytes > 0xFFFFFFFFu)
        return LexErr(NOTENOUGHMEM);
    auto** folders = static_cast<char**>(g_pPtrPool->Alloc(static_cast<u32>(bytes)));
    if (!folders)
        return LexErr(NOTENOUGHMEM);
    char* text = reinterpret_cast<char*>(folders + parts + 1);
    std::memcpy(text, pszPath, len + 1);
    size_t n = 0;
    for (char* p = text;;) {
        char* end = std::strchr(p, ';');
        if (end)
            *end = 0;
        if (*p)  // an empty folder would only repeat the name as given
            folders[n++] = p;
        if (!end)
            break;
        p = end + 1;
    }
    folders[n] = nullptr;
    m_ppFolders = folders;
    return LEX_OK;
}

// --- sources --------------------------------------------------------------------

u32 CScriptPreprocessor::GetOpenSections() const { return m_dwSources ? Top()->wOpenSections : 0; }

LexResult CScriptPreprocessor::PushSource(CFile* pStream, const char* pszName)
{
    // Included streams belong to their lexers; for the main stream the constructor's flag decides.
    // Whatever the result, the caller must not touch an owned stream after this call.
    const BOOL owns = m_dwSources ? TRUE : m_bOwnsMain;
    auto refuse = [&](LexResult r) {
        if (owns)
            delete pStream;
        return r;
    };
    if (!pStream)
        return PP_NOLEXER;
    // A file that includes itself would otherwise open sources until files
    // or memory run out.
    if (m_dwSources >= MAX_SOURCES)
        return refuse(PP_NOLEXER);
    if (m_dwSources == m_dwCapacity) {
        const u32 cap = std::min(m_dwCapacity + m_dwGrowth, MAX_SOURCES);
        auto* grown = static_cast<Source*>(g_pPtrPool->Alloc(cap * sizeof(Source)));
        if (!grown)
            return refuse(LexErr(NOTENOUGHMEM));
        if (m_dwSources)
            std::memcpy(static_cast<void*>(grown), m_pSources, m_dwSources * sizeof(Source));
        g_pPtrPool->Free(m_pSources);
        // The array has moved, so a Source pointer taken from Top() before this call is stale;
        // callers fetch Top() again after anything that may include a file.
        m_pSources = grown;
        m_dwCapacity = cap;
    }
    char* name = nullptr;
    if (pszName && !(name = CopyText(pszName, PATH_MAX_CHARS)))
        return refuse(LexErr(NOTENOUGHMEM));
    auto* lexer = new (std::nothrow) CSourceLexer(m_pTable, pStream, owns, 2);
    if (!lexer || !lexer->IsReady()) {
        g_pPtrPool->Free(name);
        if (lexer) {
            // The lexer already has the stream here, so going through refuse as well would delete
            // it twice.
            delete lexer;  // deletes the stream when owned
            return PP_NOLEXER;
        }
        return refuse(PP_NOLEXER);
    }
    Source& s = m_pSources[m_dwSources++];
    s.pLexer = lexer;
    s.pszName = name;
    s.dwNewLine = 1;
    s.lLineOffset = 0;
    s.szFile[0] = 0;
    s.wOpenSections = 0;
    // An include sets m_bSkipRest for the rest of its own line. That is kept with the new source
    // and given back by PopSource; without the reset below, the first line of the included file
    // would be dropped instead.
    s.dwSavedSkip = m_bSkipRest;
    m_bSkipRest = FALSE;
    return SetLine(pszName, 1);
}

LexResult CScriptPreprocessor::PopSource()
{
    if (!m_dwSources)
        return LexErr(FILENOTFOUND);
    // The array does not shrink, so the entry can still be read after the count has gone down.
    Source& s = m_pSources[--m_dwSources];
    delete s.pLexer;
    g_pPtrPool->Free(s.pszName);
    m_bSkipRest = s.dwSavedSkip;
    Source* top = Top();
    if (!top)
        return LEX_OK;
    top->dwNewLine = 1;
    // The including source is still on the include's line, so this keeps
    // its offset: __LINE__ goes on where it was.
    char name[FILE_NAME_MAX + 1];
    std::memcpy(name, top->szFile, sizeof name);
    return SetLine(name, top->lLineOffset + static_cast<i32>(top->pLexer->Line()));
}

LexResult CScriptPreprocessor::SetLine(const char* pszName, i32 lLine)
{
    if (!m_pMacros || !m_pMacros->HasArray())
        return PP_NOMACRO;
    if (!pszName)
        pszName = "";
    const size_t len = strnlen(pszName, FILE_NAME_MAX);
    // The two tokens are built in the bytes a lexer would deliver. For the name "a.c" the string
    // token has length 4, with the zero, and takes 9 + 3 = 12 bytes.
    u8 lineTok[8];
    WriteU32LE(lineTok, TOK_INT);
    WriteI32LE(lineTok + 4, lLine);
    u8 fileTok[8 + FILE_NAME_MAX + 1];
    WriteU32LE(fileTok, TOK_STRING);
    WriteU32LE(fileTok + 4, static_cast<u32>(len + 1));
    std::memcpy(fileTok + 8, pszName, len);
    fileTok[8 + len] = 0;
    const struct {
        const char* name;
        const u8* tok;
        u32 size;
    } defs[] = {{"__LINE__", lineTok, 8}, {"__FILE__", fileTok, static_cast<u32>(9 + len)}};
    for (const auto& d : defs) {
        ScriptMacroInfo* m = nullptr;
        const LexResult r = AddMacro(d.name, &m);
        if (r != LEX_OK)
            return r;
        // Made before the old lists are freed, so running out of memory leaves the previous
        // definition in place.
        ScriptTokenNode* n = NewNode(d.tok, d.size);
        if (!n)
            return LexErr(NOTENOUGHMEM);
        FreeMacroLists(m);
        m->pReplacement = n;
    }
    if (Source* s = Top()) {
        s->lLineOffset = lLine - static_cast<i32>(s->pLexer->Line());
        std::memmove(s->szFile, pszName, len);
        s->szFile[len] = 0;
    }
    return LEX_OK;
}

LexResult CScriptPreprocessor::Include(const char* pszName, BOOL bAngle)
{
    // PushSource tests this too; testing it here avoids opening a file only to close it again.
    if (m_dwSources >= MAX_SOURCES)
        return PP_NOLEXER;
    const u32 nameLen = static_cast<u32>(strnlen(pszName, PATH_MAX_CHARS + 1));
    if (nameLen > PATH_MAX_CHARS)
        return LEX_TOOLONG;
    ERR last = ERR_NOERR;
    // LEX_OK means the file did not open and the search goes on. Any other result ends it: kDone
    // once the source is pushed, or the error that stopped it.
    auto attempt = [&](const char* folder, BOOL* pbDone) -> LexResult {
        char path[PATH_MAX_CHARS + 1];
        u32 n = 0;
        if (folder) {
            // A separator is added only where the folder lacks one: "inc" and "a.h" need 3 + 1 + 3
            // characters, while "inc/" is joined as it is. A path that would be too long ends the
            // search rather than being cut.
            const u32 flen = static_cast<u32>(strnlen(folder, PATH_MAX_CHARS + 1));
            const bool sep = flen && folder[flen - 1] != '\\' && folder[flen - 1] != '/';
            if (flen + (sep ? 1 : 0) + nameLen > PATH_MAX_CHARS)
                return LEX_TOOLONG;
            std::memcpy(path, folder, flen);
            n = flen;
            if (sep)
                path[n++] = '\\';
        }
        std::memcpy(path + n, pszName, nameLen);
        path[n + nameLen] = 0;
        ERR err = ERR_NOERR;
        CFile* f = g_pfnFileOpen(path, FM_READ | FM_SHAREREAD, &err);
        if (!f) {
            last = err;
            return LEX_OK;
        }
        *pbDone = TRUE;
        const LexResult r = PushSource(f, path);
        return r == LEX_OK ? kDone : r;
    };
    BOOL done = FALSE;
    LexResult r;
    // A quoted name is tried as given, then in each folder, then as given once more; a name in
    // angle brackets starts with the folders.
    if (!bAngle && ((r = attempt(nullptr, &done)) != LEX_OK || done))
        return r;
    for (char** f = m_ppFolders; f && *f; ++f)
        if ((r = attempt(*f, &done)) != LEX_OK || done)
            return r;
    if ((r = attempt(nullptr, &done)) != LEX_OK || done)
        return r;
    // Reports the error of the last attempt, or PP_NOTFOUND when the opener gave none.
    return last != ERR_NOERR ? LexErr(last) : PP_NOTFOUND;
}

// --- delegation to the innermost source -------------------------------------------

LexResult CScriptPreprocessor::NextChar(char* pch)
{
    // This and the calls below go straight to the innermost lexer. They see neither a pushed-back
    // token nor a macro being expanded, and they do not close a source that has ended.
    return m_dwSources ? Top()->pLexer->NextChar(pch) : LexErr(FILENOTFOUND);
}

LexResult CScriptPreprocessor::ReadUntil(void* pBuf, u32 dwSize, char chDelim)
{
    return m_dwSources ? Top()->pLexer->ReadUntil(pBuf, dwSize, chDelim) : LexErr(FILENOTFOUND);
}

BOOL CScriptPreprocessor::SkipTo(char c) { return m_dwSources ? Top()->pLexer->SkipTo(c) : FALSE; }

void CScriptPreprocessor::SkipLine()
{
    // The skip asked for by a directive is met by this one; left set, it would cost the following
    // line as well.
    m_bSkipRest = FALSE;
    if (m_dwSources)
        Top()->pLexer->SkipLine();
}

// Lets both position getters share the handling of null results and of having no source, which
// gives 0 for line and column.
void CScriptPreprocessor::TopPlace(void (CScriptLexer::*pfnPlace)(u32*, u32*), u32* pLine, u32* pColumn)
{
    u32 line = 0, column = 0;
    if (m_dwSources)
        (Top()->pLexer->*pfnPlace)(&line, &column);
    if (pLine)
        *pLine = line;
    if (pColumn)
        *pColumn = column;
}

void CScriptPreprocessor::GetPosition(u32* pLine, u32* pColumn)
{
    TopPlace(&CScriptLexer::GetPosition, pLine, pColumn);
}

void CScriptPreprocessor::GetTokenStart(u32* pLine, u32* pColumn)
{
    TopPlace(&CScriptLexer::GetTokenStart, pLine, pColumn);
}

const char* CScriptPreprocessor::GetSourceName()
{
    if (!m_dwSources)
        return nullptr;
    const Source* s = Top();
    // The main source is pushed without a name, so its lexer answers for it.
    return s->pszName ? s->pszName : s->pLexer->GetSourceName();
}

void CScriptPreprocessor::SyncPosition()
{
    // Runs after each token read from a lexer, but not for tokens out of a macro or the
    // pushed-back slot. So m_dwLine stays on the macro call's line while its replacement is read.
    // Needs an open source.
    Top()->pLexer->GetPosition(&m_dwLine, &m_dwTokenColumn);
}

void CScriptPreprocessor::SkipRestOfLine()
{
    m_bSkipRest = FALSE;
    if (m_dwSources)
        Top()->pLexer->SkipRestOfLine();
}

// --- macros ---------------------------------------------------------------------

ScriptMacroInfo* CScriptPreprocessor::FindMacro(const char* pszName)
{
    if (!m_pMacros)
        return nullptr;
    char key[MACRO_NAME_MAX + 1];
    MacroKey(pszName, key);
    void* rec = nullptr;
    u16 slot = 0;
    return m_pMacros->Find(key, &rec, &slot) == RHT_OK ? SlotMacro(rec) : nullptr;
}

LexResult CScriptPreprocessor::AddMacro(const char* pszName, ScriptMacroInfo** ppMacro)
{
    if (!m_pMacros || !m_pMacros->HasArray())
        return PP_NOMACRO;
    // An existing record is returned with its old lists; the caller frees them when it is ready to
    // replace them.
    if ((*ppMacro = FindMacro(pszName)) != nullptr)
        return LEX_OK;
    auto* m = static_cast<ScriptMacroInfo*>(g_pPtrPool->Alloc(sizeof(ScriptMacroInfo)));
    if (!m)
        return LexErr(NOTENOUGHMEM);
    // Zeroed memory gives empty lists, no arguments and a macro that is not being expanded.
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    MacroKey(pszName, m->szName);
    MacroSlot slot{};
    // Copies the whole key field, so szName must be at least as long as szKey.
    std::memcpy(slot.szKey, m->szName, sizeof slot.szKey);
    std::memcpy(slot.info, &m, sizeof m);
    u16 index = 0;
    const u32 r = m_pMacros->Insert(&slot, &index);
    if (r != RHT_OK) {
        g_pPtrPool->Free(m);
        return r;
    }
    *ppMacro = m;
    return LEX_OK;
}

void CScriptPreprocessor::FreeMacroLists(ScriptMacroInfo* m)
{
    FreeList(m->pParams);
    FreeList(m->pReplacement);
    if (m->dwArgsOwned)
        FreeList(m->pArgs);
    m->pParams = m->pReplacement = m->pArgs = m->pReplCursor = m->pArgCursor = nullptr;
    m->dwArgsOwned = 0;
}

// Takes the innermost macro off the expansion stack, which must not be empty. Clearing dwExpanding
// lets its name expand again, and both cursors are dropped because they point into lists that may
// go away.
void CScriptPreprocessor::PopMacro()
{
    ScriptMacroInfo* m = m_pExpanding;
    m_pExpanding = m->pBelow;
    m->pBelow = nullptr;
    m->dwExpanding = 0;
    m->pReplCursor = m->pArgCursor = nullptr;
    if (m->dwArgsOwned)
        FreeList(m->pArgs);
    m->pArgs = nullptr;
    m->dwArgsOwned = 0;
}

void CScriptPreprocessor::PopAllMacros()
{
    while (m_pExpanding)
        PopMacro();
}

// There is one slot: a token already waiting in it is lost. The token is copied, so the caller may
// reuse its buffer.
LexResult CScriptPreprocessor::PushBack(const u8* pTok, u32 dwSize)
{
    DropPushedBack();
    const u32 size = std::min(TokenSize(pTok), dwSize);
    m_pPushedBack = static_cast<u8*>(g_pPtrPool->Alloc(size));
    if (!m_pPushedBack)
        return LexErr(NOTENOUGHMEM);
    std::memcpy(m_pPushedBack, pTok, size);
    m_dwPushedSize = size;
    // NextToken needs the origin and the line later, to tell the first token of the next line from
    // a directive's leftovers.
    m_bPushedFromSource = m_bFromSource;
    m_dwPushedLine = m_dwLine;
    return LEX_OK;
}

void CScriptPreprocessor::DropPushedBack()
{
    g_pPtrPool->Free(m_pPushedBack);
    m_pPushedBack = nullptr;
    m_dwPushedSize = 0;
}

LexResult CScriptPreprocessor::Define(const char* pszName, u8* pBuf, u32 dwSize)
{
    if (!m_pMacros || !m_pMacros->HasArray())
        return PP_NOMACRO;
    char key[MACRO_NAME_MAX + 1];
    // Kept apart from pszName because reading the definition overwrites pBuf, where a caller's
    // name may lie, and the name is needed again if the reading fails.
    MacroKey(pszName, key);
    ScriptMacroInfo* m = nullptr;
    LexResult r = AddMacro(key, &m);
    if (r != LEX_OK)
        return r;
    // The old definition goes before the new one is read, so a failed redefinition leaves the name
    // undefined and does not bring the old one back.
    FreeMacroLists(m);
    r = ReadMacroDefinition(m, pBuf, dwSize);
    if (r != LEX_OK && r != kDone)
        Undefine(key);  // a half-read definition is no definition
    return r;
}

// An unknown name is no error. The macro must not be on the expansion stack; for directives
// NextToken sees to that, as it starts one only when the stack is empty.
LexResult CScriptPreprocessor::Undefine(const char* pszName)
{
    ScriptMacroInfo* m = FindMacro(pszName);
    if (!m)
        return LEX_OK;
    char key[MACRO_NAME_MAX + 1];
    MacroKey(pszName, key);
    // Out of the table first, so that no entry leads to the freed record.
    m_pMacros->Remove(key);
    FreeMacro(m);
    return LEX_OK;
}

LexResult CScriptPreprocessor::ReadMacroDefinition(ScriptMacroInfo* m, u8* pBuf, u32 dwSize)
{
    if (!m)
        return PP_NOMACRO;
    CSourceLexer* lex = Top()->pLexer;
    u32 line = lex->Line();  // the line tokens of the definition may lie on
    // The character right after the name decides: F(x) has a parameter, while F (x), with a blank,
    // has none and the replacement (x).
    const u8 c = lex->PeekChar();
    LexResult r;
    if (c == '(') {
        lex->TakeChar();
        ScriptTokenNode** tail = &m->pParams;
        BOOL wantName = TRUE;
        for (;;) {
            r = ReadToken(pBuf, dwSize);
            if (r == kEof)
                return LEX_NODELIM;
            if (r != LEX_OK)
                return r;
            if (m_dwLine > line) {
                // The lexer already stands on the next line, so a skip now would eat that line.
                // Its token is pushed back to be delivered after the error.
                m_bSkipRest = FALSE;
                const LexResult p = PushBack(pBuf, dwSize);
                return p != LEX_OK ? p : LEX_NODELIM;
            }
            const u32 id = ReadU32LE(pBuf);
            if (id == Id(SP_BACKSLASH)) {
                line = m_dwLine + 1;
                continue;
            }
            // Names and commas must take turns, beginning and ending with a name. Both F() and
            // F(a,) are refused with PP_NEEDIDENT.
            if (wantName) {
                if (id != TOK_IDENT)
                    return PP_NEEDIDENT;
                if (!Append(&tail, NewNode(pBuf, TokenSize(pBuf))))
                    return LexErr(NOTENOUGHMEM);
                wantName = FALSE;
            } else if (id == Id(SP_COMMA)) {
                wantName = TRUE;
            } else if (id == Id(SP_RPAREN)) {
                break;
            } else {
                return id == TOK_IDENT ? PP_NEEDIDENT : PP_NEEDCOMMA;
            }
        }
    } else if (c == '\\') {
        lex->SkipLine();
        line = lex->Line();
    } else if (!(c == ' ' || c == '\t' || c == 0 || IsLineEnd(c))) {
        return PP_BADDEFINE;
    }

    ScriptTokenNode** tail = &m->pReplacement;
    for (;;) {
        r = ReadToken(pBuf, dwSize);
        if (r == kEof)
            break;
        if (r != LEX_OK)
            return r;
        // A token beyond the allowed line ends the definition. It stays in pBuf and is not stored.
        if (m_dwLine > line) {
            m_bSkipRest = FALSE;  // the directive's line is behind us
            break;
        }
        if (ReadU32LE(pBuf) == Id(SP_BACKSLASH)) {
            line = m_dwLine + 1;
            continue;
        }
        if (!Append(&tail, NewNode(pBuf, TokenSize(pBuf))))
            return LexErr(NOTENOUGHMEM);
    }
    // A name defined with nothing after it expands to one empty string token, not to no token at
    // all.
    if (!m->pReplacement) {
        static const u8 empty[9] = {0x03, 0x10, 0, 0, 1, 0, 0, 0, 0};  // TOK_STRING ""
        if (!(m->pReplacement = NewNode(empty, sizeof empty)))
            return LexErr(NOTENOUGHMEM);
    }
    // The first token of the next line goes to the reader; at the end of
    // the source there is none.
    return r == kEof ? kDone : LEX_OK;
}

LexResult CScriptPreprocessor::ReadMacroArguments(ScriptMacroInfo* m, u8* pBuf, u32 dwSize)
{
    if (!m)
        return PP_NOMACRO;
    // Tokens are read into a buffer of their own, so the macro's name survives in pBuf if it turns
    // out to stay.
    u8* tok = static_cast<u8*>(g_pPtrPool->Alloc(dwSize));
    if (!tok)
        return LexErr(NOTENOUGHMEM);
    (void)pBuf;  // holds the macro's name, which stays when no "(" follows
    const u32 line = m_dwLine;
    ScriptTokenNode* args = nullptr;
    ScriptTokenNode** argTail = &args;
    ScriptTokenNode** tokTail = nullptr;  // into the current argument, null between arguments
    u32 count = 0, level = 0;
    BOOL open = FALSE, afterComma = FALSE;
    LexResult r;
    // Starts an argument as a list node whose pList takes its tokens. Append has to be tested
    // before a is used, as it is what catches a failed NewNode.
    auto newArg = [&]() {
        static const u8 list[4] = {0x02, 0x00, 0x00, 0x08};  // SCRIPT_TOKEN_LIST
        ScriptTokenNode* a = NewNode(list, 4);
        if (!Append(&argTail, a))
            return FALSE;
        ++count;
        tokTail = &a->pList;
        return TRUE;
    };
    // Makes ReadToken answer the end of the source without closing it, so an argument list cannot
    // run from an included file into the including one.
    m_bCollecting = TRUE;
    for (;;) {
        r = ReadToken(tok, dwSize);
        // Before the "(" the end only means that the name stays as it is; inside the list it is an
        // error.
        if (r == kEof) {
            r = open ? PP_ARGSPASTEND : kStays;
            break;
        }
        if (r != LEX_OK)
            break;
        // In a directive's operands the list has to end on its own line; elsewhere it may span
        // several.
        if (m_bInOperands && m_dwLine != line) {
            m_bSkipRest = FALSE;
            r = PushBack(tok, dwSize);
            if (r == LEX_OK)
                r = LEX_NODELIM;
            break;
        }
        const u32 id = ReadU32LE(tok);
        if (!open) {
            if (id != Id(SP_LPAREN)) {
                // The token that is not a "(" was read too far, so it goes back to be the next
                // one.
                r = PushBack(tok, dwSize);
                if (r == LEX_OK)
                    r = kStays;
                break;
            }
            open = TRUE;
            continue;
        }
        // "()" has no argument; a comma always separates two, empty or not.
        if (level == 0 && (id == Id(SP_RPAREN) || id == Id(SP_COMMA))) {
            // F(a,) gets two arguments, the second empty, because afterComma asks for one before
            // the ")". F(,) gets two empty ones, and F() none.
            if (!tokTail && (afterComma || id == Id(SP_COMMA)) && !newArg()) {
                r = LexErr(NOTENOUGHMEM);
                break;
            }
            if (id == Id(SP_RPAREN)) {
                r = LEX_OK;
                break;
            }
            tokTail = nullptr;
            afterComma = TRUE;
            continue;
        }
        // Nested parentheses and the commas within them are part of the argument: (a,(b,c)) has
        // two, a and (b,c). The level cannot fall below 0, since a ")" at level 0 was handled
        // above.
        if (id == Id(SP_LPAREN))
            ++level;
        else if (id == Id(SP_RPAREN))
            --level;
        if ((!tokTail && !newArg()) || !Append(&tokTail, NewNode(tok, TokenSize(tok)))) {
            r = LexErr(NOTENOUGHMEM);
            break;
        }
    }
    m_bCollecting = FALSE;
    g_pPtrPool->Free(tok);
    if (r == LEX_OK) {
        u32 params = 0;
        for (ScriptTokenNode* p = m->pParams; p; p = p->pNext)
            ++params;
        // The number must match exactly. As a parameter list holds at least one name, a call with
        // no argument fails as well.
        if (count < 1 || count != params)
            r = LexErr(BADPARAMS);
    }
    if (r != LEX_OK) {
        FreeList(args);
        return r;
    }
    // From here PopMacro frees the arguments when the expansion ends.
    m->pArgs = args;
    m->dwArgsOwned = 1;
    return LEX_OK;
}

LexResult CScriptPreprocessor::ExpandMacro(u8* pBuf, u32 dwSize)
{
    // Each macro is on the expansion stack at most once, so this ends.
    for (;;) {
        if (ReadU32LE(pBuf) != TOK_IDENT)
            return LEX_OK;
        ScriptMacroInfo* m = FindMacro(reinterpret_cast<const char*>(pBuf + 4));
        // A macro being expanded does not expand again. With A defined as B and B as A, reading A
        // pushes A, reads B, pushes B, reads A again and delivers that A as a plain identifier.
        if (!m || m->dwExpanding)
            return LEX_OK;
        // Worked out on the spot from the current line and the source's offset; the replacement
        // stored by SetLine is not read. The 8 bytes fit, since the name in pBuf took 4 + 9.
        if (std::strcmp(m->szName, "__LINE__") == 0) {
            const i32 offset = m_dwSources ? Top()->lLineOffset : 0;
            WriteU32LE(pBuf, TOK_INT);
            WriteU32LE(pBuf + 4, m_dwLine + static_cast<u32>(offset));
            return LEX_OK;
        }
        if (m->pParams) {
            const LexResult r = ReadMacroArguments(m, pBuf, dwSize);
            if (r == kStays)
                return LEX_OK;
            if (r != LEX_OK)
                return r;
        }
        // The arguments are collected before the macro goes on the stack, so they come from
        // whatever surrounds the call and not from its own replacement.
        m->pBelow = m_pExpanding;
        m_pExpanding = m;
        m->dwExpanding = 1;
        m->pReplCursor = m->pReplacement;
        m->pArgCursor = nullptr;
        // Reads the first token of the replacement; the loop then looks at whether that is a
        // macro's name itself.
        const LexResult r = ReadToken(pBuf, dwSize);
        if (r != LEX_OK)
            return r;
    }
}

// --- reading --------------------------------------------------------------------

LexResult CScriptPreprocessor::ReadToken(u8* pBuf, u32 dwSize)
{
    m_bFromSource = FALSE;
    // When the buffer is too small, the token stays in the slot and can be asked for again.
    if (m_pPushedBack) {
        if (m_dwPushedSize > dwSize)
            return LEX_TOOLONG;
        std::memcpy(pBuf, m_pPushedBack, m_dwPushedSize);
        m_bFromSource = m_bPushedFromSource;
        DropPushedBack();
        return LEX_OK;
    }
    while (ScriptMacroInfo* m = m_pExpanding) {
        ScriptTokenNode* n = m->pArgCursor;
        // An argument being copied in comes before the rest of the replacement. Its tokens are not
        // compared with the parameter names again.
        if (n) {
            m->pArgCursor = n->pNext;
        } else if ((n = m->pReplCursor) != nullptr) {
            m->pReplCursor = n->pNext;
            if (m->pParams && ReadU32LE(n->Token()) == TOK_IDENT) {
                const char* name = reinterpret_cast<const char*>(n->Token() + 4);
                ScriptTokenNode* arg = m->pArgs;
                ScriptTokenNode* p = m->pParams;
                for (; p && arg; p = p->pNext, arg = arg->pNext)
                    if (std::strcmp(reinterpret_cast<const char*>(p->Token() + 4), name) == 0)
                        break;
                if (p && arg) {
                    // An empty argument leaves the cursor null, so the next round goes on with the
                    // replacement.
                    m->pArgCursor = arg->pList;
                    continue;
                }
            }
        } else {
            // A macro leaves the stack only when a token is wanted after its last one, so that
            // last token is still seen with the macro marked as expanding. Sources are read only
            // once the stack is empty.
            PopMacro();
            continue;
        }
        if (n->dwSize > dwSize)
            return LEX_TOOLONG;
        std::memcpy(pBuf, n->Token(), n->dwSize);
        return LEX_OK;
    }

    BOOL popped = FALSE;
    for (;;) {
        Source* s = Top();
        if (!s)
            return LexErr(FILENOTFOUND);
        // The rest of a directive's line is dropped when the next token is wanted. While the
        // directive is still reading, its operands are on that line.
        if (m_bSkipRest && !m_bInDirective)
            SkipRestOfLine();
        const LexResult r = s->pLexer->NextToken(pBuf, dwSize);
        SyncPosition();
        if (r != kEof) {
            m_bFromSource = r == LEX_OK;
            return r == LEX_OK && popped ? kPopped : r;
        }
        // Inside a directive or an argument list the end only ends those;
        // the source is closed when the next token is asked for.
        if (m_bInDirective || m_bCollecting)
            return r;
        // Reported once: with the count cleared, the next call gets past this test and closes the
        // source.
        if (s->wOpenSections) {
            s->wOpenSections = 0;
            return PP_NOSECTION;
        }
        // The outermost source stays open, so position and name can still be asked for and the end
        // can be reported again.
        if (m_dwSources == 1)
            return r;
        const LexResult p = PopSource();
        if (p != LEX_OK)
            return p;
        popped = TRUE;
    }
}

LexResult CScriptPreprocessor::NextToken(void* pBuf, u32 dwSize)
{
    u8* buf = static_cast<u8*>(pBuf);
    if (!m_pTable)
        return PP_NOTABLE;
    for (;;) {
        if (!m_dwSources)
            return LexErr(FILENOTFOUND);
        LexResult r = ReadToken(buf, dwSize);
        if (r == kPopped)
            r = LEX_OK;
        if (r != LEX_OK)
            return r;
        BOOL again = FALSE;
        // Only a "#" read from a source, first on its line, starts a
        // directive; a macro's tokens never do.
        while (m_bFromSource && !m_bInDirective && !m_pExpanding && ReadU32LE(buf) == Id(SP_HASH)) {
            Source* s = Top();
            const BOOL newLine = s->dwNewLine || m_dwLine != m_dwLastLine;
            s->dwNewLine = 0;
            if (!newLine)
                break;
            m_dwLastLine = m_dwLine;
            const BOOL expand = m_bExpand;
            m_bExpand = FALSE;
            m_bInDirective = TRUE;
            r = ProcessDirective(buf, dwSize);
            m_bInDirective = FALSE;
            m_bExpand = expand;
            // Whatever the directive's operands left of a macro belongs to
            // its line, which is ignored.
            PopAllMacros();
            // Only a token read from the source on a later line than the directive is kept: it is
            // the first of the next line. One from the directive's own line or from a macro is
            // dropped.
            if (m_pPushedBack && !(m_bPushedFromSource && m_dwPushedLine > m_dwLastLine))
                DropPushedBack();
            // On LEX_OK instead, pBuf already holds a token, such as the one that ended a
            // definition. The loop tests it again, so directives on successive lines are each
            // carried out.
            if (r == kDone) {
                again = TRUE;
                break;
            }
            if (r != LEX_OK)
                return r;
        }
        if (again)
            continue;
        // Once a token of the line has been delivered, a "#" further along the same line is an
        // ordinary token.
        if (m_bFromSource && m_dwSources)
            Top()->dwNewLine = 0;
        m_dwLastLine = m_dwLine;
        if (m_bExpand && ReadU32LE(buf) == TOK_IDENT)
            return ExpandMacro(buf, dwSize);
        return LEX_OK;
    }
}

// --- directives ------------------------------------------------------------------

LexResult CScriptPreprocessor::ReadOperand(u8* pBuf, u32 dwSize, u32 dwLine, BOOL bExpand, LexResult lineEnded)
{
    // Tells ReadMacroArguments that a call in the operand may not run on to the next line.
    m_bInOperands = TRUE;
    LexResult r = ReadToken(pBuf, dwSize);
    if (r == kEof) {
        r = lineEnded;
    } else if (r == LEX_OK && m_dwLine != dwLine) {
        // The operand is missing and the next line has been entered. Its first token is pushed
        // back and the skip cancelled, so that line is not lost; the caller gets lineEnded.
        m_bSkipRest = FALSE;
        r = PushBack(pBuf, dwSize);
        if (r == LEX_OK)
            r = lineEnded;
    } else if (r == LEX_OK && bExpand) {
        r = ExpandMacro(pBuf, dwSize);
    }
    m_bInOperands = FALSE;
    return r;
}

LexResult CScriptPreprocessor::ReadInt(u8* pBuf, u32 dwSize, u32 dwLine, BOOL bExpand, i32* plValue)
{
    const LexResult r = ReadOperand(pBuf, dwSize, dwLine, bExpand, LEX_NODELIM);
    if (r != LEX_OK)
        return r;
    if (ReadU32LE(pBuf) != TOK_INT)
        return PP_NEEDINT;
    *plValue = ReadI32LE(pBuf + 4);
    return LEX_OK;
}

LexResult CScriptPreprocessor::EvalCondition(u8* pBuf, u32 dwSize, u32 dwLine, BOOL* pbTrue)
{
    // Takes exactly a number, a comparison and a number; whatever follows on the line is ignored.
    // The three may come out of one macro: with A defined as 1 < 2, the first read expands A and
    // the next two draw from its replacement. A lone number ends in LEX_NODELIM.
    i32 a = 0, b = 0;
    LexResult r = ReadInt(pBuf, dwSize, dwLine, TRUE, &a);
    if (r != LEX_OK)
        return r;
    if ((r = ReadOperand(pBuf, dwSize, dwLine, TRUE, LEX_NODELIM)) != LEX_OK)
        return r;
    const u32 op = ReadU32LE(pBuf);
    if (op != Id(SP_LT) && op != Id(SP_GT) && op != Id(SP_EQ) && op != Id(SP_NE) && op != Id(SP_GE) &&
        op != Id(SP_LE))
        return PP_NEEDCOMPARE;
    if ((r = ReadInt(pBuf, dwSize, dwLine, TRUE, &b)) != LEX_OK)
        return r;
    if (op == Id(SP_LT))
        *pbTrue = a < b;
    else if (op == Id(SP_GT))
        *pbTrue = a > b;
    else if (op == Id(SP_EQ))
        *pbTrue = a == b;
    else if (op == Id(SP_NE))
        *pbTrue = a != b;
    else if (op == Id(SP_GE))
        *pbTrue = a >= b;
    else
        *pbTrue = a <= b;
    return LEX_OK;
}

LexResult CScriptPreprocessor::IncludeDirective(u8* pBuf, u32 dwSize)
{
    (void)pBuf;
    (void)dwSize;
    // The name is read as characters straight from the lexer, which stands right after the
    // directive word, so backslashes in a path stay as written.
    CSourceLexer* lex = Top()->pLexer;
    lex->SkipBlanks();
    const u8 open = lex->PeekChar();
    if (open != '"' && open != '<')
        return PP_BADINCLUDE;
    lex->TakeChar();
    char name[PATH_MAX_CHARS + 1];
    const LexResult r = lex->ReadName(name, PATH_MAX_CHARS, open == '"' ? '"' : '>');
    if (r != LEX_OK)
        return r;
    return Include(name, open == '<');
}

LexResult CScriptPreprocessor::LineDirective(u8* pBuf, u32 dwSize)
{
    // NextToken stored the directive's own line here before calling ProcessDirective, and both
    // operands must lie on it.
    const u32 line = m_dwLastLine;
    i32 n = 0;
    LexResult r = ReadInt(pBuf, dwSize, line, FALSE, &n);
    if (r != LEX_OK)
        return r;
    if ((r = ReadOperand(pBuf, dwSize, line, FALSE, LEX_NODELIM)) != LEX_OK)
        return r;
    if (ReadU32LE(pBuf) != TOK_STRING)
        return PP_NEEDSTRING;
    r = SetLine(reinterpret_cast<const char*>(pBuf + 8), n);
    return r == LEX_OK ? kDone : r;
}

LexResult CScriptPreprocessor::ProcessDirective(u8* pBuf, u32 dwSize)
{
    const u32 line = m_dwLine;
    LexResult r = ReadToken(pBuf, dwSize);
    if (r == kEof)
        return kDone;  // a lone "#" at the end of a source
    if (r != LEX_OK)
        return r;
    if (m_dwLine != line)
        return LEX_OK;  // no directive: the "#" is dropped, the word delivered
    // Set before the word is looked at, so that the line is dropped after errors too. Code that
    // has already read into the next line must clear it.
    m_bSkipRest = TRUE;
    const u32 word = ReadU32LE(pBuf);
    // Not to be used after IncludeDirective, which may move the source array; that branch returns
    // at once.
    Source* s = Top();

    if (word == Id(SP_INCLUDE))
        return IncludeDirective(pBuf, dwSize);
    if (word == Id(SP_DEFINE) || word == Id(SP_UNDEF)) {
        if ((r = ReadOperand(pBuf, dwSize, line, FALSE, LEX_NODELIM)) != LEX_OK)
            return r;
        if (ReadU32LE(pBuf) != TOK_IDENT)
            return PP_NEEDIDENT;
        // Copied out because Define reads the definition's tokens into pBuf.
        char name[MACRO_NAME_MAX + 1];
        MacroKey(reinterpret_cast<const char*>(pBuf + 4), name);
        if (word == Id(SP_UNDEF)) {
            r = Undefine(name);
            return r == LEX_OK ? kDone : r;
        }
        return Define(name, pBuf, dwSize);
    }
    if (word == Id(SP_ERROR)) {
        i32 n = 0;
        if ((r = ReadInt(pBuf, dwSize, line, FALSE, &n)) != LEX_OK)
            return r;
        // Only the low 16 bits of the number reach the result: 70000 comes out as 4464, and -1 as
        // 65535.
        return PP_USERERROR + (static_cast<u32>(n) & 0xFFFF);
    }
    if (word == Id(SP_LINE))
        return LineDirective(pBuf, dwSize);
    if (word == Id(SP_IF) || word == Id(SP_IFDEF) || word == Id(SP_IFNDEF)) {
        BOOL taken = FALSE;
        if (word == Id(SP_IF)) {
            r = EvalCondition(pBuf, dwSize, line, &taken);
        } else {
            r = ReadOperand(pBuf, dwSize, line, FALSE, PP_NEEDIDENT);
            if (r == LEX_OK && ReadU32LE(pBuf) != TOK_IDENT)
                r = PP_NEEDIDENT;
            // One test serves both words: the section is taken when "is defined" equals "the word
            // asks for defined". For an undefined name under the negated form, false equals false
            // and it is taken.
            if (r == LEX_OK)
                taken = (FindMacro(reinterpret_cast<const char*>(pBuf + 4)) != nullptr) == (word == Id(SP_IFDEF));
        }
        if (r != LEX_OK)
            return r;
        if (!taken)
            return SkipFalseSection(pBuf, dwSize);
        // Counts only sections whose text is being read in this source; a skipped one is not
        // counted until one of its branches is taken.
        ++s->wOpenSections;
        return kDone;
    }
    // Met while reading, either word means that the branch above was taken, so everything up to
    // the matching end is skipped and a further condition is not evaluated.
    if (word == Id(SP_ELIF) || word == Id(SP_ELSE)) {
        if (!s->wOpenSections)
            return PP_NOSECTION;
        return SkipToEndif(pBuf, dwSize);
    }
    if (word == Id(SP_ENDIF)) {
        if (!s->wOpenSections)
            return PP_NOSECTION;
        --s->wOpenSections;
        return kDone;
    }
    return PP_BADDIRECTIVE;
}

// Skips tokens to the next line whose first token is "#" followed by a word
// on the same line, and answers that word (the lexer stands after it).
// Lexical errors in skipped text do not count: it is not meant to be read.
LexResult CScriptPreprocessor::NextDirectiveLine(u8* pBuf, u32 dwSize, u32* pdwWord)
{
    Source* s = Top();
    CSourceLexer* lex = s->pLexer;
    if (m_bSkipRest)
        SkipRestOfLine();
    u32 prevLine = 0;
    BOOL haveHash = FALSE;
    for (;;) {
        // Asks the lexer directly instead of ReadToken, so skipped text expands no macros and the
        // search stays within this source.
        const LexResult r = lex->NextToken(pBuf, dwSize);
        SyncPosition();
        if (r == kEof) {
            // Clearing the count keeps ReadToken from reporting the same unclosed section again
            // when it closes the source.
            s->wOpenSections = 0;
            return PP_NOSECTION;
        }
        const u32 line = lex->Line();
        const BOOL first = line != prevLine;
        prevLine = line;
        if (r != LEX_OK) {
            // Results between LEX_TOOLONG and LEX_NODELIM are the lexical errors to pass over;
            // anything else ends the search.
            if (r < LEX_TOOLONG || r > LEX_NODELIM)
                return r;  // the stream failed
            haveHash = FALSE;
            continue;
        }
        const u32 id = ReadU32LE(pBuf);
        // The word must share its line with the "#". If it starts a new line, the line below
        // considers it afresh as a possible "#".
        if (haveHash && !first) {
            *pdwWord = id;
            m_bSkipRest = TRUE;  // the rest of a directive line is never looked at
            return LEX_OK;
        }
        haveHash = first && id == Id(SP_HASH);
    }
}

LexResult CScriptPreprocessor::SkipFalseSection(u8* pBuf, u32 dwSize)
{
    Source* s = Top();
    // Counts the conditionals opened inside the skipped text; only at depth 0 do the words belong
    // to the section being skipped.
    u32 depth = 0;
    for (;;) {
        u32 word = 0;
        LexResult r = NextDirectiveLine(pBuf, dwSize, &word);
        if (r != LEX_OK)
            return r;
        if (word == Id(SP_IF) || word == Id(SP_IFDEF) || word == Id(SP_IFNDEF)) {
            ++depth;
        } else if (word == Id(SP_ENDIF)) {
            // The count of open sections stays as it is, because a false section was not added to
            // it.
            if (depth == 0) {
                m_bSkipRest = TRUE;
                return kDone;
            }
            --depth;
        } else if (depth == 0 && word == Id(SP_ELSE)) {
            m_bSkipRest = TRUE;
            // The section becomes open only now, so that its end finds something to close.
            ++s->wOpenSections;
            return kDone;
        } else if (depth == 0 && word == Id(SP_ELIF)) {
            BOOL taken = FALSE;
            m_bSkipRest = TRUE;
            if ((r = EvalCondition(pBuf, dwSize, m_dwLine, &taken)) != LEX_OK)
                return r;
            // Tokens left over from the condition's macros belong to this line; left on the stack,
            // they would be delivered ahead of the source later.
            PopAllMacros();
            DropPushedBack();
            if (taken) {
                ++s->wOpenSections;
                return kDone;
            }
        }
    }
}

LexResult CScriptPreprocessor::SkipToEndif(u8* pBuf, u32 dwSize)
{
    Source* s = Top();
    // Starts at 1 for the section whose taken branch has just ended, so its own end brings the
    // depth to 0. Further branches at that level are passed over.
    u32 depth = 1;
    for (;;) {
        u32 word = 0;
        const LexResult r = NextDirectiveLine(pBuf, dwSize, &word);
        if (r != LEX_OK)
            return r;
        if (word == Id(SP_IF) || word == Id(SP_IFDEF) || word == Id(SP_IFNDEF))
            ++depth;
        else if (word == Id(SP_ENDIF) && --depth == 0)
            break;
    }
    // Closes the section counted when its branch was taken; the callers have made sure that the
    // count is not 0.
    --s->wOpenSections;
    m_bSkipRest = TRUE;
    return kDone;
}
