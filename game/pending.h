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
extern uint16_t Computer_Type;
extern uint16_t ComputerTextItem_Type;
extern uint16_t ComputerButtonItem_Type;
extern uint16_t ComputerMenu_Type;
extern uint16_t ComputerMap_Type;
extern uint16_t ComputerMapFollowQTask_Event;
extern uint16_t DefineComputerLimit_Type;
void StatusMessageScreen_Register();
void StatusMessage_Register();
void RadioCom_Register();
void Network_Mission_Register();
void Computer_Register();
void ComputerTextItem_Register();
void ComputerButtonItem_Register();
void ComputerMenu_Register();
void ComputerMap_Register();
void DefineComputerLimit_Register();
void DefineComputerLimit_Unregister();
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
void ComputerMap_DeleteType();
void ComputerMapFollowQTask_DeleteEvent();
void ComputerMenu_DeleteType();
void Computer_RemoveAlias();
void ComputerButtonItem_DeleteType();
void ComputerTextItem_DeleteType();
void Computer_DeleteType();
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

// Non-zero while the map computer draws its map view (effects then keep the
// near clipping plane where it is).
extern int32_t ComputerMap_DrawingMapView;
// --- The map computer ------------------------------------------------------------------------
// The map computer screen's task: made under the player's human when the map
// computer opens (no creation data), deleted when it closes or when the
// player leaves the cube world. One is open at a time; its page is shown
// (what the pages draw comes with the map computer itself).
enum : int32_t {
    COMPUTER_PAGE_MAP = 1,
    COMPUTER_PAGE_OBJECTIVES = 2,
    COMPUTER_PAGE_LOG = 3,
    COMPUTER_PAGE_HEADQUARTERS = 4,
};
struct Computer {
    QTask task;
    int32_t page;   // COMPUTER_PAGE_*
};
// Deletes the open map computer, when one is open, and forgets it.
void Computer_CloseOpen();
QTask* Computer_GetOpen();
// A new computer opens on the page of the opening mode the player stored
// (1..4; the map for any other value). The page of a computer (0 for a task
// that is no computer) and a switch to another page (1..4; others are refused).
int32_t Computer_GetPage(const QTask* computer);
void Computer_SetPage(QTask* computer, int32_t page);
// The game's map-view object holds a reference to the human view while the
// map computer is open: a new view replaces (releases) the old one, NULL
// releases it. The view it holds, or NULL.
void Game_SetMapViewHumanView(QTask* view);
QTask* Game_GetMapViewHumanView();

// The game's HumanCamera (the Game's reference to it); NULL while no game
// screen made one. The respawn of the player points it at the player.
QTask* Game_GetHumanCamera();
void Game_SetHumanCamera(QTask* camera);

// --- The game session's neighbours -------------------------------------------------------
// Services the level load, run and restart call that later work builds:
// the map computer's resources, the status messages, the explosive list
// and the loading screen's progress. Neutral until then (no explosive exists).
void Computer_LoadResources();
void Computer_FreeResources();
// Empties the 24 status-message slots.
void StatusMessage_RemoveAll();
// Shows a status message (a text of language keys when keys is set) under
// the parent; the message, or NULL (none is made until status messages exist:
// the stand-in writes the message as one line to the debug console's log).
QTask* StatusMessage_New(QTask* parent, const char* text, const char* sprite, const char* sound, int keys);
// Deletes every live bomb, mine and grenade.
void Explosive_DeleteAll();
// The node the status task keeps, released after a load.
void Game_ReleaseStatusNode();
