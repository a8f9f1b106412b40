// The map computer: the hand-held computer the player opens in a level. The
// Computer task (under the human that opened it) hides the world behind the
// overlay; the ComputerMenu task (under the game's main viewport) owns the
// pointer, the button state and the current page, and holds one page task
// (map or plans, objectives, log, HQ) at a time. The module also loads the
// computer's resources for the whole level.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "core/random.h"

struct Sprite;
struct MenuItem;
struct MenuActivation;
struct MenuItemTask;

// Pages. The HQ page exists in single player only.
enum : int32_t {
    COMPUTER_PAGE_NONE = 0,
    COMPUTER_PAGE_MAP = 1,
    COMPUTER_PAGE_OBJECTIVES = 2,
    COMPUTER_PAGE_LOG = 3,
    COMPUTER_PAGE_HEADQUARTERS = 4,
};

// Button flags of the menu (one word): the four arrows are keys newly pressed.
constexpr uint32_t COMPUTER_BUTTON_UP = 0x01;
constexpr uint32_t COMPUTER_BUTTON_DOWN = 0x02;
constexpr uint32_t COMPUTER_BUTTON_LEFT = 0x04;
constexpr uint32_t COMPUTER_BUTTON_RIGHT = 0x08;
constexpr uint32_t COMPUTER_BUTTON_ARROWS = 0x0F;
constexpr uint32_t COMPUTER_BUTTON_SELECT = 0x10;  // left button held, or Return newly pressed
constexpr uint32_t COMPUTER_BUTTON_CANCEL = 0x20;  // right button held

// Drawing depths of the computer's layers (smaller is nearer).
constexpr float COMPUTER_DEPTH_OVERLAY = 512.48f;  // overlay, pointer
constexpr float COMPUTER_DEPTH_ITEMS = 522.48f;    // texts, buttons
constexpr float COMPUTER_DEPTH_MARKERS = 532.48f;  // map markers
constexpr float COMPUTER_DEPTH_PANEL = 542.48f;    // the grey panel behind the tabs

// Sprites in three states (normal, active, active while select is held).
constexpr int COMPUTER_BUTTON_STATES = 3;
constexpr int COMPUTER_FONTS = 4;
constexpr int COMPUTER_ARROWS = 4;
constexpr int COMPUTER_HILIGHT_SPRITES = 20;
constexpr int COMPUTER_HILIGHT_MINE = 5;  // "COMPUTER:h_mine.spr"
// The highlight sprites in table order; the names are also the choices of
// the highlights' sprite parameter.
inline constexpr const char* COMPUTER_HILIGHT_NAMES[COMPUTER_HILIGHT_SPRITES] = {
    "COMPUTER:h_player.spr", "COMPUTER:h_guard.spr",     "COMPUTER:h_camera.spr",   "COMPUTER:h_computer.spr",
    "COMPUTER:h_cabinet.spr", "COMPUTER:h_mine.spr",     "COMPUTER:h_0.spr",        "COMPUTER:h_1.spr",
    "COMPUTER:h_2.spr",       "COMPUTER:h_3.spr",        "COMPUTER:h_4.spr",        "COMPUTER:h_5.spr",
    "COMPUTER:h_6.spr",       "COMPUTER:h_7.spr",        "COMPUTER:h_8.spr",        "COMPUTER:h_9.spr",
    "COMPUTER:h_sentrygun.spr", "COMPUTER:h_scamera1.spr", "COMPUTER:h_scamera2.spr", "COMPUTER:h_b.spr",
};

// The open computer: a child of the human that opened it, with that human's eye.
struct Computer {
    QTask task;
    Vec3d eyePosition;
    Matrix33 eyeOrientation;
};

// The menu window of the open computer (under the game's main viewport).
struct ComputerMenu {
    QTask task;
    QTaskRef* items;          // the item holder (a MenuItemTask under the page)
    float cursorX, cursorY;   // screen pixels
    uint8_t dragging;         // the map is being dragged (pointer sprite: the hand)
    uint32_t buttons;         // COMPUTER_BUTTON_* of this step
    uint32_t pressed;         // became set this step
    uint32_t released;        // became clear this step
    int32_t requestedPage;    // 0: none
    int32_t lastItem;         // id of the last active item
};

