#include "game/vobject.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "game/log.h"
#include "game/runstate.h"
#include "game/valuebase.h"
#include "game/vbcompile.h"
#include "game/world.h"
#include "script/compiler.h"
#include "script/runtime.h"
#include "srclib/core/memalloc.h"
#include "srclib/win/desktop.h"
#include "srclib/win/oswnd.h"

IMPLEMENT_CLASS(CVObject, CObject)

CVObject* g_pCurObject = nullptr;
const char* g_pszCurHandler = nullptr;
u32 g_hCurScriptCode = 0;

namespace {

// The queue the update hook went into: the game has one queue for the whole
// run, so the hook goes in once.
CMsgHeap* s_pHookedQueue = nullptr;

// Handlers running now, one inside the other.
u32 s_dwHandlerDepth = 0;

CValueBase* ValueBaseOf(CContainer* c)
{
    CVBContainer* v = KindCast<CVBContainer>(c);
    return v ? v->GetValueBase() : nullptr;
}

// A reference of the object's own to the container of the same block.
CContainer* TakeAgain(CContainer* c)
{
    CVBContainer* v = KindCast<CVBContainer>(c);
    return v ? v->GetValueBase()->GetContainer(v->GetHandle()) : nullptr;
}

void Release(CContainer* c)
{
    if (CValueBase* vb = ValueBaseOf(c))
        vb->ReleaseContainer(c);
}

// The code of a handler compiled from its source block, stored as a new
// block of the value base's storage whose handle goes into the script value
// (0 when it could not be stored: the code still runs this once).
//
// The handler is compiled against its "<name> Descr" as the script check
// finds it, so that the code is what a later check would store; only a
// script without one is compiled against the caller's text, which names no
// parameters for most events and then does not parse.
ERR CompileOnFirstUse(CContainer* pHolder, const char* pszName, const char* pszSignature, u32 hSource,
                      u8** ppCode, u32* pdwSize, u32* phCode)
{
    CScriptCompiler* compiler = g_ScriptRuntime.m_pCompiler;
    if (!compiler)
        return NOINIT;
    // As long as any string value may be.
    std::vector<char> descr(0x10000);
    if (FindScriptDescr(pHolder, pszName, descr.data(), static_cast<u32>(descr.size())))
        pszSignature = descr.data();
    ScriptSignature sig;
    if (!pszSignature || !compiler->ParseSignature(&sig, pszSignature))
        return BAD_PARAM_STRING;
    CValueBase* vb = ValueBaseOf(pHolder);
    std::vector<char> text;
    if (!ReadScriptSource(vb, hSource, &text))
        return ERR_UNKNOWN;
    CScriptLexer lexer(text.data(), FALSE, 2);
    u8* code = compiler->Compile(&lexer, pdwSize, g_pScriptLog, &sig);
    if (!code)
        return SYNTAX;

    u32 h = StoreScriptCode(vb, code, *pdwSize);
    if (h) {
        // Found again: the record may have moved since it was read.
        TVBRecord* rec = pHolder->FindByName(pszName, VBT_SCRIPT);
        if (rec) {
            WriteU32LE(rec->Payload() + 4, h);
            pHolder->SetModified();
        } else {
            vb->GetStorage()->Free(h);
            h = 0;
        }
    }
    *ppCode = code;
    *phCode = h;
    return ERR_NOERR;
}

}  // namespace

CVObject::CVObject(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate) : m_pWorld(pWorld)
{
    if (m_pWorld)
        m_pWorld->AddObject(this);
    m_pContainer = TakeAgain(pNode);
    m_pTemplate = TakeAgain(pTemplate);
    m_dwAutoUpdate = static_cast<u32>(GetLong("AutoUpdate"));
    m_bActive = GetLong("Active") != 0;
    if (g_pDesktopQueue && s_pHookedQueue != g_pDesktopQueue &&
        g_pDesktopQueue->AddHook(OnUpdateMessage, VOBJ_UPDATE_HOOK_PRIORITY) == ERR_NOERR)
        s_pHookedQueue = g_pDesktopQueue;
    // The crash record names objects through this, not knowing the class.
    g_pfnObjectName = [](const CVObject* p) -> const char* { return p->m_szName; };
}

CVObject* CVObject::Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    CVObject* p = new (std::nothrow) CVObject(pWorld, pNode, pTemplate);
    if (pErr)
        *pErr = p ? ERR_NOERR : ALLOCFAIL;
    return p;
}

CVObject::~CVObject()
{
    if (g_pDesktopQueue)
        g_pDesktopQueue->CancelTarget(reinterpret_cast<uintptr_t>(this));
    Release(m_pContainer);
    Release(m_pTemplate);
    if (m_pWorld)
        m_pWorld->RemoveObject(this);
}

