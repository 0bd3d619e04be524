// A node of the component tree that an install type offers: a group of
// components, or a leaf whose install.ini section lists the files it adds.
#pragma once

#include <memory>
#include <string>

#include "srclib/types.h"

class CBitmap;

enum : u32 {
    TIF_COLLAPSED = 0x01,
    TIF_EXPANDED = 0x02,
    TIF_CHECK = 0x08,
    TIF_UNCHECK = 0x10,
    TIF_GREY = 0x20,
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
