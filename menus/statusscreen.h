// The status screen: the heads-up display of a running level. It owns the
// HUD archive, sprites, fonts and prepared text objects that the viewed
// human's StatusDisplay handlers (the player, weapons, fire types, sights,
// items) draw with, the action menu and status-message children, and in
// multiplayer the chat and status scrollers and the multiplayer texts. One
// exists from the game screen's creation to the end of the level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "menus/scoreboard.h"

struct QTask;
struct Sprite;
struct TextObj;

extern uint16_t StatusDisplay_Event;
extern uint16_t StatusScreen_Type;

// --- Sprites ----------------------------------------------------------------------------
// The record's sprites by index: the meters and stances, the cross, the four
// info sprites and the 21 action sprites (action sprite i at
// STATUSSPRITE_ACTION_FIRST + i). NULL where the archive has no such sprite.
enum StatusScreenSprite : int32_t {
    STATUSSPRITE_POWERBAR_BACKGROUND = 0,
    STATUSSPRITE_POWERBAR = 1,
    STATUSSPRITE_VISIBILITY_METER = 2,
    STATUSSPRITE_VISIBILITY_BAR = 3,
    STATUSSPRITE_VISIBILITY_ALERT = 4,
    STATUSSPRITE_STANCE_STANDING = 5,
    STATUSSPRITE_STANCE_RUNNING = 6,
    STATUSSPRITE_STANCE_CROUCHING = 7,
    STATUSSPRITE_STANCE_LYING = 8,
    STATUSSPRITE_STANCE_FLYING = 9,
    STATUSSPRITE_CROSS = 10,
    STATUSSPRITE_INFO_FIRST = 11,  // iska, note, ammo, weapon
    STATUSSPRITE_ACTION_FIRST = 15,
    STATUSSPRITE_ACTION_THROWAWAY = STATUSSPRITE_ACTION_FIRST + 10,
    STATUSSPRITE_COUNT = 36,
};
constexpr int32_t STATUSSCREEN_INFO_SPRITES = 4;
constexpr int32_t STATUSSCREEN_ACTION_SPRITES = 21;

// The action icons by index (the action menu's table).
enum StatusScreenAction : int32_t {
    STATUSACTION_SEARCHCABINET = 0, STATUSACTION_COMPUTER = 1, STATUSACTION_PICKLOCK = 2, STATUSACTION_GUN = 3,
    STATUSACTION_PRESSBUTTON = 4, STATUSACTION_DOOR = 5, STATUSACTION_FENCE = 6, STATUSACTION_LADDER = 7,
    STATUSACTION_WIRE = 8, STATUSACTION_C4 = 9, STATUSACTION_THROWAWAY = 10, STATUSACTION_SABOTAGE = 11,
    STATUSACTION_SENDDATA = 12, STATUSACTION_TURNWHEEL = 13, STATUSACTION_RELOAD = 14, STATUSACTION_CODEPAD = 15,
    STATUSACTION_GPS = 16, STATUSACTION_LASERCUTTER = 17, STATUSACTION_AUDIOPLAYBACK = 18, STATUSACTION_SILENT = 19,
    STATUSACTION_DRAG = 20,
};

// --- Text objects --------------------------------------------------------------------------
// The first six exist whenever their font does; the rest only in multiplayer.
enum StatusScreenText : int32_t {
    STATUSTEXT_NAME = 0,            // the weapon name
    STATUSTEXT_SMALL = 1,           // the ammunition
    STATUSTEXT_METER_LABEL_1 = 2,   // the range label far ("50m")
    STATUSTEXT_METER_LABEL_2 = 3,   // the range label near ("0m")
    STATUSTEXT_CENTRE = 4,          // the time-limit line and the multiplayer mission line
    STATUSTEXT_COUNTER = 5,         // the fire types' counts
    STATUSTEXT_MP_FIRST = 6,
    STATUSTEXT_MP_MAPSTATE = 6,
    STATUSTEXT_MP_CHATINPUT = 7,
    STATUSTEXT_MP_MONEY = 8,
    STATUSTEXT_MP_SPAWN = 9,
    STATUSTEXT_MP_SHOP = 10,
    STATUSTEXT_MP_MESSAGE1 = 11,    // and 12, 13
    STATUSTEXT_MP_NAMELABEL = 14,
    STATUSTEXT_MP_OBJECTIVE = 15,
    STATUSTEXT_MP_RANGE = 16,
    STATUSTEXT_MP_BRIEFING = 17,    // 9 lines
    STATUSTEXT_MP_OBJECTIVE_LEFT = 26,   // 7 lines
    STATUSTEXT_MP_OBJECTIVE_RIGHT = 33,  // 7 lines
    STATUSTEXT_COUNT = 40,
};

