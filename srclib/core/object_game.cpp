#include "srclib/core/object.h"

// The game's errors are their own texts.
const char* ErrText(ERR e) { return e ? e : "NOERR"; }
