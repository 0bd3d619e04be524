// The players' folder of an installation: the folder the game mounts as
// "/out/", where every player has a folder with a saved game and the list of
// players lies (out\Users.ini in an installation of the sample). Those files
// are the players' own, not the installation's: setup never carries an
// entry under that folder from an earlier uninstall list into its own, and
// the uninstaller leaves them to the parent's answer about the players'
// files, whatever a list names.
#pragma once

#include <string>

#include "install/initext.h"

// Where Tool.ini's [FS] "/out/" leads: a Trans entry, perhaps through other
// entries of the section (/HDD/), with relative places counted from the
// installation folder (the game's own). Windows form with a closing
// backslash. Empty when Tool.ini names none, or names it in a way that does
// not lead to a folder of a drive (a pack, a pool, a step up with "..", a
// rooted place without a mount, a chain of mounts more than 8 deep).
std::string PlayersFolder(CIniText* pToolIni, const std::string& installDir);
// Whether the Windows path lies in the folder or is the folder itself
// (separators '\' and '/' alike, doubled ones as one, ASCII case ignored).
// Never for an empty folder.
bool PathInFolder(const std::string& path, const std::string& folder);
