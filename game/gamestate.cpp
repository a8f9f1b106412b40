// The game's session-wide words: mode, step counter, mission id, the
// multiplayer switch, the model-detail suspension and the human camera.
#include "game/gamestate.h"

#include "core/app.h"
#include "core/qtask.h"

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

// The camera is held through a reference, so that a deleted camera reads NULL.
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
