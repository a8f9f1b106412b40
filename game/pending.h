// Services of game session and missions that the engine core calls before the game subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/list.h"
#include "core/mathlib.h"
#include "game/game.h"

struct QTask;

// --- Registration -----------------------------------------------------------------

struct LoadingScreen;
struct QTaskRef_;
// Multiplayer mode: a port or either server switch.
int Game_IsMultiplayer();
int Game_GetMissionID();
void Game_SetMissionID(int id);
// The current mission number: the mission id.
int Game_GetMissionNumber();
struct PtrArray;
struct IndexedPool;



// The game mode word of the current game: 0 single player, 1 network game
// (other values are invalid for the weapon code), and the game's step
// counter, counted up once a simulation step.
int32_t Game_GetMode();
void Game_SetMode(int32_t mode);
int32_t Game_GetStepCount();
void Game_SetStepCount(int32_t step);
void Game_AdvanceStep();

// While set, the model-detail bias of skinned models is suspended.
extern int32_t Game_ModelDetailSuspended;



// The game's HumanCamera (the Game's reference to it); NULL while no game
// screen made one. The respawn of the player points it at the player.
QTask* Game_GetHumanCamera();
void Game_SetHumanCamera(QTask* camera);

// --- The game session's neighbours -------------------------------------------------------
// Services the level load, run and restart call that later work builds:
// the status messages and the loading screen's progress. Neutral until then.
// The node the status task keeps, released after a load.
void Game_ReleaseStatusNode();
