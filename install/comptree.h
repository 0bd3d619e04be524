// The tree of an install type's components: an option tree whose nodes
// below the root show their size beside their text, "name (123K)". A node's
// user word points at its TComponentNode (component.h), which holds the size.
#pragma once

#include <string>

#include "srclib/ui/uitreebox.h"

class CComponentTree : public COptionTreeBox {
public:
    CComponentTree(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId);

    void DrawNode(TTreeNode* node, CDC* dc, i16 x, i16 y) override;
    i16 GetNodeWidth(TTreeNode* node) override;

    // The text a node is drawn and measured with.
    static std::string Label(const TTreeNode* node);
};