ERR CVObject::Enter()
{
    if (m_dwAutoUpdate)
        PostUpdate();
    return ERR_NOERR;
}

ERR CVObject::Exit()
{
    if (g_pDesktopQueue)
        g_pDesktopQueue->CancelTarget(reinterpret_cast<uintptr_t>(this));
    return ERR_NOERR;
}

void CVObject::Update()
{
    u32 bResult = m_bActive != 0;
    if (CallHandler(this, "IsActive", "bool", {ScriptCallArg::BoolPtr(&bResult)}) == ERR_NOERR &&
        (bResult != 0) != (m_bActive != 0))
        SetActive(bResult != 0);
    m_dwAutoUpdate = static_cast<u32>(GetLong("AutoUpdate"));
}

void CVObject::SetActive(i32 bActive) { m_bActive = bActive; }

u32 CVObject::GetBaseSize() { return sizeof(CVObject); }

void CVObject::SetName(const char* pszName)
{
    std::strncpy(m_szName, pszName ? pszName : "", VOBJ_NAME_SIZE - 1);
    m_szName[VOBJ_NAME_SIZE - 1] = 0;
}

void CVObject::PostUpdate()
{
    TMessage m{};
    m.wKind = MSGKIND_VOBJUPDATE;
    m.dwTarget = reinterpret_cast<uintptr_t>(this);
    m.dwCode = VOBJ_UPDATE_CODE;
    PostGameMessage(&m, m_dwAutoUpdate);
}

u32 CVObject::OnUpdateMessage(TMessage* msg, uintptr_t* result)
{
    if (msg->wKind != MSGKIND_VOBJUPDATE)
        return 1;
    CVObject* target = reinterpret_cast<CVObject*>(msg->dwTarget);
    if (target && target->m_dwAutoUpdate) {
        // The next one is queued before the update runs: an update that
        // deletes the object cancels it with the object's other messages.
        target->PostUpdate();
        target->Update();
        *result = 0;
    }
    return 0;
}

// ---- values ---------------------------------------------------------------------

const TVBRecord* CVObject::Find(const char* pszName, u32 dwId, u16 wType, ERR* pErr, CContainer** ppHolder)
{
    const TVBRecord* rec = nullptr;
    CContainer* holder = nullptr;
    for (CContainer* c : {m_pContainer, m_pTemplate}) {
        if (c && (rec = pszName ? c->FindByName(pszName, wType) : c->FindById(dwId, wType))) {
            holder = c;
            break;
        }
    }
    if (pErr)
        *pErr = rec ? ERR_NOERR : ERR_UNKNOWN;
    if (ppHolder)
        *ppHolder = holder;
    return rec;
}

namespace {

const char* StringOf(const TVBRecord* r) { return r ? reinterpret_cast<const char*>(r->Payload()) : nullptr; }
i32 LongOf(const TVBRecord* r) { return r ? ReadI32LE(r->Payload()) : 0; }
TPoint PointOf(const TVBRecord* r)
{
    return r ? TPoint{ReadI16LE(r->Payload()), ReadI16LE(r->Payload() + 2)} : TPoint{0, 0};
}
TRect RectOf(const TVBRecord* r)
{
    if (!r)
        return {0, 0, -1, -1};
    const u8* p = r->Payload();
    return {ReadI16LE(p), ReadI16LE(p + 2), ReadI16LE(p + 4), ReadI16LE(p + 6)};
}
u32 HandleOf(const TVBRecord* r) { return r ? r->Handle() : 0; }

}  // namespace

const char* CVObject::GetString(const char* pszName) { return StringOf(Find(pszName, 0, VBT_STRING, nullptr)); }
i32 CVObject::GetLong(const char* pszName, ERR* pErr) { return LongOf(Find(pszName, 0, VBT_LONG, pErr)); }
TPoint CVObject::GetPoint(const char* pszName, ERR* pErr) { return PointOf(Find(pszName, 0, VBT_POINT, pErr)); }
TRect CVObject::GetRect(const char* pszName, ERR* pErr) { return RectOf(Find(pszName, 0, VBT_RECT, pErr)); }
u32 CVObject::GetHandle(const char* pszName) { return HandleOf(Find(pszName, 0, VBT_CONTAINER, nullptr)); }
const char* CVObject::GetStringById(u32 dwId) { return StringOf(Find(nullptr, dwId, VBT_STRING, nullptr)); }
i32 CVObject::GetLongById(u32 dwId, ERR* pErr) { return LongOf(Find(nullptr, dwId, VBT_LONG, pErr)); }
TPoint CVObject::GetPointById(u32 dwId, ERR* pErr) { return PointOf(Find(nullptr, dwId, VBT_POINT, pErr)); }
TRect CVObject::GetRectById(u32 dwId, ERR* pErr) { return RectOf(Find(nullptr, dwId, VBT_RECT, pErr)); }
u32 CVObject::GetHandleById(u32 dwId) { return HandleOf(Find(nullptr, dwId, VBT_CONTAINER, nullptr)); }

