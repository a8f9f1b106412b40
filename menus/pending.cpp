// Neutral stand-ins for the services of menus, HUD and options, until the menus subsystem is built.
#include "menus/pending.h"

#include "game/pending.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "menus/menuwindow.h"
#include "script/script_symbols.h"
#include <cstdio>
#include "core/file.h"
#include "app/flow.h"
#include "render/screen.h"
#include "world/viewportqtask.h"
#include "humans/humanplayer.h"
#include "render/display.h"
#include "render/viewport.h"
#include "weapons/weaponhandler.h"
#include <cstring>

// The natives that the shutdown list removes: registered with no effect.
static ScriptValue* Pending_NoResult(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetEmptyValue(result);
}

uint16_t DrawActionItem_Event = QTASK_EVENT_UNDEFINED;
uint16_t ActionMenuScreen_Type = QTASK_TYPE_UNDEFINED;
uint16_t TextScroller_Type = QTASK_TYPE_UNDEFINED;
uint16_t StatusDisplay_Event = QTASK_EVENT_UNDEFINED;
uint16_t StatusScreen_Type = QTASK_TYPE_UNDEFINED;
uint16_t GameScreen_Type = QTASK_TYPE_UNDEFINED;
uint16_t ColumnView_Type = QTASK_TYPE_UNDEFINED;
uint16_t ColumnViewColumn_Type = QTASK_TYPE_UNDEFINED;



void ActionMenuScreen_Register() {
    DrawActionItem_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "DrawActionItem");
    ActionMenuScreen_Type = TaskType_Create(0, sizeof(QTask), "ActionMenuScreen", QTask_GetTypeID());
}

void TextScroller_Register() {
    TextScroller_Type = TaskType_Create(0, sizeof(QTask), "TextScroller", QTask_GetTypeID());
}

// The status screen task: its header and the record StatusDisplay carries.
struct StatusScreenTask {
    QTask header;
    StatusScreen record;
};
static int32_t menus_statusDisplays;

static void StatusScreen_CreateHandler(QTask* task, void*) {
    StatusScreenTask* screen = reinterpret_cast<StatusScreenTask*>(task);
    std::memset(&screen->record, 0, sizeof(screen->record));
    screen->record.self = task;
}

// Each drawn frame (after the game screen's 3D view): the HUD of the local player.
static void StatusScreen_DrawHandler(QTask* task, void*) {
    StatusScreen_SendStatusDisplay(StatusScreen_GetRecord(task));
}

void StatusScreen_Register() {
    StatusDisplay_Event = TaskEvent_Create(QTask_GetTypeID(), "StatusDisplay");
    StatusScreen_Type = TaskType_Create(0, sizeof(StatusScreenTask), "StatusScreen", QTask_GetTypeID());
    TaskType_SetHandler(StatusScreen_Type, QTASK_EVENT_CREATE, StatusScreen_CreateHandler);
    if (Screen_GetDrawEvent() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(StatusScreen_Type, Screen_GetDrawEvent(), StatusScreen_DrawHandler);
    }
    Script_RegisterFunction("netstats", Pending_NoResult, 0);
}

QTask* StatusScreen_New(QTask* gameScreen) {
    if (StatusScreen_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    return Task_Create(StatusScreen_Type, gameScreen, nullptr);
}

StatusScreen* StatusScreen_GetRecord(QTask* task) {
    if (task == nullptr || StatusScreen_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, StatusScreen_Type)) {
        return nullptr;
    }
    return &reinterpret_cast<StatusScreenTask*>(task)->record;
}

/*
StatusScreen_SendStatusDisplay: the frame's viewport size into the record,
then StatusDisplay with the record to the local player's weapon handler
(which draws a zoomed sight's overlay and the held weapon's HUD).
*/
void StatusScreen_SendStatusDisplay(StatusScreen* screen) {
    if (screen == nullptr || StatusDisplay_Event == QTASK_EVENT_UNDEFINED) return;
    Viewport* viewport = Viewport_GetCurrent();
    if (viewport != nullptr && viewport->clip.window.width > 0.0f) {
        screen->viewWidth = int32_t(viewport->clip.window.width);
        screen->viewHeight = int32_t(viewport->clip.window.height);
    } else {
        DisplayMode* mode = Display_GetMode();
        screen->viewWidth = mode != nullptr ? mode->width : 640;
        screen->viewHeight = mode != nullptr ? mode->height : 480;
    }
    HumanPlayer* player = HumanPlayer_GetLocal();
    if (player == nullptr || player->human.pWeaponHandler == nullptr) return;
    menus_statusDisplays++;
    Task_SendEvent(&player->human.pWeaponHandler->header, StatusDisplay_Event, screen);
}

int32_t StatusScreen_GetDisplayCount() { return menus_statusDisplays; }

// The stand-in game screen hands the frame's drawing on to its viewport.
static void GameScreen_DrawChildren(QTask* task, void* data) {
    Task_SendEventToChildren(task, Screen_GetDrawEvent(), data);
}

