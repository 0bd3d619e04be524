// Class records, the root class CObject and the library's error values.
//
// A class is identified by its record: the address of a text that holds the
// class's name. Errors are named constants whose value is the address of a
// text spelling the constant's name; both are compared by identity only.
//
// The installer and the uninstaller are built on the earlier library variant
// (VARIANT_SETUP): there a class is identified by a 32-bit number and an error
// is a 32-bit number, module in the high half and error in the low half.
#pragma once

#include <new>

#include "srclib/types.h"

#ifndef VARIANT_SETUP

using TClassId = const char*;
using ERR = const char*;
inline constexpr ERR ERR_NOERR = nullptr;

// Each error is an object of its own (an array with external linkage), so no
// two constants share an address even when their texts are equal.
#define DECLARE_ERR(name, text, setupNumber) inline constexpr char name[] = text;

// The text an error prints as.
inline const char* ErrText(ERR e) { return e ? e : "NOERR"; }

#else  // VARIANT_SETUP

using TClassId = u32;
using ERR = u32;
inline constexpr ERR ERR_NOERR = 0;

#define DECLARE_ERR(name, text, setupNumber) inline constexpr ERR name = (setupNumber);

// The name of a generic error, else the text the error registry (zpvmerr)
// holds for the number, else "Unknown error".
const char* ErrText(ERR e);

#endif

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
public:
#ifndef VARIANT_SETUP
    static constexpr char s_ClassName[] = "CObject";
    static constexpr TClassId s_ClassId = s_ClassName;
    virtual TClassId GetClass() const { return s_ClassId; }
    virtual void* IsKindOf(TClassId id) { return id == s_ClassId ? this : nullptr; }
    const char* GetClassName() const { return GetClass(); }
#else
    static constexpr const char* s_ClassName = "CObject";
    static constexpr TClassId s_ClassId = 0;
    virtual TClassId GetClassId() const { return s_ClassId; }
    virtual const char* GetClassName() const { return s_ClassName; }
    virtual void* IsKindOf(TClassId id) { return id == s_ClassId ? this : nullptr; }
    virtual void Dump() const;
    TClassId GetClass() const { return GetClassId(); }
#endif

#ifdef VARIANT_SETUP
    // The setup's tracking allocator counts the library's objects (memalloc):
    // an allocation that would pass the object limit gives a null object.
    static void* operator new(std::size_t size) noexcept;
    static void* operator new[](std::size_t size) noexcept;
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
    static void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return operator new[](size); }
    static void operator delete(void* p) noexcept;
    static void operator delete[](void* p) noexcept;
    static void* operator new(std::size_t, void* p) noexcept { return p; }
    static void operator delete(void*, void*) noexcept {}
#endif

protected:
#ifndef VARIANT_SETUP
    CObject() = default;
#else
    // Tells the tracking allocator which object lives in a counted block, so
    // that its leak report can dump it.
    CObject();
#endif
    // Deleted through the class that declares the virtual destructor, never
    // through CObject.
    ~CObject() = default;
};

// Class records. In the class body: DECLARE_CLASS(CName, setupNumber). In one
// source file, or inline after the class: IMPLEMENT_CLASS(CName, Bases...)
// lists the direct bases that are CObject classes, in declaration order.
#ifndef VARIANT_SETUP
#define DECLARE_CLASS(Cls, setupNumber)                                     \
public:                                                                     \
    static constexpr char s_ClassName[] = #Cls;                             \
    static constexpr TClassId s_ClassId = s_ClassName;                      \
    TClassId GetClass() const override { return s_ClassId; }                \
    void* IsKindOf(TClassId id) override;                                   \
                                                                            \
private:
#else
#define DECLARE_CLASS(Cls, setupNumber)                                     \
public:                                                                     \
    static constexpr const char* s_ClassName = #Cls;                        \
    static constexpr TClassId s_ClassId = (setupNumber);                    \
    TClassId GetClassId() const override { return s_ClassId; }              \
    const char* GetClassName() const override { return s_ClassName; }       \
    void* IsKindOf(TClassId id) override;                                   \
                                                                            \
private:
#endif

// A class that the installer's library knows by another name: the same
// record here, that name and number there.
#ifndef VARIANT_SETUP
#define DECLARE_CLASS_AS(Cls, setupName, setupNumber) DECLARE_CLASS(Cls, setupNumber)
#else
#define DECLARE_CLASS_AS(Cls, setupName, setupNumber)                       \
public:                                                                     \
    static constexpr const char* s_ClassName = setupName;                   \
    static constexpr TClassId s_ClassId = (setupNumber);                    \
    TClassId GetClassId() const override { return s_ClassId; }              \
    const char* GetClassName() const override { return s_ClassName; }       \
    void* IsKindOf(TClassId id) override;                                   \
                                                                            \
private:
#endif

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
