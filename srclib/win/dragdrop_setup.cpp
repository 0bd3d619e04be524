// The class records of the installer's drag and drop, whose sources,
// targets and manager are numbered classes.
#include "srclib/win/dragdrop.h"

IMPLEMENT_CLASS(CDDServer, CObject)
IMPLEMENT_CLASS(CDDClient, CObject)
IMPLEMENT_CLASS(CDDManager, CObject)