void GameScreen_Register() {
    GameScreen_Type = TaskType_Create(0, sizeof(QTask), "GameScreen", QTask_GetTypeID());
    if (Screen_GetDrawEvent() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(GameScreen_Type, Screen_GetDrawEvent(), GameScreen_DrawChildren);
    }
}

void ColumnView_Register() {
    ColumnView_Type = TaskType_Create(0, sizeof(QTask), "ColumnView", QTask_GetTypeID());
}

void ColumnViewColumn_Register() {
    ColumnViewColumn_Type = TaskType_Create(0, sizeof(QTask), "ColumnViewColumn", QTask_GetTypeID());
}

void ColumnViewColumn_Unregister() {
    TaskType_DeleteAndClear(&ColumnViewColumn_Type);
}

void ColumnView_Unregister() {
    TaskType_DeleteAndClear(&ColumnView_Type);
}

void GameScreen_Unregister() {
    TaskType_DeleteAndClear(&GameScreen_Type);
}

// --- Start-up and shutdown steps --------------------------------------------------
// The steps of the start-up and shutdown lists that act on this module's stored
// identifiers one at a time rather than through its register or unregister
// function. A deleted type or event reads "not created" afterwards.

// Delete event StatusDisplay and type StatusScreen.
void StatusScreen_DeleteEventAndType() {
    TaskEvent_DeleteAndClear(&StatusDisplay_Event);
    TaskType_DeleteAndClear(&StatusScreen_Type);
}

void StatusScreen_RemoveNetstats() { Script_RemoveSymbol("netstats"); }
void StatusScreen_RemoveAlias() { File_RemoveAlias("STATUSSCREEN:"); }
void TextScroller_DeleteType() { TaskType_DeleteAndClear(&TextScroller_Type); }
void DrawActionItem_DeleteEvent() { TaskEvent_DeleteAndClear(&DrawActionItem_Event); }
void ActionMenuScreen_DeleteType() { TaskType_DeleteAndClear(&ActionMenuScreen_Type); }




static int menus_actionMenuClears;
// The offers collected since the last update, and the slots they became.
static ActionMenuSlot menus_offers[ACTIONMENU_SLOTS];
static ActionMenuSlot menus_slots[ACTIONMENU_SLOTS];
void ActionMenu_SetAction(QTask* object, int32_t action, WeaponType* secondWeapon) {
    if (object == nullptr) return;
    for (ActionMenuSlot& slot : menus_offers) {
        if (slot.object == object && slot.action == action && slot.secondWeapon == secondWeapon) return;
        if (slot.object == nullptr) {
            slot = {object, action, secondWeapon};
            return;
        }
    }
}
void ActionMenu_Update() {
    for (int i = 0; i < ACTIONMENU_SLOTS; i++) {
        menus_slots[i] = menus_offers[i];
        menus_offers[i] = {nullptr, 0, nullptr};
    }
}
void ActionMenu_Clear() {
    for (int i = 0; i < ACTIONMENU_SLOTS; i++) menus_slots[i] = menus_offers[i] = {nullptr, 0, nullptr};
    menus_actionMenuClears++;
}
int ActionMenu_IsSelected(QTask* object, int32_t action) {
    return object != nullptr && menus_slots[0].object == object && menus_slots[0].action == action ? 1 : 0;
}
int ActionMenu_GetSlot(int32_t slot, ActionMenuSlot* out) {
    if (out == nullptr || slot < 0 || slot >= ACTIONMENU_SLOTS) return 0;
    *out = menus_slots[slot];
    return 1;
}
int32_t ActionMenu_GetSelectedSlot() { return 0; }
void ActionMenu_Draw() {}
int ActionMenu_GetClearCount() { return menus_actionMenuClears; }
static int32_t menus_actionMenuDisplayState;
void ActionMenu_SetDisplayState(int32_t state) { menus_actionMenuDisplayState = state; }
int32_t ActionMenu_GetDisplayState() { return menus_actionMenuDisplayState; }
void ActionMenu_DrawActionItem(Sprite* sprite, ActionItemDrawRecord* record) {
    (void)sprite;
    (void)record;
}
Sprite* ActionMenu_GetActionSprite(int32_t action) {
    (void)action;
    return nullptr;
}

// --- The game screen and the mission score (the game session's calls) --------------------
QTask* GameScreen_New(QTask* parent, CubeWorld* world, FirstPersonView* view) {
    QTask* screen = Task_Create(GameScreen_Type, parent, nullptr);
    ViewportQTask_Create(screen, 0.0f, 0.0f, 1.0f, 1.0f, world, view, 0, 0, 0, 1.0f);
    return screen;
}

QTask* GameScreen_GetViewport(QTask* gameScreen) {
    return gameScreen != nullptr ? Task_GetFirstChild(gameScreen) : nullptr;
}

void GameScreen_SetListener(QTask* gameScreen, QTask* microphone) {
    if (QTask* viewport = GameScreen_GetViewport(gameScreen)) {
        reinterpret_cast<ViewportQTask*>(viewport)->listener = microphone;
    }
}


void StatusScreen_AddLoggedMessage(const char*, int32_t) {}