// ---- handlers -------------------------------------------------------------------

ERR CVObject::CallHandler(CVObject* pObject, const char* pszName, const char* pszSignature,
                          const ScriptCallArg* pArgs, u32 dwCount)
{
    if (!pObject || !pszName)
        return NOTFOUND;
    CContainer* holder = nullptr;
    const TVBRecord* rec = pObject->Find(pszName, 0, VBT_SCRIPT, nullptr, &holder);
    CValueBase* vb = ValueBaseOf(holder);
    if (!rec || !vb)
        return NOTFOUND;
    // Each level of handlers that run handlers (through Exec, SimClick, an
    // update, OnSave ...) holds the machine's and the natives' frames on the
    // C stack; a handler that runs itself without end would exhaust it and
    // end the game. Past the limit the handler is refused as a script error
    // of the one that asked for it, which then goes on.
    if (s_dwHandlerDepth >= VOBJ_HANDLER_DEPTH_MAX) {
        ReportScriptError("Handler %s::%s not run: handlers nested %u deep", pObject->GetName(), pszName,
                          static_cast<unsigned>(s_dwHandlerDepth));
        return STACK_LIMITS;
    }
    const u32 hSource = rec->Handle();
    u32 hCode = ReadU32LE(rec->Payload() + 4);

    const u8* code = hCode ? static_cast<const u8*>(vb->LockBlock(hCode)) : nullptr;
    const bool bLocked = code != nullptr;
    u8* compiled = nullptr;
    u32 dwSize = 0;
    if (bLocked) {
        dwSize = vb->GetStorage()->GetSize(hCode);
    } else {
        // Scripts are compiled only by the authoring tool.
        if (g_bGameMode)
            return NOTFOUND;
        const ERR err = CompileOnFirstUse(holder, pszName, pszSignature, hSource, &compiled, &dwSize, &hCode);
        if (err != ERR_NOERR)
            return err;
        code = compiled;
    }

    // Handlers nest: a native may run another object's handler.
    CVObject* const pOldObject = g_pCurObject;
    const char* const pszOldHandler = g_pszCurHandler;
    const u32 hOldCode = g_hCurScriptCode;
    g_pCurObject = pObject;
    g_pszCurHandler = pszName;
    g_hCurScriptCode = hCode;
    ++s_dwHandlerDepth;
    const ERR err = CallScript(code, dwSize, pArgs, dwCount);
    --s_dwHandlerDepth;
    g_pCurObject = pOldObject;
    g_pszCurHandler = pszOldHandler;
    g_hCurScriptCode = hOldCode;

    if (bLocked)
        vb->ReleaseBlock(code);
    if (compiled)
        g_pPtrPool->Free(compiled);
    return err;
}

void ReportScriptError(const char* pszFormat, ...)
{
    // The line is cut where it would pass the buffer; the log cuts it again
    // to its own line length.
    char line[1024];
    u32 n = 0;
    auto add = [&](const char* fmt, auto... args) {
        if (n < sizeof line - 1) {
            const int w = std::snprintf(line + n, sizeof line - n, fmt, args...);
            if (w > 0)
                n = std::min<u32>(n + static_cast<u32>(w), sizeof line - 1);
        }
    };
    line[0] = 0;
    const CVObject* obj = g_pCurObject;
    const CScriptContext* ctx = g_pScriptContext;
    if (obj) {
        add("%s", obj->GetName());
        if (g_pszCurHandler) {
            add("::%s", g_pszCurHandler);
            if (ctx) {
                add("(%u)", ctx->m_dwLine);
                CScriptCompiler* c = g_ScriptRuntime.m_pCompiler;
                if (const ScriptFuncInfo* f = c ? c->FindFunction(ctx->m_wNative) : nullptr)
                    add(": %s", f->szName);
            }
        }
    }
    add("%s", ": ");
    if (n < sizeof line - 1) {
        va_list args;
        va_start(args, pszFormat);
        std::vsnprintf(line + n, sizeof line - n, pszFormat, args);
        va_end(args);
    }
    LogPrintf(LOG_ENGINE, "%s\n", line);
}
