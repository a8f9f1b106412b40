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

void StatusScreen_Register() {
    StatusDisplay_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "StatusDisplay");
    StatusScreen_Type = TaskType_Create(0, sizeof(QTask), "StatusScreen", QTask_GetTypeID());
    Script_RegisterFunction("netstats", Pending_NoResult, 0);
}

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
void ActionMenu_SetAction(QTask*, int32_t, WeaponType*) {}
void ActionMenu_Update() {}
void ActionMenu_Clear() { menus_actionMenuClears++; }
int ActionMenu_IsSelected(QTask*, int32_t) { return 0; }
void ActionMenu_Draw() {}
int ActionMenu_GetClearCount() { return menus_actionMenuClears; }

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
