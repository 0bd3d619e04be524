// The two variants of the library, and the one place that tells them apart.
//
// The library is built twice from one set of sources: `srclib` for the game
// and the tool, and `srclib_setup` for the installer and the uninstaller,
// which stand on the library's earlier variant. The setup's build target
// defines VARIANT_SETUP, and the variants part in three ways only:
// - Code the two run apart lives in files of its own: a source named
//   *_setup.cpp is built into the setup's variant only, one named *_game.cpp
//   into the game's only (the top CMakeLists.txt chooses them). The setup's
//   tracking heap, its error registry and its assertion box live there.
// - Types and values that differ are set here, once: how classes and errors
//   are identified, the class records a class body declares, the handle
//   table's types, sizes and limits. Declarations that only one variant uses
//   are declared in both.
// - Where the two truly run different code in the middle of one function,
//   that function keeps one branch on the macro and says why; a module whose
//   answers differ by number keeps them in one small table at its border.
#pragma once

#include "srclib/core/types.h"

struct THandleInfo;

#ifdef VARIANT_SETUP

namespace variant {
inline constexpr bool kSetup = true;
}

// A class is a 32-bit number, an error a 32-bit number: module in the high
// half and error in the low half, 0 for success.
using TClassId = u32;
using ERR = u32;
inline constexpr ERR ERR_NOERR = 0;
#define DECLARE_ERR(name, text, setupNumber) inline constexpr ERR name = (setupNumber);

// Movable handles keep their blocks on the tracked heap, and their records in
// a plain table there.
using THandleData = void*;
using THandleTable = THandleInfo*;

// The root's class record, and the allocation through which the tracking
// heap counts every library object and names it in its leak report.
#define DECLARE_ROOT_CLASS(Cls)                                                                    \
public:                                                                                            \
    static constexpr const char* s_ClassName = #Cls;                                               \
    static constexpr TClassId s_ClassId = 0;                                                       \
    virtual TClassId GetClassId() const { return s_ClassId; }                                      \
    virtual const char* GetClassName() const { return s_ClassName; }                               \
    virtual void* IsKindOf(TClassId id) { return id == s_ClassId ? this : nullptr; }               \
    virtual void Dump() const;                                                                     \
    TClassId GetClass() const { return GetClassId(); }                                             \
                                                                                                   \
    static void* operator new(std::size_t size) noexcept;                                          \
    static void* operator new[](std::size_t size) noexcept;                                        \
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return operator new(size); } \
    static void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return operator new[](size); } \
    static void operator delete(void* p) noexcept;                                                 \
    static void operator delete[](void* p) noexcept;                                               \
    static void* operator new(std::size_t, void* p) noexcept { return p; }                         \
    static void operator delete(void*, void*) noexcept {}                                          \
                                                                                                   \
protected:                                                                                         \
    Cls();                                                                                         \
                                                                                                   \
private:

#define DECLARE_CLASS_AS(Cls, setupName, setupNumber)                                              \
public:                                                                                            \
    static constexpr const char* s_ClassName = setupName;                                          \
    static constexpr TClassId s_ClassId = (setupNumber);                                           \
    TClassId GetClassId() const override { return s_ClassId; }                                     \
    const char* GetClassName() const override { return s_ClassName; }                              \
    void* IsKindOf(TClassId id) override;                                                          \
                                                                                                   \
private:
#define DECLARE_CLASS(Cls, setupNumber) DECLARE_CLASS_AS(Cls, #Cls, setupNumber)

// Classes that have a record of their own in the game's library only: here
// they answer their nearest base's record.
#define DECLARE_GAME_CLASS(Cls)
#define IMPLEMENT_GAME_CLASS(Cls, ...)

#else  // the game's variant

namespace variant {
inline constexpr bool kSetup = false;
}

// A class is identified by its record, the address of a text that holds its
// name; an error is the address of a text spelling its name. Both are
// compared by identity only.
using TClassId = const char*;
using ERR = const char*;
inline constexpr ERR ERR_NOERR = nullptr;
// Each error is an object of its own (an array with external linkage), so no
// two constants share an address even when their texts are equal.
#define DECLARE_ERR(name, text, setupNumber) inline constexpr char name[] = text;

// Movable handles keep their blocks, and their record table, in the global
// handle pool.
using THandleData = u32;
using THandleTable = u32;

#define DECLARE_ROOT_CLASS(Cls)                                                                    \
public:                                                                                            \
    static constexpr char s_ClassName[] = #Cls;                                                    \
    static constexpr TClassId s_ClassId = s_ClassName;                                             \
    virtual TClassId GetClass() const { return s_ClassId; }                                        \
    virtual void* IsKindOf(TClassId id) { return id == s_ClassId ? this : nullptr; }               \
    const char* GetClassName() const { return GetClass(); }                                        \
                                                                                                   \
protected:                                                                                         \
    Cls() = default;                                                                               \
                                                                                                   \
private:

#define DECLARE_CLASS(Cls, setupNumber)                                                            \
public:                                                                                            \
    static constexpr char s_ClassName[] = #Cls;                                                    \
    static constexpr TClassId s_ClassId = s_ClassName;                                             \
    TClassId GetClass() const override { return s_ClassId; }                                       \
    void* IsKindOf(TClassId id) override;                                                          \
                                                                                                   \
private:
// The same record here as DECLARE_CLASS; the setup's library knows the class
// by another name.
#define DECLARE_CLASS_AS(Cls, setupName, setupNumber) DECLARE_CLASS(Cls, setupNumber)

#define DECLARE_GAME_CLASS(Cls) DECLARE_CLASS(Cls, 0)
#define IMPLEMENT_GAME_CLASS(Cls, ...) IMPLEMENT_CLASS(Cls, __VA_ARGS__)

#endif

// The values that differ, the setup's first.
namespace variant {
// Volumes the mount table holds.
inline constexpr u32 kMaxVolumes = kSetup ? 20 : 32;
// The longest ini line kept; longer ones are cut.
inline constexpr u32 kIniLineMax = kSetup ? 511 : 1023;
// Messages a queue holds at most, whatever its owner asks for.
inline constexpr u32 kMaxQueuedMessages = kSetup ? 32767 : 0xFFFFFFFF;
// Folder listings give "." and ".." like any other entry.
inline constexpr bool kListDotNames = kSetup;
// A bitmap font's background glyph value is its glyph bitmap's top-left
// pixel (else 0).
inline constexpr bool kGlyphKeyFromCorner = !kSetup;
}  // namespace variant
