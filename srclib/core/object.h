// This folder, srclib/core/, holds memory and pools, and what every module
// stands on: the basic types, class records and error values, primitives,
// diagnostics, the program entry, random numbers, fixed point and timing
// statistics. The library's other areas, each a folder of srclib/: data/
// (tables and containers), files/ (files and mounts), gfx/ (drawing and
// images), win/ (windows and desktop), ui/ (controls and dialogs).
//
// Class records, the root class CObject and the library's error values.
//
// A class is identified by its record: the address of a text that holds the
// class's name. Errors are named constants whose value is the address of a
// text spelling the constant's name; both are compared by identity only.
//
// The installer and the uninstaller are built on the earlier library variant,
// where a class is identified by a 32-bit number and an error is a 32-bit
// number, module in the high half and error in the low half (variant.h).
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

#include "srclib/core/types.h"
#include "srclib/core/variant.h"

// The text an error prints as: in the game's library the error's own text;
// in the setup's the name of a generic error, else the text the error
// registry (zpvmerr) holds for the number, else "Unknown error".
const char* ErrText(ERR e);

// Generic block. ERR_UNKNOWN and ERR_NOTIMPLEMENTED carry their quotes.
DECLARE_ERR(ERR_UNKNOWN, "\"Unknown error\"", 0xFFFE)
DECLARE_ERR(ERR_NOTIMPLEMENTED, "\"Not implemented yet\"", 0xFFFF)
DECLARE_ERR(ALLOCFAIL, "ALLOCFAIL", 0xFF01)
DECLARE_ERR(LOCKFAIL, "LOCKFAIL", 0xFF02)
DECLARE_ERR(REALLOCFAIL, "REALLOCFAIL", 0xFF03)
DECLARE_ERR(NOTLOCKED, "NOTLOCKED", 0xFF04)
DECLARE_ERR(INDEXOUTOFRANGE, "INDEXOUTOFRANGE", 0xFF21)
DECLARE_ERR(BUFFERTOOSMALL, "BUFFERTOOSMALL", 0xFF22)
DECLARE_ERR(BADPARAMS, "BADPARAMS", 0xFF23)
DECLARE_ERR(OUTOFRANGE, "OUTOFRANGE", 0xFF24)
DECLARE_ERR(NOTFOUND, "NOTFOUND", 0xFF25)
DECLARE_ERR(INVALIDFORMAT, "INVALIDFORMAT", 0xFF26)
DECLARE_ERR(WHATAMESS, "WHATAMESS", 0xFF27)

// The root of the class tree: no data, two virtual operations. Most library
// classes derive from it virtually so that an object built from several of
// them holds one CObject part.
class CObject {
    DECLARE_ROOT_CLASS(CObject)

protected:
    // Deleted through the class that declares the virtual destructor, never
    // through CObject.
    ~CObject() = default;
};

// Class records. In the class body: DECLARE_CLASS(CName, setupNumber), or
// DECLARE_CLASS_AS(CName, setupName, setupNumber) for a class that the
// installer's library knows by another name, or DECLARE_GAME_CLASS(CName)
// for one that has a record of its own in the game's library only (variant.h
// spells them for each variant). In one source file, or inline after the
// class: IMPLEMENT_CLASS(CName, Bases...) lists the direct bases that are
// CObject classes, in declaration order.

// Library classes that are not CObjects derive from this to have their
// objects counted as object memory by the setup's tracking heap ("Pointer
// allocated with new" in its report); the game's library counts nothing
// and never makes one.
struct TCountedNew {
    static void* operator new(std::size_t size) noexcept;
    static void* operator new[](std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete[](void* p) noexcept;
    static void* operator new(std::size_t, void* p) noexcept { return p; }
    static void operator delete(void*, void*) noexcept {}
};

// A base that is CObject in the game's library and Setup (nothing by
// default) in the setup's, for classes that have no record there.
struct TNoRecord {};
template <class Setup = TNoRecord>
using CGameObject = std::conditional_t<variant::kSetup, Setup, CObject>;

namespace classrec {
template <class Self, class... Bases>
inline void* KindOf(Self* self, TClassId id)
{
    if (id == Self::s_ClassId)
        return static_cast<void*>(self);
    void* found = nullptr;
    // Ask each direct base in declaration order; the first answer wins. The
    // cast keeps the pack visible to compilers that miss it in a qualified
    // member name (clang 14).
    ((found = found ? found : static_cast<Bases*>(self)->Bases::IsKindOf(id)), ...);
    return found;
}
}  // namespace classrec

#define IMPLEMENT_CLASS(Cls, ...) \
    void* Cls::IsKindOf(TClassId id) { return classrec::KindOf<Cls, __VA_ARGS__>(this, id); }
#define IMPLEMENT_CLASS_INLINE(Cls, ...) \
    inline void* Cls::IsKindOf(TClassId id) { return classrec::KindOf<Cls, __VA_ARGS__>(this, id); }

// The checked down-cast: the object seen as T, or null.
template <class T>
inline T* KindCast(CObject* obj)
{
    return obj ? static_cast<T*>(obj->IsKindOf(T::s_ClassId)) : nullptr;
}
