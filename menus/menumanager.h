// The menu manager: runs one menu (a script of Task_New calls building a
// MenuManager, its MenuScreen pages and their widgets). It owns the menu's
// resources, the pointer, the active item, the key queue, the stack of
// screens, the fades, an optional popup and the hand-over to the flow.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "render/sprite.h"
#include "render/viewport.h"
#include "sound/soundinst.h"

struct MenuWindow;
struct ResourceNode;
struct TextObj;
struct Sprite;

// Bounds of the fixed lists; an addition at the bound is refused with one warning.
constexpr int MENUMANAGER_MAX_ITEMS = 32;
constexpr int MENUMANAGER_MAX_EDITS = 32;
constexpr int MENUMANAGER_MAX_FONTS = 16;
constexpr int MENUMANAGER_MAX_SPRITES = 64;
constexpr int MENUMANAGER_MAX_PICTURES = 32;
constexpr int MENUMANAGER_MAX_ARCHIVES = 32;
constexpr int MENUMANAGER_MAX_STACK = 16;
constexpr int MENUMANAGER_NAME_SIZE = 64;
constexpr int MENUMANAGER_PATH_SIZE = 256;
// The level task ids the menu scripts give their screens.
constexpr int MENUMANAGER_FIRST_ID = 900;
constexpr int MENUMANAGER_END_ID = 1000;
// Idle steps in a row before the demo plays (two minutes at 30 steps a second).
constexpr int MENUMANAGER_DEMO_STEPS = 3600;
constexpr int MENUMANAGER_FADE_FULL = 16;

// Action codes of the manager's state machine.
enum : int32_t {
    MENUACTION_SHOW = 0,
    MENUACTION_SHOW_NOINIT = 1,
    MENUACTION_SHOW_NOFADE = 2,
    MENUACTION_INTERACTIVE = 3,
    MENUACTION_NOMOUSE = 4,
    MENUACTION_LANGUAGE = 5,
    MENUACTION_FADEIN = 6,
    MENUACTION_FADEOUT = 7,
    MENUACTION_POPUP_FADEIN = 8,
    MENUACTION_POPUP_FADEOUT = 9,
    MENUMANAGER_IDLE = 10,
    MENUMANAGER_QUIT = 11,
    MENUMANAGER_QUITTOMAINMENU = 12,
    MENUMANAGER_RESTARTLEVEL = 13,
    MENUMANAGER_STARTGAME = 14,
    MENUMANAGER_JOINGAME = 15,
    MENUACTION_SHOW_POPUP = 16,
    MENUACTION_POPUP_CLOSED = 17,
    MENUACTION_DISABLED = 18,
    MENUACTION_ENABLE = 19,
    MENUACTION_SUSPENDED = 20,
};

struct MenuFontEntry {
    char name[MENUMANAGER_NAME_SIZE];
    Sprite* font;
};
struct MenuSpriteEntry {
    char name[MENUMANAGER_NAME_SIZE];
    Sprite sprite;
};
struct MenuPictureEntry {
    char name[MENUMANAGER_NAME_SIZE];
    TextObj* picture;
};

// What the demo timer compares from one step to the next.
struct MenuMouseBlock {
    uint8_t held, pressed, released, firstRun, escape;
    int32_t wheel;
    int32_t x, y;
};

