// Neutral stand-ins for the services of menus, HUD and options, until the menus subsystem is built.
#include "menus/pending.h"

#include "game/pending.h"
#include "core/qtask.h"
#include "game/statusmessage.h"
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

#include "render/font.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "weapons/weapontype.h"

// The natives that the shutdown list removes: registered with no effect.
static ScriptValue* Pending_NoResult(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetEmptyValue(result);
}

uint16_t DrawActionItem_Event = QTASK_EVENT_UNDEFINED;
uint16_t ActionMenuScreen_Type = QTASK_TYPE_UNDEFINED;
uint16_t GameScreen_Type = QTASK_TYPE_UNDEFINED;
uint16_t ColumnView_Type = QTASK_TYPE_UNDEFINED;
uint16_t ColumnViewColumn_Type = QTASK_TYPE_UNDEFINED;



void ActionMenuScreen_Register() {
    DrawActionItem_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "DrawActionItem");
    ActionMenuScreen_Type = TaskType_Create(0, sizeof(QTask), "ActionMenuScreen", QTask_GetTypeID());
}

void StatusScreen_RegisterNetstats() { Script_RegisterFunction("netstats", Pending_NoResult, 0); }

// The stand-in game screen hands the frame's drawing on to its viewport.
static void GameScreen_DrawChildren(QTask* task, void* data) {
    Task_SendEventToChildren(task, Screen_GetDrawEvent(), data);
}

// Each step the game screen runs its viewport (and the map computer's menu under it) and the HUD.
static void GameScreen_RunChildren(QTask* task, void*) { Task_RunChildren(task); }

void GameScreen_Register() {
    GameScreen_Type = TaskType_Create(0, sizeof(QTask), "GameScreen", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(GameScreen_Type, QTASK_EVENT_RUN, GameScreen_RunChildren);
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

void StatusScreen_RemoveNetstats() { Script_RemoveSymbol("netstats"); }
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
// Nothing is drawn until the menu is built; the sprite's size is stored as the menu relies on.
void ActionMenu_DrawActionItem(Sprite* sprite, ActionItemDrawRecord* record) {
    if (record == nullptr) return;
    const bool framed = sprite != nullptr && sprite->frames != nullptr && sprite->frameCount > 0;
    record->width = framed ? float(sprite->frames[0].width) : 0.0f;
    record->height = framed ? float(sprite->frames[0].height) : 0.0f;
}
Sprite* ActionMenu_GetActionSprite(int32_t action) {
    (void)action;
    return nullptr;
}

// --- The game screen and the mission score (the game session's calls) --------------------
QTask* GameScreen_New(QTask* parent, CubeWorld* world, FirstPersonView* view) {
    QTask* screen = Task_Create(GameScreen_Type, parent, nullptr);
    ViewportQTask_Create(screen, 0.0f, 0.0f, 1.0f, 1.0f, world, view, 0, 0, 0, 1.0f);
    // The HUD after the 3D view: the local player's status display.
    StatusScreen_New(screen);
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

