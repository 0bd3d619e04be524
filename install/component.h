// A node of the component tree that an install type offers: a group of
// components, or a leaf whose install.ini section lists the files it adds.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "srclib/core/types.h"

class CBitmap;
class CIniText;

// Node flags. An item line of install.ini names its state and expand state:
//   <state> <icon or 0> <text> <hint> <TIF_OPEN or anything>
// where the state is TIF_CHECK, TIF_UNCHECK or TIF_GREY.
enum : u32 {
    TIF_COLLAPSED = 0x01,
    TIF_EXPANDED = 0x02,
    TIF_CHECK = 0x08,
    TIF_UNCHECK = 0x10,
    TIF_GREY = 0x20,
    TIF_STATES = TIF_CHECK | TIF_UNCHECK | TIF_GREY,
    TIF_EXPANDSTATES = TIF_COLLAPSED | TIF_EXPANDED,
};

struct TComponentNode {
    TComponentNode* pParent = nullptr;
    std::unique_ptr<TComponentNode> pFirstChild;
    std::unique_ptr<TComponentNode> pNext;  // next sibling
    u32 dwFlags = 0;
    std::string text;
    std::unique_ptr<CBitmap> pIcon;
    std::string hint;
    std::string section;  // a leaf's section; empty for a group
    bool bLeaf = false;
    u64 qwSizeKB = 0;
    u64 qwClusters = 0;

    TComponentNode();
    ~TComponentNode();
    TComponentNode(const TComponentNode&) = delete;
    TComponentNode& operator=(const TComponentNode&) = delete;
};

// Frees the tree below and with the root; siblings are freed one after
// another, so a long list of components does not recurse deeply.
void FreeComponentTree(std::unique_ptr<TComponentNode> pRoot);

// Clears the node's item (flags, text, icon, hint) and fills it from the
// item line. A line of fewer than 5 tokens leaves the item empty (0). An
// unknown state gives ERR_INVALIDFORMAT naming the token; an icon that does
// not load, ERR_LOADBMP naming it; both are shown and leave the item empty.
u32 ParseComponentItem(TComponentNode* pNode, const char* pLine);

// The node of a section with its item line. A section with a FILES entry,
// or one that is missing (ERR_MISSSEC shown), is a leaf; any other is a
// group with a child per key, in order, built from the section
// "<section>.<key>" with the key's value as item line. A leaf or a group
// without keys has no expand state. The section names of install.ini can
// nest only so deep (COMPONENT_MAXDEPTH); a deeper tree, like an item that
// does not parse, gives no tree (*pError has the message shown).
inline constexpr u32 COMPONENT_MAXDEPTH = 64;
std::unique_ptr<TComponentNode> BuildComponentTree(CIniText* pIni, const char* pSection, const char* pLine,
                                                   u32* pError = nullptr);

// Sizes and tick states from the leaves up, with dwClusterBytes as the
// destination's cluster size (0: nothing counted). A leaf's size is that of
// the CD files its FILES entry lists (each file rounded up to whole
// clusters); a ticked or grey leaf becomes ticked and counts in every
// ancestor. A group's state is its children's, grey when they differ. The
// node's new state is answered. Sums are 64-bit and saturate.
u32 SumComponentSizes(CIniText* pIni, TComponentNode* pNode, u32 dwClusterBytes);

// Passes fn each file key that the FILES entries of the leaves at and below
// the node list, in order (a leaf without FILES lists none); stops at and
// answers fn's first non-zero answer.
u32 ForEachComponentFile(CIniText* pIni, const TComponentNode* pNode, const std::function<u32(const char*)>& fn);

// The tick of the node (and, as the tree control does, of everything below
// it) becomes bAdd. Every leaf whose tick changes by this adds or removes its
// size along all its ancestors and is passed to fnLeaf (for the file
// manager); a leaf that already had the new tick is not counted again. The
// states of the groups above are brought up to date (grey when mixed).
void UpdateTreeSizes(TComponentNode* pNode, bool bAdd,
                     const std::function<void(const TComponentNode*)>& fnLeaf = nullptr);

// The free-space figures of the choice screens. KB of clusters of the
// given size (saturating); whether the free clusters hold the required.
u64 ClustersToKB(u64 qwClusters, u32 dwClusterBytes);
inline bool EnoughSpace(u64 qwFreeClusters, u64 qwRequired) { return qwFreeClusters >= qwRequired; }
// The free KB of a drive record; ERR_FREESPACE (shown) when it cannot tell.
u32 GetFreeSpaceKB(u8 btVolume, u64* pKB);
// The check before going on: the drive's free clusters against the
// required. 0 when they hold them; ERR_FREESPACE (shown) when the drive
// cannot tell, also for a cluster size of 0; ERR_NOTENOUGSPACE (shown with
// the free KB and the required KB) when they do not.
u32 CheckFreeSpace(u8 btVolume, u64 qwRequiredClusters);