struct MenuManager {
    QTask task;
    int32_t currentScreenId;
    int32_t popupScreenId;
    int32_t savedAction;
    int32_t action;
    int32_t nextAction;
    QTask* currentScreen;
    QTask* popup;
    MenuWindow* activeItem;
    MenuWindow* items[MENUMANAGER_MAX_ITEMS];
    MenuWindow* edits[MENUMANAGER_MAX_EDITS];
    int32_t itemCount;
    int32_t editCount;
    int32_t itemIndex;
    int32_t editIndex;
    int32_t fadeTwoDrawsAgo, fadeLastDraw, fadeLevel;
    int32_t drawnFade;
    char* demoExpression;
    char* defaultScreenExpression;
    char resourcePath[MENUMANAGER_PATH_SIZE];
    ResourceNode* resourceArchive;
    ResourceNode* missionSpriteArchive;
    ResourceNode* languageArchives[MENUMANAGER_MAX_ARCHIVES];
    int32_t languageArchiveCount;
    MenuFontEntry fonts[MENUMANAGER_MAX_FONTS];
    MenuSpriteEntry sprites[MENUMANAGER_MAX_SPRITES];
    MenuPictureEntry pictures[MENUMANAGER_MAX_PICTURES];
    int16_t spriteCount, fontCount, pictureCount;
    Viewport viewport;
    int32_t savedFrequency;
    uint8_t save;
    uint8_t symbolsRegistered;
    uint8_t keyHookInstalled;
    uint8_t soundsLoaded;
    uint8_t ownDisplay;
    uint8_t demoEnabled;
    uint8_t activity;
    uint8_t inputEnabled;
    uint8_t directIdle;
    char taskPath[MENUMANAGER_PATH_SIZE + 2];
    QTask* cursor;
    uint8_t mouseHeld, mousePressed, mouseReleased, firstRun;
    uint8_t escape;
    int32_t wheel;
    int32_t mouseX, mouseY;
    int32_t language;
    int32_t stackDepth;
    int32_t stack[MENUMANAGER_MAX_STACK];
    uint8_t hasOwnDisplay;
    int32_t musicKey;
    int32_t musicVolume;
    uint8_t musicLooked;
    SoundHandle music;
    QTaskRef* keyboardOwner;
    QTaskRef* focusTask;
    // Demo timer: the idle steps in a row and the last step's state.
    int32_t idleSteps;
    MenuMouseBlock lastMouse;
    MenuWindow* lastActiveItem;
    QTask* lastScreen;
    int32_t idleMenuSteps;
    // A warning per fixed list, given once per manager.
    uint8_t boundWarned[7];
};

void MenuManager_Register();
void MenuManager_Unregister();
uint16_t MenuManager_GetTypeID();

// Runs a menu script under the parent and returns the manager it built
// (own display: the menu sets 640 by 480 and 60 steps a second; show: the
// first screen at once, else the manager waits idle; demo: the attract timer).
MenuManager* MenuManager_Load(QTask* parent, const char* path, int ownDisplay, int show, int demo);
// Pushes the current screen id and sets screen, action and next action (the flow's events 6 and 7).
void MenuManager_Push(int screenID, int action, int nextAction);
int MenuManager_Exists();
void MenuManager_SetMultiplayerInputFlag();
MenuManager* MenuManager_Get();
int MenuManager_IsOpen();
int MenuManager_Leave(int apply, int action, int screenID);
void MenuManager_SetActiveItem(MenuManager* m, MenuWindow* window);
void MenuManager_ShowScreen(MenuManager* m, int screenID, int init);
void MenuManager_Suspend(int flag);
void MenuManager_NextEditItem(MenuManager* m);
void MenuManager_EndEditItems(MenuManager* m);
void MenuManager_SetKeyboardOwner(MenuManager* m, QTask* task);
void MenuManager_SetFocusTask(MenuManager* m, QTask* task);
QTask* MenuManager_GetKeyboardOwner(MenuManager* m);
QTask* MenuManager_GetFocusTask(MenuManager* m);
// Sends GetSizeEvent to the current screen (a new layout).
void MenuManager_SendGetSize(MenuManager* m);
int MenuManager_GetCursorMoved(MenuManager* m);
void MenuManager_ClearCursorMoved(MenuManager* m);
// Native bodies that other code calls directly.
void MenuManager_RequestScreen(MenuManager* m, int screenID, int apply);
void MenuManager_PushScreen(MenuManager* m, int screenID);
void MenuManager_PopScreen(MenuManager* m, int apply);
void MenuManager_ActivatePopupScreen(MenuManager* m, int screenID);
void MenuManager_DeactivatePopupScreen(MenuManager* m);

Sprite* Resource_FindFont(MenuManager* m, const char* name);
Sprite* Resource_FindSprite(MenuManager* m, const char* name);
TextObj* Resource_FindPicture(MenuManager* m, const char* name);

// Bounded additions to the item and edit lists (a refusal warns once per list).
void MenuManager_AddItem(MenuManager* m, MenuWindow* window);
void MenuManager_AddEdit(MenuManager* m, MenuWindow* window);
// The last flow event the manager asked for, read once (0 when none): the
// tool and the tests see what the flow would carry out.
int MenuManager_TakeRequestedFlowEvent();
