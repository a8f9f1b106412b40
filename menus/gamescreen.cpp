// The game screen (see gamescreen.h).
#include "menus/gamescreen.h"

#include "core/file.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "menus/actionmenu.h"
#include "menus/hints.h"
#include "menus/menumanager.h"
#include "menus/statusscreen.h"
#include "objects/levelobjects.h"
#include "render/screen.h"
#include "world/qobj.h"
#include "world/viewportqtask.h"

// Builds the on-screen parts of a level as children of one task and passes run and draw on to
// them. The view and the status screen are held as plain pointers, the menu manager through a task
// reference, because it can go before the screen does. The getters check the task's type first and
// give null for anything else. The camera criterion starts from the current game, goes through its
// screen to the view's camera and tests that position against an area.
uint16_t GameScreen_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr const char* GAMESCREEN_CRITERIA_NAME = "CRITERIA_CAMERA";
uint32_t gamescreen_cameraCriteria;
// Lets Unregister skip the removal when no criterion was registered.
bool gamescreen_criteriaRegistered;

// What GameScreen_New hands the Create handler.
struct GameScreenCreateData {
    CubeWorld* world;
    FirstPersonView* view;
};

// Turns a task into a game screen or null; an undefined type is ruled out before TaskType_IsA is
// asked.
GameScreen* GameScreen_Of(QTask* task) {
    if (task == nullptr || GameScreen_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, GameScreen_Type)) {
        return nullptr;
    }
    return reinterpret_cast<GameScreen*>(task);
}

/*
GameScreen_OnCreate: the main 3D view over the whole screen, the status
screen, the in-game menu (idle until opened) and the fade pass under the
view. A game folder without the in-game menu script plays without the menu.
*/
void GameScreen_OnCreate(QTask* task, void* data) {
    GameScreen* screen = reinterpret_cast<GameScreen*>(task);
    // Cleared before the children are made, so that a part that is not created reads as null.
    screen->statusScreen = nullptr;
    screen->view = nullptr;
    screen->menuManager = nullptr;
    // The record may be null, and the view is then made without world or camera.
    const GameScreenCreateData* create = static_cast<const GameScreenCreateData*>(data);
    screen->view = ViewportQTask_Create(task, 0.0f, 0.0f, 1.0f, 1.0f, create != nullptr ? create->world : nullptr,
                                        create != nullptr ? create->view : nullptr, 0, 0, 0, 1.0f);
    screen->statusScreen = StatusScreen_New(task);
    // The file is looked for first, so only an absent script gives the warning; a script that
    // exists but yields no manager leaves the reference null.
    if (File_Exists(GAMESCREEN_MENU_SCRIPT)) {
        if (MenuManager* manager = MenuManager_Load(task, GAMESCREEN_MENU_SCRIPT, 0, 0, 0)) {
            screen->menuManager = Task_NewRef(&manager->task);
        }
    } else {
        PC_Warning("GameScreen: no in-game menu, '%s' is missing\n", GAMESCREEN_MENU_SCRIPT);
    }
    // The fade tasks are children of the view, so without one there is nothing to hang them on.
    if (screen->view != nullptr) {
        FadeOutStart_New(screen->view);
        FadeOutEnd_New(screen->view);
    }
}

// Run and Draw go to each child in order: the view, the HUD, the menu.
void GameScreen_OnRun(QTask* task, void*) { Task_SendEventToChildren(task, QTASK_EVENT_RUN, nullptr); }
void GameScreen_OnDraw(QTask* task, void* data) { Task_SendEventToChildren(task, Screen_GetDrawEvent(), data); }

void GameScreen_OnDelete(QTask* task, void*) {
    GameScreen* screen = reinterpret_cast<GameScreen*>(task);
    if (screen->menuManager != nullptr) {
        // The manager is deleted while the reference can still find it; with the reference
        // released first, there would be no way left to reach it.
        if (QTask* manager = QTaskRef_GetTask(screen->menuManager)) Task_Delete(manager);
        Task_ReleaseRef(screen->menuManager);
        screen->menuManager = nullptr;
    }
}

}  // namespace

void GameScreen_Register() {
    GameScreen_Type = TaskType_Create(0, sizeof(GameScreen), "GameScreen", QTask_GetTypeID());
    TaskType_SetHandler(GameScreen_Type, QTASK_EVENT_CREATE, GameScreen_OnCreate);
    TaskType_SetHandlerNoArg(GameScreen_Type, QTASK_EVENT_RUN, GameScreen_OnRun);
    TaskType_SetHandlerNoArg(GameScreen_Type, QTASK_EVENT_DELETE, GameScreen_OnDelete);
    // Without a defined draw event there is no number to attach the handler to, and the screen
    // then runs without drawing.
    if (Screen_GetDrawEvent() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(GameScreen_Type, Screen_GetDrawEvent(), GameScreen_OnDraw);
    }
    gamescreen_cameraCriteria = AreaActivate_RegisterCriteria(GAMESCREEN_CRITERIA_NAME, GameScreen_CameraCriteriaTest);
    gamescreen_criteriaRegistered = true;
}

void GameScreen_Unregister() {
    if (gamescreen_criteriaRegistered) AreaActivate_RemoveCriteria(GAMESCREEN_CRITERIA_NAME);
    gamescreen_criteriaRegistered = false;
    gamescreen_cameraCriteria = 0;
    TaskType_DeleteAndClear(&GameScreen_Type);
}

uint16_t GameScreen_GetTypeID() { return GameScreen_Type; }
uint32_t GameScreen_GetCameraCriteria() { return gamescreen_cameraCriteria; }

QTask* GameScreen_New(QTask* parent, CubeWorld* world, FirstPersonView* view) {
    if (GameScreen_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    // The record lives on this stack only while Task_Create runs, so the create handler must take
    // what it needs from it at once.
    GameScreenCreateData data{world, view};
    return Task_Create(GameScreen_Type, parent, &data);
}

QTask* GameScreen_GetView(QTask* gameScreen) {
    GameScreen* screen = GameScreen_Of(gameScreen);
    return screen != nullptr ? screen->view : nullptr;
}

QTask* GameScreen_GetViewport(QTask* gameScreen) { return GameScreen_GetView(gameScreen); }

MenuManager* GameScreen_GetMenuManager(QTask* gameScreen) {
    GameScreen* screen = GameScreen_Of(gameScreen);
    return screen != nullptr ? reinterpret_cast<MenuManager*>(QTaskRef_GetTask(screen->menuManager)) : nullptr;
}

QTask* GameScreen_GetStatusScreen(QTask* gameScreen) {
    GameScreen* screen = GameScreen_Of(gameScreen);
    return screen != nullptr ? screen->statusScreen : nullptr;
}

void GameScreen_SetListener(QTask* gameScreen, QTask* microphone) {
    if (QTask* view = GameScreen_GetView(gameScreen)) {
        reinterpret_cast<ViewportQTask*>(view)->listener = microphone;
    }
}

int GameScreen_CameraCriteriaTest(QTask*, void* data) {
    AreaActivateCount* record = static_cast<AreaActivateCount*>(data);
    GameTask* game = Game_GetCurrentGame();
    if (record == nullptr || game == nullptr) return 0;
    QTask* view = GameScreen_GetView(game->gameScreen);
    const FirstPersonView* camera = view != nullptr ? reinterpret_cast<ViewportQTask*>(view)->camera : nullptr;
    if (camera == nullptr || !AreaActivate_Contains(record, &camera->position)) return 0;
    // Only a hit raises the count; the paths that return 0 leave the record as it was.
    record->count++;
    return 1;
}
