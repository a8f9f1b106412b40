// The local player's way into a match: its team, the pending forced team
// change, the multiplayer mode that drives the in-game menus, the per-step
// input of those modes, the spectator view of a dead player, the choice of a
// spawn area with its view and the spawn request, and the settings message
// after a change of team or looks.
//
// Modes: 0 choose a team (screen 995), 1 choose a model (996), 2 spectate
// (984), 3 shop (907), 4 radio menu (908), 5 waiting to spawn, 6 play held
// by the warm-up (setting 6 directly clears the team), 7 play, 8 dead, 9 map
// over, 10 game start (no forced team change).
#pragma once

#include <cstdint>

struct NetworkClient;
struct QTask;
struct SpawnArea;

// The input channels the modes read (bit k of the first mask is channel k,
// of the second channel 32 + k).
constexpr int LOCALMODE_CH_PREV = 10;
constexpr int LOCALMODE_CH_NEXT = 11;
constexpr int LOCALMODE_CH_VIEW = 17;
constexpr int LOCALMODE_CH_SPAWN = 19;
constexpr int LOCALMODE_CH_RADIO1 = 29;
constexpr int LOCALMODE_CH_SHOP = 41;
constexpr int LOCALMODE_CH_TEAM = 47;
constexpr int LOCALMODE_CH_AMMO1 = 51;
constexpr int LOCALMODE_CH_AMMO2 = 52;
constexpr int LOCALMODE_CH_RADIO2 = 53;
// The spectator view's flags in the first mask.
constexpr uint32_t LOCALMODE_FLAG_PREV = 1u << LOCALMODE_CH_PREV;
constexpr uint32_t LOCALMODE_FLAG_NEXT = 1u << LOCALMODE_CH_NEXT;
constexpr uint32_t LOCALMODE_FLAG_VIEW = 1u << LOCALMODE_CH_VIEW;
// Steps in the dead mode before the view turns to spectating.
constexpr int32_t LOCALMODE_DEAD_STEPS = 150;
// A spectated player dead longer than this (network ms) is let go.
constexpr int32_t LOCALMODE_SPECTATE_DEAD_MS = 4000;
// The spawn view turns at most this far either way (radians).
constexpr float LOCALMODE_SPAWN_VIEW_LIMIT = 0.9424779f;
constexpr int32_t LOCALMODE_MODE_MAPOVER = 9;
constexpr int32_t LOCALMODE_MODE_START = 10;
constexpr int32_t LOCALMODE_MODE_RADIO = 4;

// The local multiplayer modes by name.
constexpr int32_t NETMANAGER_MODE_SELECTTEAM = 0;
constexpr int32_t NETMANAGER_MODE_SELECTSKIN = 1;
constexpr int32_t NETMANAGER_MODE_SPECTATE = 2;
constexpr int32_t NETMANAGER_MODE_SHOP = 3;
constexpr int32_t NETMANAGER_MODE_SPAWN = 5;
// The mode in which damage is not taken (a round's hold).
constexpr int32_t NETMANAGER_MODE_HOLD = 6;
constexpr int32_t NETMANAGER_MODE_PLAY = 7;
constexpr int32_t NETMANAGER_MODE_DEAD = 8;
// The mode from which Fire goes back to choosing a team (the player input
// and the waiting state name it by number).
constexpr int32_t NETMANAGER_MODE_RESELECT = 10;

// The local team, script-visible as "NetManager_eTeam" (-1: none).
extern int32_t NetManager_eTeam;

// --- Team -------------------------------------------------------------------------------------
// Stores the team in the local client and picks the spawn area of that team
// under the current objective or the nearest earlier one (a level with none
// for the team cannot be played: fatal error).
void NetManager_SetLocalTeam(int32_t team);
// Applies the pending forced team when autobalance is on and it differs from
// the local team; true when it changed the team.
bool NetManager_ForceChangeTeam();
// The console function the server's rebalancing calls: 0, 1 or -1 becomes
// the pending forced team; 1 when taken.
int NetManager_RequestTeamChange(int32_t team);
int32_t NetManager_GetPendingTeam();
int32_t NetManager_GetLocalTeam();
// After a level load: the local client's team becomes the local team again.
void NetManager_RememberTeam(QTask* client);

// --- Mode ---------------------------------------------------------------------------------------
void NetManager_SetLocalMode(int32_t mode);
int32_t NetManager_GetLocalMode();
// The map's warm-up: while set, play (7) is stored as 6.
void NetManager_SetPlayHold(int flag);
// The mode that the level load starts with (10).
void NetManager_SetMultiplayerInputMode(int mode);
// The model menus' state: body-picture cycle index, face counter, model-select flag.
void NetManager_GetModelMenuState(int32_t* cycle, int32_t* face, int32_t* select);
void NetManager_SetModelMenuState(int32_t cycle, int32_t face, int32_t select);
// The menu screen and action the last mode change asked for (-1: none), and
// the in-game and opened-from-game flags.
void NetManager_GetRequestedMenu(int32_t* screen, int32_t* action);
int NetManager_GetInGameMenuFlag();
int NetManager_GetOpenedFromGameFlag();
// Counts the main updates until the map-over mode (0: none pending).
void NetManager_SetPendingModeCountdown(int32_t updates);

// --- Input ---------------------------------------------------------------------------------------
void NetManager_HandleModeInput(uint32_t pressed1, uint32_t pressed2);

// --- Spectating ----------------------------------------------------------------------------------
void NetManager_UpdateSpectatorView(uint32_t flags);
// The next living player (not the local one) the session's spectate mode
// allows, walking from `current` with wrap-around; `current` when none.
NetworkClient* NetManager_NextSpectateTarget(NetworkClient* current, int backwards);
NetworkClient* NetManager_FindClientOnTeam(int32_t team);
int NetManager_IsFirstPersonSpectating();

// --- Spawning ------------------------------------------------------------------------------------
void NetManager_UpdateSpawnSelection(uint32_t pressed1);
void NetManager_UpdateSpawnView();
// Turns the spawn view by a mouse movement (the view's own step reads the mouse).
void NetManager_TurnSpawnView(float dx, float dy, int invert);
void NetManager_GetSpawnView(float* yaw, float* pitch);
SpawnArea* NetManager_CycleSpawnObjective(SpawnArea* area, int backwards);
// The spawn request is outstanding from RQSW until the player spawns.
int NetManager_IsSpawnRequested();
void NetManager_ClearSpawnRequest();

// --- Settings ------------------------------------------------------------------------------------
void NetManager_SetSettingsChanged();
void NetManager_ApplyLocalSettings();

// --- Start-up ------------------------------------------------------------------------------------
// The script functions and constants of the modes and teams.
void LocalMode_RegisterScript();
void LocalMode_UnregisterScript();
// Back to the state before a game.
void LocalMode_Reset();
