// What the kinds with a picture of their own share: the loader of a kind
// whose construction can fail half-way (a picture that cannot be had), and
// the new picture at the object's rectangle.
#pragma once

#include <new>

#include "game/vobject.h"
#include "srclib/gfx/graphics.h"

// The object made, and deleted again when its construction left an error
// (GetCreateError), which is answered; ALLOCFAIL when it cannot be had.
template <class T>
CVObject* LoadCheckedKind(CGameWorld* pWorld, CContainer* pNode, CContainer* pTemplate, ERR* pErr)
{
    T* object = new (std::nothrow) T(pWorld, pNode, pTemplate);
    const ERR err = object ? object->GetCreateError() : ALLOCFAIL;
    if (err) {
        delete object;
        object = nullptr;
    }
    if (pErr)
        *pErr = err;
    return object;
}

// An 8-bit picture of no palette, right - left + 1 by bottom - top + 1, in
// *ppPicture (null on failure, with the bitmap's error or ALLOCFAIL).
inline ERR NewObjectPicture(const TRect& rc, CBitmap** ppPicture)
{
    *ppPicture = new (std::nothrow) CBitmap;
    if (!*ppPicture)
        return ALLOCFAIL;
    const ERR err = (*ppPicture)->Create(static_cast<i16>(rc.right - rc.left + 1),
                                         static_cast<i16>(rc.bottom - rc.top + 1), PF_8, nullptr);
    if (err) {
        delete *ppPicture;
        *ppPicture = nullptr;
    }
    return err;
}
