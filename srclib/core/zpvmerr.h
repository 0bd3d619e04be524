// The installer's error registry. In the setup's library an error is a 32-bit
// number: the module in the high half, the module's own code in the low half,
// 0 for success. Low halves from 0xFF01 up mean the same in every module and
// have fixed texts; modules register their name and the texts of their own
// numbers here, for trace output only (what users see comes from the setup's
// message table).
//
// In the game's library an error is its own text: there the registry keeps
// nothing and knows no text, so modules register alike in both variants.
//
// Texts and names are kept by pointer: callers pass texts that live for the
// whole run. Nothing is ever removed.
#pragma once

#include "srclib/core/object.h"

inline constexpr u16 MODULE_COUNT = 20;   // modules the registry holds
inline constexpr u16 ERROR_COUNT = 100;   // registered texts it holds

// The low half of a number and its module.
inline constexpr u16 ErrCode(u32 dwErr) { return static_cast<u16>(dwErr & 0xFFFF); }
inline constexpr u16 ErrModule(u32 dwErr) { return static_cast<u16>(dwErr >> 16); }

// Appends a module / a text. A null text, a module or number registered
// already and a full table are the caller's mistakes: reported by assertion
// and refused (BADPARAMS, OUTOFRANGE), so the tables never overrun.
ERR ErrRegisterModule(u16 wModule, const char* pName);
ERR ErrRegisterText(ERR dwErr, const char* pText);

// The generic text of a generic low half, else the text registered for
// exactly that number, else null.
const char* ErrGetText(u32 dwErr);
// The name registered for the number's module, else null.
const char* ErrGetModule(u32 dwErr);

// Traces "Module(0x%04X): %s, Error(0x%04X): %s\n" ("Unknown" for a missing
// name or text), then "Comment: %s\n" when a comment is given.
void ErrPrint(u32 dwErr, const char* pComment);

// How much of each table is in use.
u16 ErrModuleCount();
u16 ErrTextCount();
