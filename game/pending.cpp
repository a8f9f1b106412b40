// Neutral stand-ins for the services of game session and missions, until the game subsystem is built.
#include "game/pending.h"
#include "game/conditionalcontainer.h"
#include "humans/humanplayer.h"
#include "humans/playeraction.h"
#include "weapons/weaponnet.h"
#include "net/spawnarea.h"
#include "core/param.h"
#include "core/objectfile.h"
#include <cstddef>

#include "render/direct3d.h"
#include "render/display.h"
#include "core/qtask.h"
#include "world/objmessages.h"
#include "core/app.h"
#include "core/commandline.h"
#include "core/file.h"
#include "core/ptrarray.h"
#include "core/random.h"
#include "render/mtp.h"
#include "render/renderobjects.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"

#include <cstdio>



static int32_t game_missionID;
static int32_t game_mode;
static int32_t game_stepCount;

int32_t Game_GetMode() { return game_mode; }
void Game_SetMode(int32_t mode) { game_mode = mode; }
int32_t Game_GetStepCount() { return game_stepCount; }
void Game_SetStepCount(int32_t step) { game_stepCount = step; }
void Game_AdvanceStep() { game_stepCount++; }

int Game_IsMultiplayer() { return (App_GetPort() > 0 || App_IsListenServer() || App_IsDedicated()) ? 1 : 0; }
int Game_GetMissionID() { return game_missionID; }
void Game_SetMissionID(int id) { game_missionID = id; }







int32_t Game_ModelDetailSuspended = 0;


static QTaskRef* game_humanCamera;
QTask* Game_GetHumanCamera() { return QTaskRef_GetTask(game_humanCamera); }
void Game_SetHumanCamera(QTask* camera) {
    if (game_humanCamera != nullptr) {
        Task_ReleaseRef(game_humanCamera);
        game_humanCamera = nullptr;
    }
    if (camera != nullptr) {
        game_humanCamera = Task_NewRef(camera);
    }
}

// --- The game session's neighbours -------------------------------------------------------
void Game_ReleaseStatusNode() {}
