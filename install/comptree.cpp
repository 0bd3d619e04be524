/*
 * Draws and measures tree rows with a size label by swapping the node's text pointer for the
 * length of one base class call. Painting and measuring share the same label, so a row's width
 * fits what is drawn; nodes without a parent go straight to the base class.
 */
#include "install/comptree.h"

#include <string>

#include "install/component.h"

namespace {

// Lends the node its label for one call, then gives its text back.
template <class Fn>
auto WithLabel(TTreeNode* node, Fn fn)
{
    // The local string must outlive fn, as pText points into it until the old pointer is put back.
    std::string label = CComponentTree::Label(node);
    char* text = node->pText;
    node->pText = label.data();
    auto result = fn();
    node->pText = text;
    return result;
}

}  // namespace

CComponentTree::CComponentTree(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId)
    : COptionTreeBox(parent, rect, style, id, targetId)
{
}

std::string CComponentTree::Label(const TTreeNode* node)
{
    // Builds on pText, so a call while WithLabel has its label lent would append the size twice.
    std::string label = node && node->pText ? node->pText : "";
    const auto* component = node ? reinterpret_cast<const TComponentNode*>(node->dwUserData) : nullptr;
    if (node && node->pParent && node->pText && component)
        label += " (" + std::to_string(component->qwSizeKB) + "K)";
    return label;
}

void CComponentTree::DrawNode(TTreeNode* node, CDC* dc, i16 x, i16 y)
{
    if (!node || !node->pParent) {
        COptionTreeBox::DrawNode(node, dc, x, y);
        return;
    }
    // WithLabel stores the answer in a variable, which cannot be void, hence the 0.
    WithLabel(node, [&] {
        COptionTreeBox::DrawNode(node, dc, x, y);
        return 0;
    });
}

i16 CComponentTree::GetNodeWidth(TTreeNode* node)
{
    if (!node || !node->pParent)
        return COptionTreeBox::GetNodeWidth(node);
    return WithLabel(node, [&] { return COptionTreeBox::GetNodeWidth(node); });
}
