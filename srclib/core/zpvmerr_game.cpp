// The game's library needs no registry: its errors are their own texts. The
// modules that register their numbers' texts call in here alike.
#include "srclib/core/zpvmerr.h"

ERR ErrRegisterModule(u16, const char*) { return ERR_NOERR; }
ERR ErrRegisterText(ERR, const char*) { return ERR_NOERR; }
const char* ErrGetText(u32) { return nullptr; }
const char* ErrGetModule(u32) { return nullptr; }
