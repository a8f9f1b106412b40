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

#include "render/font.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "weapons/weapontype.h"

// The natives that the shutdown list removes: registered with no effect.
static ScriptValue* Pending_NoResult(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetEmptyValue(result);
}

uint16_t TextScroller_Type = QTASK_TYPE_UNDEFINED;
uint16_t StatusDisplay_Event = QTASK_EVENT_UNDEFINED;
uint16_t StatusScreen_Type = QTASK_TYPE_UNDEFINED;
uint16_t ColumnView_Type = QTASK_TYPE_UNDEFINED;
uint16_t ColumnViewColumn_Type = QTASK_TYPE_UNDEFINED;



void TextScroller_Register() {
    TextScroller_Type = TaskType_Create(0, sizeof(QTask), "TextScroller", QTask_GetTypeID());
}

// The status screen task: its header, the record StatusDisplay carries and
// the HUD viewport it draws in.
struct StatusScreenTask {
    QTask header;
    StatusScreen record;
    Viewport viewport;
    Sprite spriteRecords[STATUSSPRITE_COUNT];
    Sprite* font;
};
static int32_t menus_statusDisplays;
static QTask* menus_currentStatusScreen;

// The HUD's pictures by record index, under "STATUSSCREEN:".
static const char* const menus_statusSpriteNames[STATUSSPRITE_COUNT] = {
    "STATUSSCREEN:powerbarbackground.spr", "STATUSSCREEN:powerbar.spr",       "STATUSSCREEN:visibilitymeter.spr",
    "STATUSSCREEN:visibilitybar.spr",      "STATUSSCREEN:visibilityalert.spr", "STATUSSCREEN:stance_standing.spr",
    "STATUSSCREEN:stance_running.spr",     "STATUSSCREEN:stance_crouching.spr", "STATUSSCREEN:stance_lying.spr",
    "STATUSSCREEN:stance_flying.spr",      "STATUSSCREEN:action_throwaway.spr",
};
// The HUD font and the text objects' first texts (name, counts, the meter's two labels).
static constexpr const char* MENUS_STATUS_FONT = "LOCAL:common/fonts/font3.fnt";
static const char* const menus_statusTexts[STATUSTEXT_COUNT] = {"Test", "Test", "50m", "0m"};
static constexpr int32_t MENUS_STATUS_QUEUES = 6;

/*
StatusScreen_CreateHandler: the HUD viewport over the display, the HUD
pictures whose files are there (a game folder without them shows the HUD
without pictures), the text objects on the HUD font in the HUD blue, and
the weapons' HUD pictures.
*/
static void StatusScreen_CreateHandler(QTask* task, void*) {
    StatusScreenTask* screen = reinterpret_cast<StatusScreenTask*>(task);
    std::memset(&screen->record, 0, sizeof(screen->record));
    std::memset(&screen->viewport, 0, sizeof(screen->viewport));
    std::memset(screen->spriteRecords, 0, sizeof(screen->spriteRecords));
    screen->font = nullptr;
    screen->record.self = task;
    menus_currentStatusScreen = task;
    DisplayMode* mode = Display_GetMode();
    Viewport_Setup(&screen->viewport, MENUS_STATUS_QUEUES);
    ViewportRect rect{0.0f, 0.0f, float(mode != nullptr ? mode->width : 640), float(mode != nullptr ? mode->height : 480)};
    Viewport_SetRect(&screen->viewport, &rect);
    for (int32_t i = 0; i < STATUSSPRITE_COUNT; i++) {
        if (File_Exists(menus_statusSpriteNames[i]) &&
            Sprite_Load(&screen->spriteRecords[i], menus_statusSpriteNames[i]) != nullptr) {
            screen->record.sprites[i] = &screen->spriteRecords[i];
        }
    }
    if (File_Exists(MENUS_STATUS_FONT)) {
        screen->font = Font_Get(MENUS_STATUS_FONT);
    }
    if (screen->font != nullptr) {
        for (int32_t i = 0; i < STATUSTEXT_COUNT; i++) {
            TextObj* text = TextObj_Create(screen->font, 0.0f, 0.0f, menus_statusTexts[i]);
            TextObj_SetRGB(text, 51.2f, 76.8f, 128.0f);
            screen->record.texts[i] = text;
        }
    }
    WeaponType_LoadAllSprites();
}

static void StatusScreen_DeleteHandler(QTask* task, void*) {
    StatusScreenTask* screen = reinterpret_cast<StatusScreenTask*>(task);
    WeaponType_UnloadAllSprites();
    for (int32_t i = 0; i < STATUSTEXT_COUNT; i++) {
        if (screen->record.texts[i] != nullptr) TextObj_Free(screen->record.texts[i]);
        screen->record.texts[i] = nullptr;
    }
    if (screen->font != nullptr) Font_ReleaseByName(MENUS_STATUS_FONT);
    screen->font = nullptr;
    for (int32_t i = 0; i < STATUSSPRITE_COUNT; i++) {
        if (screen->record.sprites[i] != nullptr) Sprite_Free(screen->record.sprites[i]);
        screen->record.sprites[i] = nullptr;
    }
    Viewport_Free(&screen->viewport);
    if (menus_currentStatusScreen == task) menus_currentStatusScreen = nullptr;
}

// Each drawn frame (after the game screen's 3D view): the HUD of the local player in the HUD viewport.
static void StatusScreen_DrawHandler(QTask* task, void*) {
    StatusScreenTask* screen = reinterpret_cast<StatusScreenTask*>(task);
    Viewport_Submit(&screen->viewport, 1);
    StatusScreen_SendStatusDisplay(&screen->record);
}

void StatusScreen_Register() {
    StatusDisplay_Event = TaskEvent_Create(QTask_GetTypeID(), "StatusDisplay");
    StatusScreen_Type = TaskType_Create(0, sizeof(StatusScreenTask), "StatusScreen", QTask_GetTypeID());
    TaskType_SetHandler(StatusScreen_Type, QTASK_EVENT_CREATE, StatusScreen_CreateHandler);
    TaskType_SetHandlerNoArg(StatusScreen_Type, QTASK_EVENT_DELETE, StatusScreen_DeleteHandler);
    if (Screen_GetDrawEvent() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(StatusScreen_Type, Screen_GetDrawEvent(), StatusScreen_DrawHandler);
    }
    File_RegisterAlias("STATUSSCREEN:", "LOCAL:screens/game/status/");
    Script_RegisterFunction("netstats", Pending_NoResult, 0);
}

QTask* StatusScreen_New(QTask* gameScreen) {
    if (StatusScreen_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    return Task_Create(StatusScreen_Type, gameScreen, nullptr);
}

QTask* StatusScreen_GetCurrent() { return menus_currentStatusScreen; }

StatusScreen* StatusScreen_GetRecord(QTask* task) {
    if (task == nullptr || StatusScreen_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, StatusScreen_Type)) {
        return nullptr;
    }
    return &reinterpret_cast<StatusScreenTask*>(task)->record;
}

/*
StatusScreen_SendStatusDisplay: the frame's viewport size into the record,
then StatusDisplay with the record to the local player, who draws its part
of the HUD and passes the event on to its weapon handler (a zoomed sight's
overlay and the held weapon's HUD).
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
    if (player == nullptr) return;
    menus_statusDisplays++;
    Task_SendEvent(&player->human.bone.model.base.obj.task, StatusDisplay_Event, screen);
}

int32_t StatusScreen_GetDisplayCount() { return menus_statusDisplays; }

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




void StatusScreen_AddLoggedMessage(const char*, int32_t) {}
