// Neutral stand-ins for the services of game session and missions, until the game subsystem is built.
#include "game/pending.h"
#include "game/conditionalcontainer.h"
#include "humans/humanplayer.h"
#include "humans/playeraction.h"
#include "weapons/weaponnet.h"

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

uint16_t StatusMessageScreen_Type = QTASK_TYPE_UNDEFINED;
uint16_t StatusMessage_Type = QTASK_TYPE_UNDEFINED;
uint16_t RadioCom_Type = QTASK_TYPE_UNDEFINED;
uint16_t Network_Mission_Type = QTASK_TYPE_UNDEFINED;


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
void StatusMessage_LoadTexts() {}
void StatusMessage_UnloadTexts() {}



void StatusMessageScreen_Register() {
    StatusMessageScreen_Type = TaskType_Create(0, sizeof(QTask), "StatusMessageScreen", QTask_GetTypeID());
}

QTask* StatusMessageScreen_New(QTask* statusScreen) {
    if (StatusMessageScreen_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    return Task_Create(StatusMessageScreen_Type, statusScreen, nullptr);
}

void StatusMessage_Register() {
    StatusMessage_Type = TaskType_Create(0, sizeof(QTask), "StatusMessage", QTask_GetTypeID());
}


void RadioCom_Register() {
    RadioCom_Type = TaskType_Create(0, sizeof(QTask), "RadioCom", QTask_GetTypeID());
}

void Network_Mission_Register() {
    Network_Mission_Type = TaskType_Create(0, sizeof(QTask), "Network_Mission", QTask_GetTypeID());
}

void Network_Mission_Unregister() {
    TaskType_DeleteAndClear(&Network_Mission_Type);
}

void StatusMessage_Unregister() {
    TaskType_DeleteAndClear(&StatusMessage_Type);
}

// --- Start-up and shutdown steps --------------------------------------------------
// The steps of the start-up and shutdown lists that act on this module's stored
// identifiers one at a time rather than through its register or unregister
// function. A deleted type or event reads "not created" afterwards.


void RadioCom_DeleteType() { TaskType_DeleteAndClear(&RadioCom_Type); }
void StatusMessageScreen_DeleteType() { TaskType_DeleteAndClear(&StatusMessageScreen_Type); }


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
void StatusMessage_RemoveAll() {}
/*
StatusMessage_New: until the status display shows messages, the message it
was asked for goes to the debug console's log as one line (text, sprite,
sound and whether the text is language keys), so that pickups and saves are
seen; no message task is made.
*/
QTask* StatusMessage_New(QTask*, const char* text, const char* sprite, const char* sound, int keys) {
    DebugConsole_Printf("StatusMessage %.255s sprite %.255s sound %.255s keys %d\n",
                        text != nullptr && text[0] != '\0' ? text : "-",
                        sprite != nullptr && sprite[0] != '\0' ? sprite : "-",
                        sound != nullptr && sound[0] != '\0' ? sound : "-", keys != 0 ? 1 : 0);
    return nullptr;
}
void Game_ReleaseStatusNode() {}
