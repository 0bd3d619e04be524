// The base of every object of the game world (views, view sets, hot spots,
// sprites, animations, sounds, timers, maps, decorations, paint areas,
// texts). An object ties itself to its world, to its own container in the
// project's value base and to its template's container: every value it
// reads falls back from its own container to the template's.
//
// An object with a non-zero "AutoUpdate" gets a periodic update message
// through the desktop queue; each update asks the script "IsActive" for the
// object's active state and reads "AutoUpdate" again, so a script can change
// or stop the updates.
//
// Every script event handler of the game runs through CallHandler. The
// handler's script value (source handle, compiled-code handle) is found in
// the object's container or its template's; in tool mode a handler without
// code is compiled on first use, against its "<name> Descr" where it has
// one, and the code is stored beside the source in the container that holds
// the script.
#pragma once

#include <initializer_list>

#include "game/container.h"
#include "game/crash.h"
#include "script/callscript.h"
#include "srclib/gfx/rect.h"
#include "srclib/win/msgheap.h"

class CGameWorld;

// The update message: kind 25, delivered by OnUpdateMessage (a queue hook),
// never by the queue's dispatch.
inline constexpr u16 MSGKIND_VOBJUPDATE = 25;
inline constexpr u32 VOBJ_UPDATE_CODE = 0x16000000;
inline constexpr i32 VOBJ_UPDATE_HOOK_PRIORITY = -1;
inline constexpr u32 VOBJ_NAME_SIZE = 128;
// Handlers nested deeper than this are not run (see CallHandler): far more
// than any content nests, and far less than the C stack holds, also with
// the larger frames of a sanitized build.
inline constexpr u32 VOBJ_HANDLER_DEPTH_MAX = 200;

class CVObject : public virtual CObject {
    DECLARE_CLASS(CVObject, 0)
public:
    // Joins the world's object list (at its head) and holds references of
    // its own to the node's container and the template's (either may be
    // null). The first object of the run hooks OnUpdateMessage into the
    // desktop queue.
    CVObject(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate);
    CVObject(const CVObject&) = delete;
    CVObject& operator=(const CVObject&) = delete;

    // The factory of a plain world object: *pErr 0 (when given).
    static CVObject* Create(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr);

    // Cancels every queued message to or from the object, releases both
    // containers and leaves the world's list.
    virtual ~CVObject();
    // The object becomes live: updates start. 0 or the kind's error.
    virtual ERR Enter();
    // The object stops: its queued messages are cancelled.
    virtual ERR Exit();
    // The periodic update: "IsActive" may change the active state, then
    // "AutoUpdate" is read again.
    virtual void Update();
    virtual void SetActive(i32 bActive);
    // The bytes of this base part; no kind overrides it.
    virtual u32 GetBaseSize();

    // Values by name (or name id), own container first, then the
    // template's. Missing: null, 0, (0, 0), (0, 0, -1, -1) or handle 0, and
    // *pErr (when given) ERR_UNKNOWN, else 0.
    const char* GetString(const char* pszName);
    i32 GetLong(const char* pszName, ERR* pErr = nullptr);
    TPoint GetPoint(const char* pszName, ERR* pErr = nullptr);
    TRect GetRect(const char* pszName, ERR* pErr = nullptr);
    u32 GetHandle(const char* pszName);
    const char* GetStringById(u32 dwId);
    i32 GetLongById(u32 dwId, ERR* pErr = nullptr);
    TPoint GetPointById(u32 dwId, ERR* pErr = nullptr);
    TRect GetRectById(u32 dwId, ERR* pErr = nullptr);
    u32 GetHandleById(u32 dwId);

    // Runs the object's script handler of that name with the arguments,
    // one per type of the handler's signature, a result's receiver first.
    // NOTFOUND when the object has no such handler, or when it has no code
    // in game mode; STACK_LIMITS (and a script error) when it would run
    // inside VOBJ_HANDLER_DEPTH_MAX handlers already; BAD_PARAM_STRING,
    // ERR_UNKNOWN or SYNTAX when compiling on first use fails; else
    // CallScript's answer.
    static ERR CallHandler(CVObject* pObject, const char* pszName, const char* pszSignature,
                           const ScriptCallArg* pArgs, u32 dwCount);
    static ERR CallHandler(CVObject* pObject, const char* pszName, const char* pszSignature,
                           std::initializer_list<ScriptCallArg> args)
    {
        return CallHandler(pObject, pszName, pszSignature, args.begin(), static_cast<u32>(args.size()));
    }

    // The desktop queue's hook for update messages: other kinds pass (1);
    // an update is consumed (0).
    static u32 OnUpdateMessage(TMessage* msg, uintptr_t* result);

    const char* GetName() const { return m_szName; }
    // At most 127 characters are kept.
    void SetName(const char* pszName);
    i32 GetState() const { return m_nState; }
    void SetState(i32 nState) { m_nState = nState; }
    u32 GetAutoUpdate() const { return m_dwAutoUpdate; }
    i32 IsActive() const { return m_bActive; }
    CContainer* GetContainer() const { return m_pContainer; }
    CContainer* GetTemplate() const { return m_pTemplate; }
    CGameWorld* GetWorld() const { return m_pWorld; }
    CVObject* GetNext() const { return m_pNext; }

protected:
    i32 m_nState = 0;
    u32 m_dwAutoUpdate = 0;  // ms between updates, 0: none
    i32 m_bActive = 0;
    CContainer* m_pContainer = nullptr;
    CContainer* m_pTemplate = nullptr;
    CVObject* m_pNext = nullptr;
    CGameWorld* m_pWorld;
    char m_szName[VOBJ_NAME_SIZE] = "";

private:
    friend class CGameWorld;
    // The record of that type, own container first; *ppHolder (when given)
    // the container it was found in.
    const TVBRecord* Find(const char* pszName, u32 dwId, u16 wType, ERR* pErr, CContainer** ppHolder = nullptr);
    void PostUpdate();
};

// One script error line to the log (engine category): the current object's
// name, "::" and the handler's, the running script's line "(n)", ": " and
// the native's name, then ": " and the message; each part only when all
// before it were there. At most 1023 characters.
void ReportScriptError(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
