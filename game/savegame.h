// What a save or a load of a savegame that failed says to the adult beside
// the child, and how a savegame shows that it was cut. The world's own
// operations (CGameWorld::SaveGame, CGameWorld::LoadGame) are in world.h.
#pragma once

#include <string>

#include "srclib/files/file.h"

// A savegame that does not end as a whole one does: refused, not loaded.
DECLARE_ERR(SAVEGAME_CUT, "SAVEGAMECUT", 0)

// The caption of the box about a save of the game that failed.
inline constexpr char SAVEGAME_SAVE_CAPTION[] = "Cannot save the game";

// The box's text: the file as the adult finds it on the disk, why it could
// not be saved, that the game plays on, and what to do before its next save.
std::string SavegameSaveError(const char* pszPath, ERR err);

// The caption of the box about a savegame the sign-in cannot go on from,
// and the first line of every box about a savegame that cannot be loaded:
// the file as the adult finds it and why.
inline constexpr char SAVEGAME_LOAD_CAPTION[] = "Cannot go on with the game";
std::string SavegameLoadError(const char* pszPath, ERR err);

// Whether a savegame's text ends as every written savegame does: not empty,
// its last line with its line end. Any other file was cut while it was
// written (a full disk, a kill), part way through a line.
bool SavegameEndsWhole(CFile* pFile);
