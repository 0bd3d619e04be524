#include "install/component.h"

#include <limits>
#include <string>

#include "install/initext.h"
#include "install/setupgfx.h"
#include "install/setupmsg.h"
#include "install/setuputil.h"
#include "install/tokens.h"
#include "srclib/files/winfile.h"
#include "srclib/gfx/graphics.h"

TComponentNode::TComponentNode() = default;

TComponentNode::~TComponentNode()
{
    // Siblings are unlinked one by one instead of by a chain of destructors.
    std::unique_ptr<TComponentNode> next = std::move(pNext);
    while (next)
        next = std::move(next->pNext);
}

void FreeComponentTree(std::unique_ptr<TComponentNode> pRoot) { pRoot.reset(); }

namespace {

// Shows the message and answers its id, as the installer's functions do.
u32 Report(u32 dwId, TMsgArgs args = {})
{
    ShowSetupMessage(dwId, args);
    return dwId;
}

u64 AddSat(u64 a, u64 b) { return b > std::numeric_limits<u64>::max() - a ? std::numeric_limits<u64>::max() : a + b; }
u64 SubSat(u64 a, u64 b) { return b > a ? 0 : a - b; }

void ClearItem(TComponentNode* pNode)
{
    pNode->dwFlags = 0;
    pNode->text.clear();
    pNode->hint.clear();
    pNode->pIcon.reset();
}

std::unique_ptr<TComponentNode> Build(CIniText* pIni, const std::string& section, const char* pLine, u32 nDepth,
                                      u32* pError)
{
    auto node = std::make_unique<TComponentNode>();
    if (nDepth >= COMPONENT_MAXDEPTH) {
        *pError = Report(ERR_INVALIDFORMAT, {pLine, section, ""});
        return nullptr;
    }
    std::unique_ptr<char[]> keys;
    std::string files;
    const ERR found = GetSectionKeys(pIni, section.c_str(), &keys);
    const bool leaf = found != ERR_NOERR || ReadIniValue(pIni, section.c_str(), "FILES", &files) == ERR_NOERR;
    if (found != ERR_NOERR && found != NOTFOUND) {
        *pError = Report(ERR_NOTENOUGHMEMORY);
        return nullptr;
    }
    if (found == NOTFOUND)
        ShowSetupMessage(ERR_MISSSEC, {section, " "});
    if (u32 r = ParseComponentItem(node.get(), pLine)) {
        *pError = r;
        return nullptr;
    }
    if (leaf) {
        node->dwFlags &= ~static_cast<u32>(TIF_EXPANDSTATES);
        node->section = section;
        node->bLeaf = true;
        return node;
    }
    if (!*keys.get())
        node->dwFlags &= ~static_cast<u32>(TIF_EXPANDSTATES);
    TComponentNode* last = nullptr;
    for (const char* key = keys.get(); *key; key += std::char_traits<char>::length(key) + 1) {
        std::string value;
        ReadIniValue(pIni, section.c_str(), key, &value);
        auto child = Build(pIni, section + "." + key, value.c_str(), nDepth + 1, pError);
        if (!child)
            return nullptr;
        child->pParent = node.get();
        TComponentNode* raw = child.get();
        if (last)
            last->pNext = std::move(child);
        else
            node->pFirstChild = std::move(child);
        last = raw;
    }
    return node;
}

// Sizes of the leaves below (or at) the node whose tick is not yet bAdd.
void SetTicks(TComponentNode* pNode, bool bAdd, const std::function<void(const TComponentNode*)>& fnLeaf)
{
    const u32 state = bAdd ? TIF_CHECK : TIF_UNCHECK;
    if (pNode->bLeaf) {
        const bool ticked = (pNode->dwFlags & TIF_CHECK) != 0;
        pNode->dwFlags = (pNode->dwFlags & ~static_cast<u32>(TIF_STATES)) | state;
        if (ticked == bAdd)
            return;
        for (TComponentNode* a = pNode->pParent; a; a = a->pParent) {
            a->qwSizeKB = bAdd ? AddSat(a->qwSizeKB, pNode->qwSizeKB) : SubSat(a->qwSizeKB, pNode->qwSizeKB);
            a->qwClusters = bAdd ? AddSat(a->qwClusters, pNode->qwClusters) : SubSat(a->qwClusters, pNode->qwClusters);
        }
        if (fnLeaf)
            fnLeaf(pNode);
        return;
    }
    pNode->dwFlags = (pNode->dwFlags & ~static_cast<u32>(TIF_STATES)) | state;
    for (TComponentNode* c = pNode->pFirstChild.get(); c; c = c->pNext.get())
        SetTicks(c, bAdd, fnLeaf);
}

// The state a group shows: its children's common state, grey when mixed.
u32 CommonState(const TComponentNode* pGroup)
{
    u32 state = 0;
    for (const TComponentNode* c = pGroup->pFirstChild.get(); c; c = c->pNext.get()) {
        const u32 s = c->dwFlags & TIF_STATES;
        if (c == pGroup->pFirstChild.get())
            state = s;
        else if (s != state)
            return TIF_GREY;
    }
    return state;
}

}  // namespace

