// The map computer: the open computer (Computer, under the human that opened
// it), its menu window (ComputerMenu, under the game's main viewport) with
// the pointer, the buttons, the tab column and one page at a time, and the
// computer's resources, loaded for the whole level.
#include "game/computer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/file.h"
#include "core/input.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "environment/rain.h"
#include "game/computeritems.h"
#include "game/computermap.h"
#include "game/game.h"
#include "game/levelflow.h"
#include "game/computerobjectives.h"
#include "game/computersave.h"
#include "game/gamestate.h"
#include "menus/gamescreen.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "humans/playeraction.h"
#include "menus/config.h"
#include "menus/language.h"
#include "menus/menuitem.h"
#include "render/camerafilter.h"
#include "render/d3dmesh.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/mtp.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "sound/soundinst.h"
#include "world/viewportqtask.h"

uint16_t Computer_Type = QTASK_TYPE_UNDEFINED;
uint16_t ComputerMenu_Type = QTASK_TYPE_UNDEFINED;

namespace {

// DirectInput scan codes the menu reads.
constexpr int COMPUTER_KEY_RETURN = 0x1C;
constexpr int COMPUTER_KEY_LCONTROL = 0x1D;
constexpr int COMPUTER_KEY_RCONTROL = 0x9D;
constexpr int COMPUTER_KEY_UP = 0xC8;
constexpr int COMPUTER_KEY_LEFT = 0xCB;
constexpr int COMPUTER_KEY_RIGHT = 0xCD;
constexpr int COMPUTER_KEY_DOWN = 0xD0;

// The archives of the computer, in load order.
constexpr int COMPUTER_ARCHIVES = 3;
constexpr const char* COMPUTER_ARCHIVE_NAMES[COMPUTER_ARCHIVES] = {"COMPUTER:computer.res", "LANGUAGE:computer.res",
                                                                  "LANGUAGE:objectives.res"};
constexpr int32_t COMPUTER_BROKEN_MISSION = 17;

// The tab column: item id, text key, and the page the tab is not shown on.
struct ComputerTab {
    int32_t id;
    const char* key;
};
constexpr ComputerTab COMPUTER_TABS[] = {
    {COMPUTER_PAGE_HEADQUARTERS, "computer/VARNEX HQ"},
    {COMPUTER_PAGE_MAP, "computer/MAP"},
    {COMPUTER_PAGE_OBJECTIVES, "computer/OBJECTIVES"},
    {COMPUTER_PAGE_LOG, "computer/LOG"},
};

// The module's shared state: one of each per program.
struct ComputerState {
    QTaskRef* current;        // the open Computer
    QTaskRef* menu;           // the ComputerMenu
    QTaskRef* owner;          // the map owner
    QTaskRef* mapViewHumanView;
    int32_t page;             // the page shown
    int32_t startPage;        // the page of the next opening (0: the player's opening mode)
    int32_t mapOn;
    int32_t savedRain;
    float motionX, motionY;   // smoothed mouse motion
    int32_t broken;           // the computer filter may glitch
    int32_t glitchToggle;     // alternates the two glitch samples
    uint8_t archiveLoaded[COMPUTER_ARCHIVES];  // loaded here (freed here)
    int32_t drawRandomSeeded;
};

ComputerState computer_state = {nullptr, nullptr, nullptr, nullptr, 0, 0, 1, 1, 0.0f, 0.0f, 0, 0, {0, 0, 0}, 0};
ComputerResources computer_resources;
RandomState computer_drawRandom;

void Computer_SetRef(QTaskRef** ref, QTask* task) {
    if (*ref != nullptr) {
        Task_ReleaseRef(*ref);
        *ref = nullptr;
    }
    if (task != nullptr) {
        *ref = Task_NewRef(task);
    }
}

Computer* Computer_As(QTask* task) { return reinterpret_cast<Computer*>(task); }
ComputerMenu* ComputerMenu_As(QTask* task) { return reinterpret_cast<ComputerMenu*>(task); }

// The game's main viewport (the 3D view of the game screen), or NULL.
ViewportQTask* Computer_MainViewport() {
    GameTask* game = Game_GetCurrentGame();
    if (game == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<ViewportQTask*>(GameScreen_GetViewport(game->gameScreen));
}

// Both drawing switches of the main viewport: the world and its clearing.
void Computer_SetViewportSwitches(int32_t flag) {
    if (ViewportQTask* viewport = Computer_MainViewport()) {
        viewport->drawWorld = flag;
        viewport->clear = flag;
    }
}

bool Computer_KeyPressed(int code) { return Keyboard_IsDown(code) && !Keyboard_WasDown(code); }

void Computer_PlaySample(const char* name) { Sound_PlaySample(nullptr, 0, name); }

// --- Computer -----------------------------------------------------------------------------

constexpr const char* COMPUTER_MAP_MODEL = "mapcomputer";

/*
Computer_OnCreate: the new computer replaces an open one; the world goes
behind the computer (an empty view offered above every camera, the main
viewport's drawing switches cleared); the owner is stored, infrared and
rain are off; then the start page: a map page without the map shows the
objectives instead.
*/
void Computer_OnCreate(QTask* task, void*) {
    QTask* previous = QTaskRef_GetTask(computer_state.current);
    Computer_SetRef(&computer_state.current, task);
    if (previous != nullptr && previous != task) {
        Task_Delete(previous);
    }
    Computer* c = Computer_As(task);
    c->eyePosition = Vec3d{0.0, 0.0, 0.0};
    Matrix_SetIdentity(&c->eyeOrientation);
    // The map's model slot is taken at the first opening of a level; later
    // openings find it (a slot each time would fill the table in one long level).
    if (computer_state.mapOn && MTP_FindVirModel(COMPUTER_MAP_MODEL) == nullptr) {
        MTP_NewVirModel(COMPUTER_MAP_MODEL);
    }
    if (GameTask* game = Game_GetCurrentGame()) {
        const Vec3d zero{0.0, 0.0, 0.0};
        Matrix33 identity;
        Matrix_SetIdentity(&identity);
        FirstPerson_SubmitView(int32_t(Screen_GetFrameCount()), &game->view, task, &zero, &identity, 1.0f, 1.0f,
                               2000.0f, task, 0);
        if (game->view.owner == task) {
            game->view.timeOfDay = LevelFlow_GetTimeOfDay();
        }
    }
    Computer_SetViewportSwitches(0);
    Computer_SetRef(&computer_state.owner, task->parent);
    // The map opens above the player.
    ComputerMap_SetCentreTask(task->parent);
    D3DMesh_SetInfrared(0);
    computer_state.savedRain = Rain_IsDrawEnabled();
    Rain_SetDrawEnabled(0);

    int32_t page = computer_state.startPage != 0 ? computer_state.startPage : HumanPlayer_GetComputerOpenMode();
    computer_state.startPage = 0;
    if (page < COMPUTER_PAGE_MAP || page > COMPUTER_PAGE_HEADQUARTERS) {
        page = COMPUTER_PAGE_MAP;
    }
    // The HQ page exists in single player only: the HQ channel opens the map there.
    if (page == COMPUTER_PAGE_HEADQUARTERS && !Computer_IsSinglePlayer()) {
        page = COMPUTER_PAGE_MAP;
    }
    if (page != COMPUTER_PAGE_MAP || computer_state.mapOn) {
        ComputerMenu_ShowPage(page);
        return;
    }
    computer_state.page = COMPUTER_PAGE_OBJECTIVES;
    QTask* menu = QTaskRef_GetTask(computer_state.menu);
    if (menu == nullptr) {
        if (ViewportQTask* viewport = Computer_MainViewport()) {
            menu = Task_Create(ComputerMenu_Type, &viewport->task, nullptr);
        }
    }
    if (menu != nullptr && ComputerObjectives_Type != QTASK_TYPE_UNDEFINED) {
        Task_Create(ComputerObjectives_Type, menu, nullptr);
    }
}

// Each step the computer takes its owner's eye.
void Computer_OnRun(QTask* task, void*) {
    Computer* c = Computer_As(task);
    QTask* owner = task->parent;
    if (owner == nullptr || Human_GetTypeID() == QTASK_TYPE_UNDEFINED || !TaskType_IsA(owner->type, Human_GetTypeID())) {
        return;
    }
    const Human* h = reinterpret_cast<const Human*>(owner);
    if (h->pHumanView != nullptr) {
        const HumanView* view = reinterpret_cast<const HumanView*>(h->pHumanView);
        c->eyePosition = view->tPos;
        c->eyeOrientation = view->tOrientation;
    }
}

/*
Computer_OnDelete: the computer closes: the menu (and with it the page)
goes, the world is drawn again, the rain comes back, and the map view lets
go of the eye it held (also when the computer goes with its human).
*/
void Computer_OnDelete(QTask* task, void*) {
    if (QTaskRef_GetTask(computer_state.current) != task) {
        return;
    }
    Computer_SetRef(&computer_state.current, nullptr);
    if (QTask* menu = QTaskRef_GetTask(computer_state.menu)) {
        Task_Delete(menu);
    }
    Computer_SetRef(&computer_state.menu, nullptr);
    Computer_SetViewportSwitches(1);
    Rain_SetDrawEnabled(computer_state.savedRain);
    Computer_SetRef(&computer_state.owner, nullptr);
    computer_state.page = COMPUTER_PAGE_NONE;
    Game_SetMapViewHumanView(nullptr);
    // The view it offered names it: a frame drawn before the next offer must not find the closed computer.
    if (GameTask* game = Game_GetCurrentGame()) {
        if (game->view.owner == task || game->view.offering == task) {
            game->view.owner = nullptr;
            game->view.offering = nullptr;
            game->view.priority = -1.0f;
        }
    }
}

// --- ComputerMenu ---------------------------------------------------------------------------

void ComputerMenu_OnCreate(QTask* task, void*) {
    ComputerMenu* m = ComputerMenu_As(task);
    std::memset(reinterpret_cast<char*>(m) + sizeof(QTask), 0, sizeof(ComputerMenu) - sizeof(QTask));
    float width = 0.0f;
    float height = 0.0f;
    Computer_GetScreenSize(&width, &height);
    m->cursorX = width * 0.5f;
    m->cursorY = height * 0.5f;
    ComputerMenu_ClampCursor(&m->cursorX, &m->cursorY, width, height);
    Computer_SetRef(&computer_state.menu, task);
}

void ComputerMenu_OnDelete(QTask* task, void*) {
    ComputerMenu* m = ComputerMenu_As(task);
    Computer_SetRef(&m->items, nullptr);
    if (QTaskRef_GetTask(computer_state.menu) == task) {
        Computer_SetRef(&computer_state.menu, nullptr);
    }
}

// The human whose channels move the pointer, or NULL.
const Human* ComputerMenu_OwnerHuman() {
    QTask* owner = QTaskRef_GetTask(computer_state.owner);
    if (owner == nullptr || Human_GetTypeID() == QTASK_TYPE_UNDEFINED || !TaskType_IsA(owner->type, Human_GetTypeID())) {
        return nullptr;
    }
    return reinterpret_cast<const Human*>(owner);
}

// Step 3: the pointer follows the smoothed motion of the owner's mouse channels.
void ComputerMenu_MovePointer(ComputerMenu* m, MenuItemTask* holder) {
    float rawX = 0.0f;
    float rawY = 0.0f;
    if (const Human* h = ComputerMenu_OwnerHuman()) {
        rawX = h->avChannel[0];
        rawY = h->avChannel[1];
    }
    if (const PlayerProfile* profile = Config_GetActivePlayerProfile()) {
        if (profile->mouseNotInverted == 0) {
            rawY = -rawY;
        }
    }
    computer_state.motionX = 2.0f * rawX;
    computer_state.motionY = 2.0f * rawY;
    if (m->dragging) {
        return;
    }
    float width = 0.0f;
    float height = 0.0f;
    Computer_GetScreenSize(&width, &height);
    m->cursorX += computer_state.motionX * width * 0.5f;
    m->cursorY += computer_state.motionY * height * 0.5f;
    ComputerMenu_ClampCursor(&m->cursorX, &m->cursorY, width, height);
    if ((computer_state.motionX != 0.0f || computer_state.motionY != 0.0f) && holder != nullptr) {
        if (MenuItem* active = MenuItem_FindActive(&holder->task)) {
            m->lastItem = active->item.id;
        }
    }
}

// Step 4: this step's button word.
uint32_t ComputerMenu_ReadButtons() {
    uint32_t buttons = 0;
    const MouseState* mouse = Mouse_Get();
    const uint32_t mask = mouse != nullptr ? mouse->buttonMask : 0u;
    if ((mask & 1u) != 0 || Computer_KeyPressed(COMPUTER_KEY_RETURN)) buttons |= COMPUTER_BUTTON_SELECT;
    if ((mask & 2u) != 0) buttons |= COMPUTER_BUTTON_CANCEL;
    if (Computer_KeyPressed(COMPUTER_KEY_UP)) buttons |= COMPUTER_BUTTON_UP;
    if (Computer_KeyPressed(COMPUTER_KEY_DOWN)) buttons |= COMPUTER_BUTTON_DOWN;
    if (Computer_KeyPressed(COMPUTER_KEY_LEFT)) buttons |= COMPUTER_BUTTON_LEFT;
    if (Computer_KeyPressed(COMPUTER_KEY_RIGHT)) buttons |= COMPUTER_BUTTON_RIGHT;
    return buttons;
}

/*
ComputerMenu_OnRun: while paused only the map runs (it keeps its view);
a requested page replaces the shown one; the pointer moves; the buttons are
read and handed to the item holder as its input record (the arrows left
out while Ctrl scrolls the map); the edges are kept; the page runs.
*/
void ComputerMenu_OnRun(QTask* task, void*) {
    ComputerMenu* m = ComputerMenu_As(task);
    if (Game_IsPaused()) {
        if (QTask* map = Task_FindChild(task, ComputerMap_Type)) {
            Task_SendEventNoArg(map, QTASK_EVENT_RUN);
        }
        return;
    }
    if (m->requestedPage != COMPUTER_PAGE_NONE) {
        const int32_t page = m->requestedPage;
        m->requestedPage = COMPUTER_PAGE_NONE;
        Task_DeleteChildren(task);
        Computer_SetRef(&m->items, nullptr);
        ComputerMenu_ShowPage(page);
    }
    MenuItemTask* holder = reinterpret_cast<MenuItemTask*>(QTaskRef_GetTask(m->items));
    ComputerMenu_MovePointer(m, holder);

    const uint32_t buttons = ComputerMenu_ReadButtons();
    if ((buttons & COMPUTER_BUTTON_ARROWS) != 0 && holder != nullptr && MenuItem_FindActive(&holder->task) == nullptr &&
        m->lastItem != 0) {
        if (MenuItem* remembered = MenuItem_FindById(&holder->task, m->lastItem)) {
            MenuItem_Activate(&remembered->task, m->lastItem);
        }
    }
    if (holder != nullptr) {
        const MouseState* mouse = Mouse_Get();
        if (mouse != nullptr && (mouse->buttonMask & 1u) != 0) {
            const MenuItemInput zero{0, 0, 0};
            MenuItemTask_SendInput(holder, &zero);
        }
        const bool ctrl = Keyboard_IsDown(COMPUTER_KEY_LCONTROL) || Keyboard_IsDown(COMPUTER_KEY_RCONTROL);
        MenuItemInput input{int32_t(m->cursorX + 0.5f), int32_t(m->cursorY + 0.5f),
                            int32_t(ctrl ? (buttons & ~COMPUTER_BUTTON_ARROWS) : buttons)};
        MenuItemTask_SendInput(holder, &input);
    }
    m->pressed = buttons & ~m->buttons;
    m->released = m->buttons & ~buttons;
    m->buttons = buttons;
    Task_RunChildren(task);
}

// Frame 0's size of a sprite (0 without one).
float ComputerMenu_FrameWidth(const Sprite* s) {
    return s != nullptr && s->frames != nullptr && s->frameCount > 0 ? float(s->frames[0].width) : 0.0f;
}
float ComputerMenu_FrameHeight(const Sprite* s) {
    return s != nullptr && s->frames != nullptr && s->frameCount > 0 ? float(s->frames[0].height) : 0.0f;
}

// A sprite's frame 0 stretched over a rectangle.
void ComputerMenu_Stretch(const Sprite* sprite, float x0, float y0, float x1, float y1, float grey, float depth) {
    if (sprite == nullptr) {
        return;
    }
    const float points[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    Draw2D_SpriteQuadAlphaDepth(sprite, points, grey, grey, grey, 1.0f, depth, 0, 0, -1);
}

/*
ComputerMenu_OnDraw: the panel behind the tabs, the computer filter (a
glitch of the broken computer plays one of its two samples), the page, the
pointer, the overlay, and the glow whose flicker comes from the computer's
own random state.
*/
void ComputerMenu_OnDraw(QTask* task, void*) {
    const ComputerMenu* m = ComputerMenu_As(task);
    const ComputerResources* r = &computer_resources;
    float w = 0.0f;
    float h = 0.0f;
    Computer_GetScreenSize(&w, &h);
    Draw2D_RectDepth(0.14375f * w, 0.675f * h, 0.15625f * w, 0.125f * h, 80.0f, 80.0f, 80.0f, 0, -1,
                     COMPUTER_DEPTH_PANEL);
    const int32_t before = computer_state.broken;
    ComputerFilter_Draw(&computer_state.broken);
    if (before != 0 && computer_state.broken == 0) {
        Computer_PlaySample(computer_state.glitchToggle ? "mcbroken_02" : "mcbroken_01");
        computer_state.glitchToggle ^= 1;
        // A broken computer stays broken: the next glitch may come.
        computer_state.broken = 1;
    }
    Task_SendEventToChildren(task, Screen_GetDrawEvent(), nullptr);
    const Sprite* pointer = m->dragging ? r->pointerHand : r->pointer;
    if (pointer != nullptr) {
        Draw2D_SpriteAlphaDepth(pointer, 0, m->cursorX - ComputerMenu_FrameWidth(pointer) * 0.5f,
                                m->cursorY - ComputerMenu_FrameHeight(pointer) * 0.5f, 128.0f, 128.0f, 128.0f, 1.0f,
                                COMPUTER_DEPTH_OVERLAY, 0, -1);
    }
    ComputerMenu_Stretch(r->overlay, 0.0f, 0.0f, w, h, 128.0f, COMPUTER_DEPTH_OVERLAY);
    const uint32_t n = Random_Next(Computer_GetDrawRandom()) % 12u;
    const uint32_t t = n < 6u ? n : 12u - n;
    const float grey = (0.3f + 0.013333333f * float(t)) * 128.0f;
    ComputerMenu_Stretch(r->glow, 0.21875f * w, 0.8f * h, 0.31875f * w, 0.93333334f * h, grey, COMPUTER_DEPTH_OVERLAY);
}

// --- Resources ------------------------------------------------------------------------------

// A loaded archive is taken as it is; else it is loaded here (and freed here).
void Computer_FindOrLoadArchive(int index) {
    const char* name = COMPUTER_ARCHIVE_NAMES[index];
    computer_state.archiveLoaded[index] = 0;
    if (Resource_Find(name, nullptr)) {
        return;
    }
    Game_PollNetworkWhileLoading("Resource_Load...");
    size_t size = 0;
    void* data = File_Load(name, &size);
    if (data == nullptr || Resource_ParseFile(data, size, name) == nullptr || !Resource_Find(name, nullptr)) {
        PC_Fatal("Failed to load resource: '%s'", name);
    }
    computer_state.archiveLoaded[index] = 1;
}

// A sprite of the computer, or NULL when the archive lacks it (nothing is drawn for it).
Sprite* Computer_LoadSprite(const char* name) {
    if (!Resource_Find(name, nullptr) && !File_Exists(name)) {
        return nullptr;
    }
    Sprite* sprite = static_cast<Sprite*>(Mem_Alloc(alignof(Sprite), sizeof(Sprite)));
    std::memset(sprite, 0, sizeof(Sprite));
    if (Sprite_Load(sprite, name) == nullptr) {
        Mem_Free(sprite);
        return nullptr;
    }
    return sprite;
}

void Computer_FreeSprite(Sprite** sprite) {
    if (*sprite != nullptr) {
        Sprite_Free(*sprite);
        Mem_Free(*sprite);
        *sprite = nullptr;
    }
}

void Computer_LoadStates(Sprite* out[COMPUTER_BUTTON_STATES], const char* base) {
    for (int s = 0; s < COMPUTER_BUTTON_STATES; s++) {
        char name[RESOURCE_NAME_MAX];
        std::snprintf(name, sizeof(name), "COMPUTER:%s_%d.spr", base, s + 1);
        out[s] = Computer_LoadSprite(name);
    }
}

// Every sprite slot of the record in one list, for freeing.
template <typename Fn>
void Computer_ForEachSprite(ComputerResources* r, Fn fn) {
    fn(&r->overlay);
    fn(&r->battery);
    fn(&r->glow);
    fn(&r->pointer);
    fn(&r->pointerHand);
    for (auto& states : r->arrow) {
        for (auto& s : states) fn(&s);
    }
    for (auto* group : {r->arrowUp, r->arrowDown, r->plus, r->minus, r->sphere}) {
        for (int s = 0; s < COMPUTER_BUTTON_STATES; s++) fn(&group[s]);
    }
    for (auto& s : r->objective) fn(&s);
    for (auto& s : r->hud) fn(&s);
    fn(&r->compass);
}

}  // namespace

// --- Registration ---------------------------------------------------------------------------

void Computer_Register() {
    Computer_Type = TaskType_Create(0, sizeof(Computer), "Computer", QTask_GetTypeID());
    TaskType_SetHandler(Computer_Type, QTASK_EVENT_CREATE, Computer_OnCreate);
    TaskType_SetHandlerNoArg(Computer_Type, QTASK_EVENT_RUN, Computer_OnRun);
    TaskType_SetHandler(Computer_Type, QTASK_EVENT_DELETE, Computer_OnDelete);
}

// The type goes with the references to the open computer and the map view's human view.
void Computer_DeleteType() {
    Computer_CloseOpen();
    Game_SetMapViewHumanView(nullptr);
    Computer_SetRef(&computer_state.owner, nullptr);
    TaskType_DeleteAndClear(&Computer_Type);
}

void ComputerMenu_Register() {
    ComputerMenu_Type = TaskType_Create(0, sizeof(ComputerMenu), "ComputerMenu", QTask_GetTypeID());
    TaskType_SetHandler(ComputerMenu_Type, QTASK_EVENT_CREATE, ComputerMenu_OnCreate);
    TaskType_SetHandlerNoArg(ComputerMenu_Type, QTASK_EVENT_RUN, ComputerMenu_OnRun);
    TaskType_SetHandler(ComputerMenu_Type, QTASK_EVENT_DELETE, ComputerMenu_OnDelete);
    TaskType_SetHandlerNoArg(ComputerMenu_Type, Screen_GetDrawEvent(), ComputerMenu_OnDraw);
    File_RegisterAlias("COMPUTER:", "LOCAL:computer/");
}

void ComputerMenu_DeleteType() {
    if (QTask* menu = QTaskRef_GetTask(computer_state.menu)) {
        Task_Delete(menu);
    }
    Computer_SetRef(&computer_state.menu, nullptr);
    TaskType_DeleteAndClear(&ComputerMenu_Type);
}

void Computer_RemoveAlias() { File_RemoveAlias("COMPUTER:"); }

// --- The open computer ----------------------------------------------------------------------

QTask* Computer_New(QTask* human) {
    if (Computer_Type == QTASK_TYPE_UNDEFINED || human == nullptr) {
        return nullptr;
    }
    return Task_Create(Computer_Type, human, nullptr);
}

QTask* Computer_GetCurrent() { return QTaskRef_GetTask(computer_state.current); }

void Computer_Close() {
    if (QTask* open = Computer_GetCurrent()) {
        Task_Delete(open);
    }
    Computer_SetRef(&computer_state.current, nullptr);
}

void Computer_SetStartPage(int32_t page) { computer_state.startPage = page; }
void Computer_SetMapOn(int32_t value) { computer_state.mapOn = value; }
int32_t Computer_IsMapOn() { return computer_state.mapOn; }
QTask* Computer_GetMapOwner() { return QTaskRef_GetTask(computer_state.owner); }
int32_t Computer_GetCurrentPage() { return computer_state.page; }
bool Computer_IsSinglePlayer() { return Game_GetMode() != GAME_GAMEMODE_MULTIPLAYER && !Game_IsMultiplayer(); }

// The display's size; 640 x 480 before any display mode is set (tools, tests).
void Computer_GetScreenSize(float* width, float* height) {
    const DisplayMode* mode = Display_GetMode();
    const bool set = mode != nullptr && mode->width > 0 && mode->height > 0;
    *width = set ? float(mode->width) : 640.0f;
    *height = set ? float(mode->height) : 480.0f;
}

RandomState* Computer_GetDrawRandom() {
    if (!computer_state.drawRandomSeeded) {
        Random_Seed(&computer_drawRandom);
        computer_state.drawRandomSeeded = 1;
    }
    return &computer_drawRandom;
}

void Computer_CloseOpen() { Computer_Close(); }
QTask* Computer_GetOpen() { return Computer_GetCurrent(); }

// The page the computer shows, or the page asked for when one waits for the menu's next step.
int32_t Computer_GetPage(const QTask* computer) {
    if (computer == nullptr || computer != Computer_GetCurrent()) {
        return 0;
    }
    if (const ComputerMenu* menu = ComputerMenu_GetCurrent()) {
        if (menu->requestedPage != COMPUTER_PAGE_NONE) {
            return menu->requestedPage;
        }
    }
    return computer_state.page;
}

// Another page for the open computer: the menu shows it at its next step (at once without a menu).
void Computer_SetPage(QTask* computer, int32_t page) {
    if (computer == nullptr || computer != Computer_GetCurrent() || page < COMPUTER_PAGE_MAP ||
        page > COMPUTER_PAGE_HEADQUARTERS) {
        return;
    }
    if (ComputerMenu_GetCurrent() != nullptr) {
        ComputerMenu_SetRequestedPage(page);
    } else {
        computer_state.page = page;
    }
}

void Game_SetMapViewHumanView(QTask* view) { Computer_SetRef(&computer_state.mapViewHumanView, view); }
QTask* Game_GetMapViewHumanView() { return QTaskRef_GetTask(computer_state.mapViewHumanView); }

// --- The menu -------------------------------------------------------------------------------

/*
ComputerMenu_ShowPage: the page becomes current; the menu is made under the
main viewport when there is none; the page's task is made under it. Page 1
is the plans when the level has any, else the map.
*/
void ComputerMenu_ShowPage(int32_t page) {
    uint16_t type = QTASK_TYPE_UNDEFINED;
    switch (page) {
        case COMPUTER_PAGE_MAP: type = ComputerPlan_GetCount() > 0 ? ComputerPlanMenu_Type : ComputerMap_Type; break;
        case COMPUTER_PAGE_OBJECTIVES: type = ComputerObjectives_Type; break;
        case COMPUTER_PAGE_LOG: type = ComputerLog_Type; break;
        case COMPUTER_PAGE_HEADQUARTERS: type = ComputerSaveMenu_Type; break;
        default: PC_Fatal("No New function for menu!!");
    }
    computer_state.page = page;
    QTask* menu = QTaskRef_GetTask(computer_state.menu);
    if (menu == nullptr) {
        ViewportQTask* viewport = Computer_MainViewport();
        if (viewport == nullptr || ComputerMenu_Type == QTASK_TYPE_UNDEFINED) {
            return;
        }
        menu = Task_Create(ComputerMenu_Type, &viewport->task, nullptr);
    }
    if (type != QTASK_TYPE_UNDEFINED) {
        Task_Create(type, menu, nullptr);
    }
}

/*
ComputerMenu_RequestPage: the key of the page shown closes the computer;
so does the map key on the objectives while the map is off. The map key
without the map on another page does nothing; any other page is asked for.
*/
bool ComputerMenu_RequestPage(int32_t page) {
    const int32_t current = computer_state.page;
    if (page == current) {
        return true;
    }
    if (page == COMPUTER_PAGE_MAP && !computer_state.mapOn) {
        return current == COMPUTER_PAGE_OBJECTIVES;
    }
    ComputerMenu_SetRequestedPage(page);
    return false;
}

/*
ComputerMenu_Show: the tab column of a page: the item holder is made under
the page when the menu has none; the tabs of the other pages stand one
above the other from the column's foot, linked in a ring for the arrow
keys; the topmost is made active.
*/
MenuItemTask* ComputerMenu_Show(QTask* parent, int32_t* first, int32_t* last, int32_t ownPage) {
    if (first != nullptr) *first = 0;
    if (last != nullptr) *last = 0;
    ComputerMenu* m = ComputerMenu_GetCurrent();
    if (m == nullptr || parent == nullptr) {
        return nullptr;
    }
    m->pressed = 0;
    m->released = 0;
    MenuItemTask* holder = reinterpret_cast<MenuItemTask*>(QTaskRef_GetTask(m->items));
    if (holder == nullptr) {
        holder = MenuItemTask_New(parent);
        Computer_SetRef(&m->items, &holder->task);
    }
    float w = 0.0f;
    float h = 0.0f;
    Computer_GetScreenSize(&w, &h);
    const bool single = Computer_IsSinglePlayer();
    Sprite* font = computer_resources.fonts[2];
    ComputerTextItem* firstTab = nullptr;
    ComputerTextItem* previous = nullptr;
    float y = 0.7583333f * h;
    for (const ComputerTab& tab : COMPUTER_TABS) {
        const bool shown = tab.id != ownPage && (tab.id != COMPUTER_PAGE_HEADQUARTERS || single) &&
                           (tab.id != COMPUTER_PAGE_MAP || computer_state.mapOn);
        if (!shown) {
            continue;
        }
        if (previous != nullptr) {
            y = previous->item.item.id == COMPUTER_PAGE_HEADQUARTERS && previous == firstTab
                    ? 0.725f * h
                    : y - 0.033333335f * h;
        }
        const char* text = Language_LookupText(tab.key, Language_GetCurrent(), 1);
        const int32_t below = previous != nullptr ? previous->item.item.id : 0;
        ComputerTextItem* item = ComputerTextItem_New(&holder->task, tab.id, 0, below, 0, below, 0, 0.15625f * w, y, font,
                                                      text != nullptr ? text : tab.key, 1, 2, ComputerMenu_OnTabItem);
        if (previous != nullptr) {
            previous->item.item.up = tab.id;
            previous->item.item.left = tab.id;
        } else {
            firstTab = item;
        }
        previous = item;
    }
    if (firstTab == nullptr) {
        return holder;
    }
    // The ring: the first tab lies below the last.
    firstTab->item.item.down = previous->item.item.id;
    firstTab->item.item.right = previous->item.item.id;
    previous->item.item.up = firstTab->item.item.id;
    previous->item.item.left = firstTab->item.item.id;
    m->lastItem = firstTab->item.item.id;
    if (first != nullptr) *first = firstTab->item.item.id;
    if (last != nullptr) *last = previous->item.item.id;
    MenuItem_Activate(&holder->task, previous->item.item.id);
    return holder;
}

uint32_t ComputerMenu_GetButtons() {
    const ComputerMenu* m = ComputerMenu_GetCurrent();
    return m != nullptr ? m->buttons : 0u;
}
uint32_t ComputerMenu_GetButtonsPressed() {
    const ComputerMenu* m = ComputerMenu_GetCurrent();
    return m != nullptr ? m->pressed : 0u;
}
uint32_t ComputerMenu_GetButtonsReleased() {
    const ComputerMenu* m = ComputerMenu_GetCurrent();
    return m != nullptr ? m->released : 0u;
}
void ComputerMenu_ClearButtonEdges() {
    if (ComputerMenu* m = ComputerMenu_GetCurrent()) {
        m->pressed = 0;
        m->released = 0;
    }
}
ComputerMenu* ComputerMenu_GetCurrent() {
    QTask* menu = QTaskRef_GetTask(computer_state.menu);
    return menu != nullptr ? ComputerMenu_As(menu) : nullptr;
}
void ComputerMenu_SetRequestedPage(int32_t page) {
    if (ComputerMenu* m = ComputerMenu_GetCurrent()) {
        m->requestedPage = page;
    }
}
ComputerResources* ComputerMenu_GetResources() { return &computer_resources; }
MenuItemTask* ComputerMenu_GetItems() {
    const ComputerMenu* m = ComputerMenu_GetCurrent();
    return m != nullptr ? reinterpret_cast<MenuItemTask*>(QTaskRef_GetTask(m->items)) : nullptr;
}
void ComputerMenu_GetCursor(float* x, float* y) {
    const ComputerMenu* m = ComputerMenu_GetCurrent();
    *x = m != nullptr ? m->cursorX : 0.0f;
    *y = m != nullptr ? m->cursorY : 0.0f;
}
void ComputerMenu_SetCursor(float x, float y) {
    if (ComputerMenu* m = ComputerMenu_GetCurrent()) {
        m->cursorX = x;
        m->cursorY = y;
    }
}
void ComputerMenu_GetMouseMotion(float* x, float* y) {
    *x = computer_state.motionX;
    *y = computer_state.motionY;
}
void ComputerMenu_SetDragging(int flag) {
    if (ComputerMenu* m = ComputerMenu_GetCurrent()) {
        m->dragging = static_cast<uint8_t>(flag != 0);
    }
}
int ComputerMenu_IsDragging() {
    const ComputerMenu* m = ComputerMenu_GetCurrent();
    return m != nullptr && m->dragging ? 1 : 0;
}

void ComputerMenu_ClampCursor(float* x, float* y, float width, float height) {
    const float left = 0.125f * width;
    const float right = width - 0.109375f * width;
    const float top = 0.083333336f * height;
    const float bottom = height - 0.20833333f * height;
    *x = *x < left ? left : *x > right ? right : *x;
    *y = *y < top ? top : *y > bottom ? bottom : *y;
}

/*
ComputerMenu_OnTabItem: a tab becoming active clicks; while the map is
dragged every tab is disabled (the arrows then find no tab to move to);
otherwise select on the tab asks for its page.
*/
void ComputerMenu_OnTabItem(MenuItem* item, const MenuActivation* record) {
    if (item == nullptr || record == nullptr) {
        return;
    }
    MenuItemFields* f = &item->item;
    if (f->pending && !f->active) {
        Computer_PlaySample("mapcomp_05");
    }
    if (ComputerMenu_IsDragging()) {
        f->disabled = 1;
        f->active = 0;
        return;
    }
    f->disabled = 0;
    if ((ComputerMenu_GetButtonsPressed() & COMPUTER_BUTTON_SELECT) != 0 && record->id == f->id &&
        record->id >= COMPUTER_PAGE_MAP && record->id <= COMPUTER_PAGE_HEADQUARTERS) {
        Computer_PlaySample("mapcomp_01");
        ComputerMenu_SetRequestedPage(record->id);
    }
}

/*
ComputerMenu_LoadResources: the three archives (a missing one is fatal),
the overlay (the broken one in mission 17, whose filter then glitches), the
four fonts and every sprite of the record.
*/
void ComputerMenu_LoadResources() {
    ComputerMenu_FreeResources();
    for (int i = 0; i < COMPUTER_ARCHIVES; i++) {
        Computer_FindOrLoadArchive(i);
    }
    ComputerResources* r = &computer_resources;
    const bool broken = Game_GetMissionID() == COMPUTER_BROKEN_MISSION;
    r->broken = broken ? 1 : 0;
    computer_state.broken = r->broken;
    computer_state.glitchToggle = 0;
    r->overlayName = broken ? "COMPUTER:overlay_broken.spr" : "COMPUTER:overlay.spr";
    r->overlay = Computer_LoadSprite(r->overlayName);
    for (int i = 0; i < COMPUTER_FONTS; i++) {
        char name[RESOURCE_NAME_MAX];
        std::snprintf(name, sizeof(name), "LOCAL:common/fonts/font%d.fnt", i + 1);
        r->fonts[i] = Font_Get(name);
        if (r->fonts[i] == nullptr) {
            // Font_Get counts the reference even when it fails.
            Font_ReleaseByName(name);
        }
    }
    r->battery = Computer_LoadSprite("COMPUTER:battery.spr");
    r->glow = Computer_LoadSprite("COMPUTER:glowsprite.spr");
    r->pointer = Computer_LoadSprite("COMPUTER:pointer.spr");
    r->pointerHand = Computer_LoadSprite("COMPUTER:pointer_hand.spr");
    for (int a = 0; a < COMPUTER_ARROWS; a++) {
        char base[16];
        std::snprintf(base, sizeof(base), "arrow%d", a + 1);
        Computer_LoadStates(r->arrow[a], base);
    }
    Computer_LoadStates(r->arrowUp, "arrowup");
    Computer_LoadStates(r->arrowDown, "arrowdown");
    Computer_LoadStates(r->plus, "plus");
    Computer_LoadStates(r->minus, "minus");
    Computer_LoadStates(r->sphere, "sphere");
    r->objective[0] = Computer_LoadSprite("COMPUTER:objective_1.spr");
    r->objective[1] = Computer_LoadSprite("COMPUTER:objective_2.spr");
    r->hud[0] = Computer_LoadSprite("COMPUTER:hud_1.spr");
    r->hud[1] = Computer_LoadSprite("COMPUTER:hud_2.spr");
    r->compass = Computer_LoadSprite("COMPUTER:compass.spr");
    for (int i = 0; i < COMPUTER_HILIGHT_SPRITES; i++) {
        r->hilight[i] = Computer_LoadSprite(COMPUTER_HILIGHT_NAMES[i]);
    }
    r->loaded = 1;
}

// Frees what the load took: the highlight sprites, the other sprites, the fonts, the archives loaded here.
void ComputerMenu_FreeResources() {
    ComputerResources* r = &computer_resources;
    for (auto& s : r->hilight) {
        Computer_FreeSprite(&s);
    }
    Computer_ForEachSprite(r, [](Sprite** s) { Computer_FreeSprite(s); });
    for (auto& font : r->fonts) {
        if (font != nullptr) {
            Font_Release(font);
            font = nullptr;
        }
    }
    for (int i = COMPUTER_ARCHIVES - 1; i >= 0; i--) {
        if (computer_state.archiveLoaded[i]) {
            Game_FreeArchive(COMPUTER_ARCHIVE_NAMES[i]);
            computer_state.archiveLoaded[i] = 0;
        }
    }
    r->loaded = 0;
    r->broken = 0;
    r->overlayName = nullptr;
    computer_state.broken = 0;
}

void Computer_LoadResources() { ComputerMenu_LoadResources(); }
void Computer_FreeResources() { ComputerMenu_FreeResources(); }
