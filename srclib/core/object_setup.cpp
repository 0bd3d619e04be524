// The setup variant's errors are numbers: they print through the error
// registry.
#include "srclib/core/object.h"

#include "srclib/core/debug.h"
#include "srclib/core/zpvmerr.h"

// The generic errors are answered from this switch and never reach the registry, so they print
// even when it holds no text for them. Other numbers are left to ErrGetText.
const char* ErrText(ERR e)
{
    switch (e) {
    case ERR_NOERR: return "NOERR";
    case ERR_UNKNOWN: return "\"Unknown error\"";
    case ERR_NOTIMPLEMENTED: return "\"Not implemented yet\"";
    case ALLOCFAIL: return "ALLOCFAIL";
    case LOCKFAIL: return "LOCKFAIL";
    case REALLOCFAIL: return "REALLOCFAIL";
    case NOTLOCKED: return "NOTLOCKED";
    case INDEXOUTOFRANGE: return "INDEXOUTOFRANGE";
    case BUFFERTOOSMALL: return "BUFFERTOOSMALL";
    case BADPARAMS: return "BADPARAMS";
    case OUTOFRANGE: return "OUTOFRANGE";
    case NOTFOUND: return "NOTFOUND";
    case INVALIDFORMAT: return "INVALIDFORMAT";
    case WHATAMESS: return "WHATAMESS";
    default: {
        // A null from the registry is replaced by the same text ERR_UNKNOWN prints, so a caller
        // never receives null.
        const char* pText = ErrGetText(e);
        return pText ? pText : "\"Unknown error\"";
    }
    }
}

void CObject::Dump() const
{
    TracePrintf("[%s]", GetClassName());
}