// HUD colours (0..128).
constexpr float STATUSSCREEN_LIGHTBLUE[3] = {51.2f, 76.8f, 128.0f};
// The radar range in world units: 50 m to 500 m in steps of 112.5 m.
constexpr float STATUSSCREEN_RADAR_MIN = 204800.0f;
constexpr float STATUSSCREEN_RADAR_MAX = 2048000.0f;
constexpr float STATUSSCREEN_RADAR_STEP = 460800.0f;
// The longest HUD line the screen formats.
constexpr int STATUSSCREEN_LINE_MAX = 255;

// The record StatusDisplay carries (its data is this record).
struct StatusScreen {
    QTask* self;                  // the task this record belongs to
    int32_t viewWidth;            // the frame's viewport size in pixels
    int32_t viewHeight;
    Sprite* sprites[STATUSSPRITE_COUNT];
    TextObj* texts[STATUSTEXT_COUNT];
    Sprite* fontmp;               // the multiplayer font (NULL when missing)
    float lineHeight;             // its line height
    int32_t holdOff;              // announcement hold-off, steps
    float radarRange;             // world units
    QTask* messageScreen;         // the status-message child
    float blink;                  // 0..2
    QTask* chatScroller;          // multiplayer only
    QTask* statusScroller;        // multiplayer only
    int32_t scoreboardShown;      // the scoreboard was shown in the last frame
    int32_t multiplayer;          // made in a multiplayer game
    StatusScoreboard scoreboard;  // multiplayer: the scoreboard's texts and list, the radar's markers
};

void StatusScreen_Register();
void StatusScreen_Unregister();
// The shutdown list's steps.
void StatusScreen_DeleteEventAndType();
void StatusScreen_RemoveAlias();

// A status screen under `parent` (the game screen); NULL before registration.
QTask* StatusScreen_New(QTask* parent);
// The current status screen (NULL when none); both names give it.
QTask* StatusScreen_Get();
QTask* StatusScreen_GetCurrent();
// The record of a status screen task (NULL for another task).
StatusScreen* StatusScreen_GetRecord(QTask* task);
uint16_t StatusScreen_GetDisplayEvent();
// The status scroller of the current status screen (NULL when none).
QTask* StatusScreen_GetStatusScroller();
QTask* StatusScreen_GetChatScroller();
// The full names ("STATUSSCREEN:...") of the info (4) and action (21) sprites.
const char* const* StatusScreen_GetInfoSpriteNames();
const char* const* StatusScreen_GetActionSpriteNames();
// The current status screen's action sprite by action index (NULL when none).
Sprite* StatusScreen_GetActionSprite(int32_t action);
void StatusScreen_ResetBlink(QTask* statusScreen);
// The factor of the display height at which the chat scroller stands.
float StatusScreen_GetChatFactor(int32_t height);

// One frame's StatusDisplay to the viewed human, with the frame's viewport
// size in the record. How many were sent (tests and the tool read it).
void StatusScreen_SendStatusDisplay(StatusScreen* screen);
int32_t StatusScreen_GetDisplayCount();

// --- HUD lines (safe with no status screen: they then only log) --------------------------
void StatusScreen_AddChatLine(const char* text, int32_t colourCode);
void StatusScreen_AddStatusMessage(const char* text, int32_t colourCode);
void StatusScreen_AddLoggedMessage(const char* text, int32_t colourCode);
void StatusScreen_SetChatInput(const char* text);
void StatusScreen_SetChatInputColour(float red, float green, float blue);
void StatusScreen_PlaceLabel(const char* text, QTask* statusScreen, float fx, float fy, float alpha, float red,
                             float green, float blue);
float StatusScreen_GetFadeFactor(float a, float b);
// The single-player centre line while the level's interface timer is on:
// "Until map change: M minute(s), S second(s)" from the level's ticks left (30 a second).
void StatusScreen_FormatTimeLimit(int32_t ticksLeft, char* line, size_t size);
