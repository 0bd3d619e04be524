#include "game/vbcompile.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "script/callscript.h"
#include "script/compiler.h"
#include "script/runtime.h"

namespace {

// A script name may have up to 63 characters; its signature's name is
// built with room for all of them.
constexpr u32 kDescrName = 128;

bool CopyOut(const char* pszText, char* pszOut, u32 dwSize)
{
    if (!pszText || !pszOut || !dwSize)
        return false;
    const size_t n = std::strlen(pszText);
    if (n >= dwSize)
        return false;
    std::memcpy(pszOut, pszText, n + 1);
    return true;
}

// The block freed in the storage, and any copy the value base keeps of it
// forgotten: the storage may hand the same handle out again for other
// bytes, and a copy found by that handle would then run the old code.
void FreeStoredBlock(CValueBase* pVB, u32 h)
{
    if (!h)
        return;
    pVB->GetCache()->FindRemove(VB_CACHE_BLOCK, h, "");
    pVB->GetStorage()->Free(h);
}

void SetCodeHandle(TVBRecord* pRec, u32 h) { WriteU32LE(pRec->Payload() + 4, h); }

// A copy the value base keeps of a block whose bytes change under the same
// handle would go on being read in their place.
void ForgetBlockCopy(CValueBase* pVB, u32 h)
{
    if (h)
        pVB->GetCache()->FindRemove(VB_CACHE_BLOCK, h, "");
}

// The block resized to the bytes and written: its handle, 0 (the block
// freed) when either fails.
u32 RewriteBlock(CValueBase* pVB, u32 h, const void* pData, u32 dwSize)
{
    CHandlePool* storage = pVB->GetStorage();
    ForgetBlockCopy(pVB, h);
    const u32 hNew = storage->Realloc(h, dwSize);
    if (!hNew) {
        FreeStoredBlock(pVB, h);
        return 0;
    }
    if (storage->Write(hNew, pData, 0, dwSize) != ERR_NOERR) {
        storage->Free(hNew);
        return 0;
    }
    return hNew;
}

}  // namespace

bool ReadScriptSource(CValueBase* pVB, u32 hSource, std::vector<char>* pText)
{
    if (!hSource)
        return false;
    CHandlePool* storage = pVB->GetStorage();
    const u32 dwSize = storage->GetSize(hSource);
    if (storage->GetLastError() != ERR_NOERR)
        return false;
    pText->assign(static_cast<size_t>(dwSize) + 1, '\0');
    return dwSize == 0 || storage->Read(hSource, pText->data(), 0, dwSize) == ERR_NOERR;
}

u32 StoreScriptCode(CValueBase* pVB, const u8* pCode, u32 dwSize)
{
    CHandlePool* storage = pVB->GetStorage();
    u32 h = storage->Alloc(dwSize);
    if (h && storage->Write(h, pCode, 0, dwSize) != ERR_NOERR) {
        storage->Free(h);
        h = 0;
    }
    return h;
}

bool FindScriptDescr(CContainer* pCont, const char* pszName, char* pszOut, u32 dwSize)
{
    if (!pCont || !pszName)
        return false;
    char name[kDescrName];
    const int n = std::snprintf(name, sizeof name, "%s Descr", pszName);
    if (n < 0 || static_cast<u32>(n) >= sizeof name)
        return false;
    if (const char* own = pCont->GetString(name))
        return CopyOut(own, pszOut, dwSize);
    CVBContainer* vbc = KindCast<CVBContainer>(pCont);
    if (!vbc)
        return false;
    CValueBase* vb = vbc->GetValueBase();
    CContainer* tmpl = FindTemplateIn(vb, pCont);
    if (!tmpl)
        return false;
    const bool found = CopyOut(tmpl->GetString(name), pszOut, dwSize);
    vb->ReleaseContainer(tmpl);
    return found;
}