u32 ParseComponentItem(TComponentNode* pNode, const char* pLine)
{
    ClearItem(pNode);
    CTokens t(pLine ? pLine : "");
    if (t.Count() < 5)
        return 0;
    static const struct {
        const char* pName;
        u32 dwFlag;
    } states[] = {{"TIF_CHECK", TIF_CHECK}, {"TIF_UNCHECK", TIF_UNCHECK}, {"TIF_GREY", TIF_GREY}};
    u32 state = 0;
    for (const auto& s : states)
        if (std::string_view(t[0]) == s.pName)
            state = s.dwFlag;
    if (!state)
        return Report(ERR_INVALIDFORMAT, {t[0]});
    if (std::string_view(t[1]) != "0") {
        pNode->pIcon.reset(LoadBitmapFile(t[1]));
        if (!pNode->pIcon)
            return Report(ERR_LOADBMP, {t[1]});
    }
    pNode->dwFlags = state | (std::string_view(t[4]) == "TIF_OPEN" ? TIF_EXPANDED : TIF_COLLAPSED);
    pNode->text = t[2];
    pNode->hint = t[3];
    return 0;
}

std::unique_ptr<TComponentNode> BuildComponentTree(CIniText* pIni, const char* pSection, const char* pLine,
                                                   u32* pError)
{
    u32 error = 0;
    auto root = Build(pIni, pSection ? pSection : "", pLine ? pLine : "", 0, &error);
    if (pError)
        *pError = root ? 0 : (error ? error : SETUP_CANCEL);
    return root;
}

u32 SumComponentSizes(CIniText* pIni, TComponentNode* pNode, u32 dwClusterBytes)
{
    if (pNode->bLeaf) {
        u64 clusters = 0;
        if (dwClusterBytes) {
            ForEachComponentFile(pIni, pNode, [&](const char* key) {
                std::string entry;
                u32 cd = 0, size = 0;
                if (FindCDFileEntry(pIni, key, &entry, &cd) != 0)
                    return 0u;
                CTokens fields(entry.c_str());
                if (ParseU32(fields[2], &size))
                    clusters = AddSat(clusters, (u64{size} + dwClusterBytes - 1) / dwClusterBytes);
                return 0u;
            });
        }
        pNode->qwClusters = clusters;
        pNode->qwSizeKB = ClustersToKB(clusters, dwClusterBytes);
        if (pNode->dwFlags & (TIF_CHECK | TIF_GREY)) {
            pNode->dwFlags = (pNode->dwFlags & ~static_cast<u32>(TIF_STATES)) | TIF_CHECK;
            for (TComponentNode* a = pNode->pParent; a; a = a->pParent) {
                a->qwSizeKB = AddSat(a->qwSizeKB, pNode->qwSizeKB);
                a->qwClusters = AddSat(a->qwClusters, pNode->qwClusters);
            }
        }
        return pNode->dwFlags & TIF_STATES;
    }
    pNode->qwSizeKB = 0;
    pNode->qwClusters = 0;
    if (!pNode->pFirstChild) {
        // Nothing below decides: the group keeps its own tick, and grey,
        // which nothing could show, counts as ticked.
        if (pNode->dwFlags & TIF_GREY)
            pNode->dwFlags = (pNode->dwFlags & ~static_cast<u32>(TIF_STATES)) | TIF_CHECK;
        return pNode->dwFlags & TIF_STATES;
    }
    for (TComponentNode* c = pNode->pFirstChild.get(); c; c = c->pNext.get())
        SumComponentSizes(pIni, c, dwClusterBytes);
    pNode->dwFlags = (pNode->dwFlags & ~static_cast<u32>(TIF_STATES)) | CommonState(pNode);
    return pNode->dwFlags & TIF_STATES;
}

