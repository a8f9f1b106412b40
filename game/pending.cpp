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
uint16_t Computer_Type = QTASK_TYPE_UNDEFINED;
uint16_t ComputerTextItem_Type = QTASK_TYPE_UNDEFINED;
uint16_t ComputerButtonItem_Type = QTASK_TYPE_UNDEFINED;
uint16_t ComputerMenu_Type = QTASK_TYPE_UNDEFINED;
uint16_t ComputerMap_Type = QTASK_TYPE_UNDEFINED;
uint16_t ComputerMapFollowQTask_Event = QTASK_EVENT_UNDEFINED;
uint16_t DefineComputerLimit_Type = QTASK_TYPE_UNDEFINED;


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

void StatusMessage_Register() {
    StatusMessage_Type = TaskType_Create(0, sizeof(QTask), "StatusMessage", QTask_GetTypeID());
}


void RadioCom_Register() {
    RadioCom_Type = TaskType_Create(0, sizeof(QTask), "RadioCom", QTask_GetTypeID());
}

void Network_Mission_Register() {
    Network_Mission_Type = TaskType_Create(0, sizeof(QTask), "Network_Mission", QTask_GetTypeID());
}

// The open map computer (one at a time) and the view the map-view object holds.
static QTaskRef* computer_open = nullptr;
static QTaskRef* computer_mapViewHumanView = nullptr;

static bool Computer_IsComputer(const QTask* task) {
    return task != nullptr && Computer_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, Computer_Type);
}

// Create: the page of the player's opening mode; the new computer is the open one.
static void Computer_CreateHandler(QTask* task, void*) {
    Computer* computer = reinterpret_cast<Computer*>(task);
    const int32_t mode = HumanPlayer_GetComputerOpenMode();
    computer->page = mode >= COMPUTER_PAGE_MAP && mode <= COMPUTER_PAGE_HEADQUARTERS ? mode : COMPUTER_PAGE_MAP;
    if (computer_open != nullptr) Task_ReleaseRef(computer_open);
    computer_open = Task_NewRef(task);
}

// Delete: the open computer is forgotten when it is this one, and the map
// view lets go of the eye it held while the computer was open (also when the
// computer goes with its human).
static void Computer_DeleteHandler(QTask* task, void*) {
    if (computer_open != nullptr && QTaskRef_GetTask(computer_open) == task) {
        Task_ReleaseRef(computer_open);
        computer_open = nullptr;
        Game_SetMapViewHumanView(nullptr);
    }
}

void Computer_Register() {
    Computer_Type = TaskType_Create(0, sizeof(Computer), "Computer", QTask_GetTypeID());
    TaskType_SetHandler(Computer_Type, QTASK_EVENT_CREATE, Computer_CreateHandler);
    TaskType_SetHandler(Computer_Type, QTASK_EVENT_DELETE, Computer_DeleteHandler);
}

void ComputerTextItem_Register() {
    ComputerTextItem_Type = TaskType_Create(0, sizeof(QTask), "ComputerTextItem", QTask_GetTypeID());
}

void ComputerButtonItem_Register() {
    ComputerButtonItem_Type = TaskType_Create(0, sizeof(QTask), "ComputerButtonItem", QTask_GetTypeID());
}

void ComputerMenu_Register() {
    ComputerMenu_Type = TaskType_Create(0, sizeof(QTask), "ComputerMenu", QTask_GetTypeID());
}

void ComputerMap_Register() {
    ComputerMap_Type = TaskType_Create(0, sizeof(QTask), "ComputerMap", QTask_GetTypeID());
    ComputerMapFollowQTask_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "ComputerMapFollowQTask");
}

void DefineComputerLimit_Register() {
    DefineComputerLimit_Type = TaskType_Create(0, sizeof(QTask), "DefineComputerLimit", QTask_GetTypeID());
}

void DefineComputerLimit_Unregister() {
    TaskType_DeleteAndClear(&DefineComputerLimit_Type);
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


void ComputerMap_DeleteType() { TaskType_DeleteAndClear(&ComputerMap_Type); }
void ComputerMapFollowQTask_DeleteEvent() { TaskEvent_DeleteAndClear(&ComputerMapFollowQTask_Event); }
void ComputerMenu_DeleteType() { TaskType_DeleteAndClear(&ComputerMenu_Type); }
void Computer_RemoveAlias() { File_RemoveAlias("COMPUTER:"); }
void ComputerButtonItem_DeleteType() { TaskType_DeleteAndClear(&ComputerButtonItem_Type); }
void ComputerTextItem_DeleteType() { TaskType_DeleteAndClear(&ComputerTextItem_Type); }
// The type goes with the references to the open computer and the map view's human view.
void Computer_DeleteType() {
    Computer_CloseOpen();
    Game_SetMapViewHumanView(nullptr);
    TaskType_DeleteAndClear(&Computer_Type);
}


void RadioCom_DeleteType() { TaskType_DeleteAndClear(&RadioCom_Type); }
void StatusMessageScreen_DeleteType() { TaskType_DeleteAndClear(&StatusMessageScreen_Type); }


int32_t Game_ModelDetailSuspended = 0;
int32_t ComputerMap_DrawingMapView = 0;


void Computer_CloseOpen() {
    if (QTask* open = Computer_GetOpen()) Task_Delete(open);
    if (computer_open != nullptr) {
        Task_ReleaseRef(computer_open);
        computer_open = nullptr;
    }
}
QTask* Computer_GetOpen() { return computer_open != nullptr ? QTaskRef_GetTask(computer_open) : nullptr; }
int32_t Computer_GetPage(const QTask* computer) {
    return Computer_IsComputer(computer) ? reinterpret_cast<const Computer*>(computer)->page : 0;
}
void Computer_SetPage(QTask* computer, int32_t page) {
    if (Computer_IsComputer(computer) && page >= COMPUTER_PAGE_MAP && page <= COMPUTER_PAGE_HEADQUARTERS) {
        reinterpret_cast<Computer*>(computer)->page = page;
    }
}
void Game_SetMapViewHumanView(QTask* view) {
    if (computer_mapViewHumanView != nullptr) {
        Task_ReleaseRef(computer_mapViewHumanView);
        computer_mapViewHumanView = nullptr;
    }
    if (view != nullptr) computer_mapViewHumanView = Task_NewRef(view);
}
QTask* Game_GetMapViewHumanView() {
    return computer_mapViewHumanView != nullptr ? QTaskRef_GetTask(computer_mapViewHumanView) : nullptr;
}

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
void Computer_LoadResources() {}
void Computer_FreeResources() {}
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
/*
Explosive_DeleteAll: every member of the live-explosives list (grenades and
launched grenades file themselves there) is deleted; a member that does not
leave the list when deleted is taken off it.
*/
void Explosive_DeleteAll() {
    QTaskList* live = ObjMsg_GetRegistry(5);
    while (live != nullptr && live->count > 0) {
        QTask* task = live->items[live->count - 1];
        const int32_t before = live->count;
        Task_Delete(task);
        if (live->count == before) {
            QTaskList_RemoveIfPresent(live, task);
        }
    }
}
void Game_ReleaseStatusNode() {}