// The resources of the computer, loaded at level load, freed at level unload.
struct ComputerResources {
    int32_t loaded;
    int32_t broken;  // the overlay is the broken one (mission 17)
    const char* overlayName;
    Sprite* overlay;
    Sprite* fonts[COMPUTER_FONTS];  // font1.fnt .. font4.fnt
    Sprite* battery;
    Sprite* glow;
    Sprite* pointer;
    Sprite* pointerHand;
    Sprite* arrow[COMPUTER_ARROWS][COMPUTER_BUTTON_STATES];  // arrow1 .. arrow4
    Sprite* arrowUp[COMPUTER_BUTTON_STATES];
    Sprite* arrowDown[COMPUTER_BUTTON_STATES];
    Sprite* plus[COMPUTER_BUTTON_STATES];
    Sprite* minus[COMPUTER_BUTTON_STATES];
    Sprite* sphere[COMPUTER_BUTTON_STATES];
    Sprite* objective[2];
    Sprite* hud[2];
    Sprite* compass;
    Sprite* hilight[COMPUTER_HILIGHT_SPRITES];
};

// --- Registration (the start-up and shutdown lists) -------------------------------------
extern uint16_t Computer_Type;
extern uint16_t ComputerMenu_Type;
void Computer_Register();
void Computer_DeleteType();
void ComputerMenu_Register();  // also the alias COMPUTER:
void ComputerMenu_DeleteType();
void Computer_RemoveAlias();

// --- The open computer --------------------------------------------------------------------
// Opens the computer under the human on the start page (see Computer_SetStartPage).
QTask* Computer_New(QTask* human);
QTask* Computer_GetCurrent();
void Computer_Close();
// The page the next opening starts on (1..4; 0: the page of the player's opening mode).
void Computer_SetStartPage(int32_t page);
// The map-on switch (1: the map page is available); the player's input writes it every step.
void Computer_SetMapOn(int32_t value);
int32_t Computer_IsMapOn();
// The human whose computer is open (NULL when none).
QTask* Computer_GetMapOwner();
// The page shown now (0 when closed).
int32_t Computer_GetCurrentPage();
// Single player: no network game (the HQ page and clicks on mines and cameras).
bool Computer_IsSinglePlayer();
// The screen size in pixels the computer lays itself out for.
void Computer_GetScreenSize(float* width, float* height);
// The computer's own random state for drawing (the glow, flicker): drawing
// never takes numbers from the game's generator, so AI and mission
// randomness do not depend on the frame rate.
RandomState* Computer_GetDrawRandom();

// The player's calls: the open computer, its page, a request for another
// page, and closing. Computer_GetPage answers 0 for a task that is no computer.
void Computer_CloseOpen();
QTask* Computer_GetOpen();
int32_t Computer_GetPage(const QTask* computer);
void Computer_SetPage(QTask* computer, int32_t page);
// The map view holds a reference to the human view while the computer is open.
void Game_SetMapViewHumanView(QTask* view);
QTask* Game_GetMapViewHumanView();

// --- The menu -----------------------------------------------------------------------------
// Shows a page: page 1 the plans when any exists, else the map; 2 objectives;
// 3 log; 4 HQ; any other page is fatal.
void ComputerMenu_ShowPage(int32_t page);
// True when the computer is to close instead of showing the page.
bool ComputerMenu_RequestPage(int32_t page);
// Builds the tab column of a page under `parent` and returns the item holder;
// first and last receive the ids of the first and the last tab (0: none).
MenuItemTask* ComputerMenu_Show(QTask* parent, int32_t* first, int32_t* last, int32_t ownPage);
uint32_t ComputerMenu_GetButtons();
uint32_t ComputerMenu_GetButtonsPressed();
uint32_t ComputerMenu_GetButtonsReleased();
void ComputerMenu_ClearButtonEdges();
ComputerMenu* ComputerMenu_GetCurrent();
void ComputerMenu_SetRequestedPage(int32_t page);
ComputerResources* ComputerMenu_GetResources();
// The item holder of the current menu (NULL when none).
MenuItemTask* ComputerMenu_GetItems();
// The pointer (screen pixels) and the smoothed mouse motion of this step.
void ComputerMenu_GetCursor(float* x, float* y);
void ComputerMenu_SetCursor(float x, float y);
void ComputerMenu_GetMouseMotion(float* x, float* y);
void ComputerMenu_SetDragging(int flag);
int ComputerMenu_IsDragging();
// Level load and unload.
void ComputerMenu_LoadResources();
void ComputerMenu_FreeResources();
void Computer_LoadResources();
void Computer_FreeResources();
// The tab items' activate callback.
void ComputerMenu_OnTabItem(MenuItem* item, const MenuActivation* record);
// The pointer clamp for a screen of W x H: x in [0.125 W, W - 0.109375 W], y in
// [0.083333336 H, H - 0.20833333 H].
void ComputerMenu_ClampCursor(float* x, float* y, float width, float height);