u32 ForEachComponentFile(CIniText* pIni, const TComponentNode* pNode, const std::function<u32(const char*)>& fn)
{
    if (!pNode)
        return 0;
    if (pNode->bLeaf) {
        std::string files;
        if (ReadIniValue(pIni, pNode->section.c_str(), "FILES", &files) != ERR_NOERR)
            return 0;
        CTokens keys(files.c_str());
        for (u32 i = 0; i < keys.Count() && i < CTokens::MAX; ++i)
            if (u32 r = fn(keys[i]))
                return r;
        return 0;
    }
    for (const TComponentNode* c = pNode->pFirstChild.get(); c; c = c->pNext.get())
        if (u32 r = ForEachComponentFile(pIni, c, fn))
            return r;
    return 0;
}

void UpdateTreeSizes(TComponentNode* pNode, bool bAdd, const std::function<void(const TComponentNode*)>& fnLeaf)
{
    if (!pNode)
        return;
    SetTicks(pNode, bAdd, fnLeaf);
    for (TComponentNode* a = pNode->pParent; a; a = a->pParent)
        a->dwFlags = (a->dwFlags & ~static_cast<u32>(TIF_STATES)) | CommonState(a);
}

u64 ClustersToKB(u64 qwClusters, u32 dwClusterBytes)
{
    if (dwClusterBytes == 0 || qwClusters == 0)
        return 0;
    // clusters x bytes / 1024 without passing 64 bits on the way.
    const u64 whole = qwClusters / 1024, rest = qwClusters % 1024;
    if (whole > std::numeric_limits<u64>::max() / dwClusterBytes)
        return std::numeric_limits<u64>::max();
    return AddSat(whole * dwClusterBytes, rest * dwClusterBytes / 1024);
}

u32 GetFreeSpaceKB(u8 btVolume, u64* pKB)
{
    u32 clusterBytes = 0, freeClusters = 0;
    if (FSGetDiskFree(btVolume, nullptr, nullptr, &clusterBytes, &freeClusters) != ERR_NOERR || clusterBytes == 0)
        return Report(ERR_FREESPACE);
    *pKB = ClustersToKB(freeClusters, clusterBytes);
    return 0;
}

u32 CheckFreeSpace(u8 btVolume, u64 qwRequiredClusters)
{
    u32 clusterBytes = 0, freeClusters = 0;
    if (FSGetDiskFree(btVolume, nullptr, nullptr, &clusterBytes, &freeClusters) != ERR_NOERR || clusterBytes == 0)
        return Report(ERR_FREESPACE);
    if (EnoughSpace(freeClusters, qwRequiredClusters))
        return 0;
    ShowSetupMessage(ERR_NOTENOUGSPACE, {std::to_string(ClustersToKB(freeClusters, clusterBytes)),
                                         std::to_string(ClustersToKB(qwRequiredClusters, clusterBytes))});
    return ERR_NOTENOUGSPACE;
}