ERR CompileScriptRecord(CValueBase* pVB, CContainer* pCont, TVBRecord* pRec, const char* pszSignature)
{
    if (!pVB || !pCont || !pRec || pRec->Type() != VBT_SCRIPT || pRec->PayloadSize() < 8 || !pszSignature)
        return BADPARAMS;
    std::vector<char> text;
    if (!ReadScriptSource(pVB, pRec->Handle(), &text))
        return READFAIL;
    u32 dwCode = 0;
    u8* code = CompileScriptText(text.data(), pszSignature, &dwCode);

    DropScriptCode(pVB, pCont, pRec);
    if (!code)
        return SYNTAX;
    const u32 h = StoreScriptCode(pVB, code, dwCode);
    g_pPtrPool->Free(code);
    SetCodeHandle(pRec, h);
    return ERR_NOERR;
}

ERR StoreScriptText(CValueBase* pVB, CContainer* pCont, TVBRecord* pRec, const char* pszSource, const u8* pCode,
                    u32 dwCode)
{
    if (!pVB || !pCont || !pRec || pRec->Type() != VBT_SCRIPT || pRec->PayloadSize() < 8 || !pszSource)
        return BADPARAMS;
    CHandlePool* storage = pVB->GetStorage();
    const u32 dwSource = static_cast<u32>(std::strlen(pszSource)) + 1;
    const u32 hOld = pRec->Handle();
    const u32 hSource = hOld ? storage->Realloc(hOld, dwSource) : storage->Alloc(dwSource);
    if (!hSource) {
        const ERR err = storage->GetLastError();
        return err != ERR_NOERR ? err : REALLOCFAIL;
    }
    ForgetBlockCopy(pVB, hOld);
    pCont->SetModified();
    WriteU32LE(pRec->Payload(), hSource);
    const ERR written = storage->Write(hSource, pszSource, 0, dwSource);

    const u32 hCode = ReadU32LE(pRec->Payload() + 4);
    if (!pCode)
        FreeStoredBlock(pVB, hCode);
    SetCodeHandle(pRec, !pCode ? 0 : hCode ? RewriteBlock(pVB, hCode, pCode, dwCode) : StoreScriptCode(pVB, pCode, dwCode));
    return written;
}

void DropScriptCode(CValueBase* pVB, CContainer* pCont, TVBRecord* pRec)
{
    pCont->SetModified();
    FreeStoredBlock(pVB, ReadU32LE(pRec->Payload() + 4));
    SetCodeHandle(pRec, 0);
}

int CVBScriptCompiler::Visit(CContainer* pContainer, const char* pszName, const TVBRecord* pRec)
{
    if (pRec->Type() != VBT_SCRIPT)
        return 0;
    if (!FindScriptDescr(pContainer, pszName, m_signature.data(), static_cast<u32>(m_signature.size()))) {
        m_why = std::string("The script has no signature: no \"") + pszName + " Descr\" beside it or in its template.";
        return 1;
    }
    // The walker hands out the record where it stands in the container; its
    // code handle is what this walk is there to set.
    TVBRecord* rec = const_cast<TVBRecord*>(pRec);
    if (CScriptCompiler* c = g_ScriptRuntime.m_pCompiler)
        c->ClearMessage();
    const ERR err = CompileScriptRecord(m_pVB, pContainer, rec, m_signature.data());
    if (err == ERR_NOERR)
        return 0;
    const char* message = g_ScriptRuntime.m_pCompiler ? g_ScriptRuntime.m_pCompiler->LastMessage() : "";
    if (err != SYNTAX)
        m_why = std::string("The script's text cannot be read: ") + ErrText(err);
    else if (*message)
        m_why = message;
    else
        m_why = std::string("The signature \"") + m_signature.data() + "\" does not read.";
    return 1;
}

CContainer* FindTemplateIn(CValueBase* pVB, CContainer* pCont)
{
    if (!pVB || !pCont)
        return nullptr;
    const char* name = pCont->GetString("Template");
    if (!name || !*name)
        return nullptr;
    char path[VB_PATH_MAX];
    const int n = std::snprintf(path, sizeof path, "%s%s", TEMPLATES_FOLDER, name);
    if (n < 0 || static_cast<u32>(n) >= sizeof path)
        return nullptr;
    return pVB->GetContainerByPath(path, 0);
}

