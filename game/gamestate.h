// The game's session-wide words that every subsystem reads: the game mode
// (single player or network game), the simulation step counter, the mission
// id, the multiplayer switch of the command line, the model-detail
// suspension and the Game's reference to its human camera.
#pragma once

#include <cstdint>

struct QTask;

// The game mode word of the current game: 0 single player, 1 network game
// (other values are invalid for the weapon code), and the game's step
// counter, counted up once a simulation step.
int32_t Game_GetMode();
void Game_SetMode(int32_t mode);
int32_t Game_GetStepCount();
void Game_SetStepCount(int32_t step);
void Game_AdvanceStep();

// Multiplayer mode: a port or either server switch.
int Game_IsMultiplayer();
// The id of the mission being played.
int Game_GetMissionID();
void Game_SetMissionID(int id);

// While set, the model-detail bias of skinned models is suspended.
extern int32_t Game_ModelDetailSuspended;

// The game's HumanCamera (the Game's reference to it); NULL while no game
// screen made one. The respawn of the player points it at the player.
QTask* Game_GetHumanCamera();
void Game_SetHumanCamera(QTask* camera);
