#include "install/component.h"

#include "srclib/graphics.h"

TComponentNode::TComponentNode() = default;

TComponentNode::~TComponentNode()
{
    // Siblings are unlinked one by one instead of by a chain of destructors.
    std::unique_ptr<TComponentNode> next = std::move(pNext);
    while (next)
        next = std::move(next->pNext);
}

void FreeComponentTree(std::unique_ptr<TComponentNode> pRoot) { pRoot.reset(); }
