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
extern uint16_t StatusMessageScreen_Type;
extern uint16_t StatusMessage_Type;
extern uint16_t RadioCom_Type;
extern uint16_t Network_Mission_Type;
void StatusMessageScreen_Register();
// The message screen under the status screen (NULL before registration).
QTask* StatusMessageScreen_New(QTask* statusScreen);
void StatusMessage_Register();
void RadioCom_Register();
void Network_Mission_Register();
void Network_Mission_Unregister();
void StatusMessage_Unregister();

struct LoadingScreen;
struct QTaskRef_;
// Multiplayer mode: a port or either server switch.
int Game_IsMultiplayer();
int Game_GetMissionID();
void Game_SetMissionID(int id);
// The current mission number: the mission id.
int Game_GetMissionNumber();
void StatusMessage_LoadTexts();
void StatusMessage_UnloadTexts();
struct PtrArray;
struct IndexedPool;

// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.
void RadioCom_DeleteType();
void StatusMessageScreen_DeleteType();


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
// Empties the 24 status-message slots.
void StatusMessage_RemoveAll();
// Shows a status message (a text of language keys when keys is set) under
// the parent; the message, or NULL (none is made until status messages exist:
// the stand-in writes the message as one line to the debug console's log).
QTask* StatusMessage_New(QTask* parent, const char* text, const char* sprite, const char* sound, int keys);
// The node the status task keeps, released after a load.
void Game_ReleaseStatusNode();
