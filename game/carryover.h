// Mission carry-over: the player's weapons and ammunition travel from one
// mission to the next (single player) and across a level rebuild
// (multiplayer), as save files whose root is the human's weapon handler.
#pragma once

#include <cstddef>

// "PLAYER:savegames/missions/co%02d%02d%02d.qsc": profile, difficulty, mission.
void CarryOver_MissionFileName(char* out, size_t size, int profile, int difficulty, int mission);
// "PLAYER:savegames/missions/comp%02d%02d.qsc": mission, the player's network id.
void CarryOver_PlayerFileName(char* out, size_t size, int mission, int networkID);

// At mission completion: the living player's inventory, for the next mission.
void Game_SaveMissionCarryOver(int missionID);
// At the mission's load: into the player, when it takes carry-over.
void Game_LoadMissionCarryOver(int missionID);
// Before a multiplayer map change or restart: each connected player's inventory.
void Game_SavePlayerCarryOver();
// After a multiplayer restart: each connected player's inventory back.
void Game_LoadPlayerCarryOver(int missionID);
