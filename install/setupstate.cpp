/*
 * Holds the one pointer through which the installer's parts reach the running installation;
 * destroying that object sets it back to null.
 */
#include "install/setupstate.h"

#include "srclib/gfx/graphics.h"

u32 g_dwClusterBytes = 0;
u32 g_dwCopyTime = 0;
u32 g_dwCopyStart = 0;

namespace {

CSetupState* g_pState = nullptr;

}  // namespace

CSetupState::CSetupState() = default;

CSetupState::~CSetupState()
{
    if (g_pState == this)
        g_pState = nullptr;
}

CSetupState* SetupState() { return g_pState; }
void SetSetupState(CSetupState* pState) { g_pState = pState; }
