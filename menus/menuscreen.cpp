// Menu screens, frames and the menu loader.
#include "menus/menuscreen.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/param.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "game/game.h"
#include "menus/gamescreen.h"
#include "menus/menumanager.h"
#include "render/draw2d.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "script/script_symbols.h"

// Implements three task types of the menu system: a page, a box drawn from sprite tiles, and a
// tool that replaces the menu of the running game. A type is a set of event handlers that its
// Register function attaches to a type id, plus a parameter list that ties names to fields by byte
// offset. Creation sets defaults, the update event turns parameter values into resources and
// compiled scripts, and the run and draw events use the results. The page and the box build on
// MenuWindow, and several of their handlers call its versions explicitly. Type ids and parameter
// lists are shared statics, valid from Register until Unregister.
static uint16_t menuscreen_type = QTASK_TYPE_UNDEFINED;
static uint16_t menuframe_type = QTASK_TYPE_UNDEFINED;
static uint16_t menuloader_type = QTASK_TYPE_UNDEFINED;
static ParamList* menuscreen_params;
static ParamList* menuframe_params;
static ParamList* menuloader_params;

// The frame colour of a menu page, on the 0..128 scale.
static const float menuscreen_lineColour[3] = {65.28f, 80.64f, 125.44f};

// ---------------------------------------------------------------------------
// MenuScreen

static void MenuScreen_OnCreate(QTask* task, void* data) {
    // The base handler goes first, so the page's own defaults below are set on top of whatever the
    // window sets up.
    MenuWindow_OnCreate(task, data);
    MenuScreen* s = reinterpret_cast<MenuScreen*>(task);
    s->backgroundName[0] = '\0';
    s->logoName[0] = '\0';
    s->background = nullptr;
    s->logo = nullptr;
    s->logoX = 0;
    s->logoY = 0;
    // The frame starts out covering the whole menu space, so a page without frame parameters is a
    // full page.
    s->frameX0 = 0;
    s->frameX1 = MENU_SPACE_WIDTH;
    s->frameY0 = 0;
    s->frameY1 = MENU_SPACE_HEIGHT;
    LevelExpression_Init(&s->escapeScript);
    LevelExpression_Init(&s->initScript);
    LevelExpression_Init(&s->changeScript);
    // A negative tick count switches the time-out off, and a negative screen id means there is no
    // page to go to. Both must be set before the time-out in MenuScreen_OnRun does anything.
    s->timeoutTicks = -1;
    s->timeoutScreen = -1;
    s->userData = 0;
    s->symbolsRegistered = 0;
    s->useFrame = 1;
    s->rightJustify = 0;
    s->symbolName[0] = '\0';
}

// Takes the page's variable out of the script symbols. The name is rebuilt from the stored
// symbolName and not asked for again, so it is the very name that was registered, even if the
// task's unique name has changed since. The flag makes a second call, or a call before any
// registration, do nothing.
static void MenuScreen_RemoveSymbols(QTask* task, void*) {
    MenuScreen* s = reinterpret_cast<MenuScreen*>(task);
    if (!s->symbolsRegistered) {
        return;
    }
    // The extra 16 bytes hold the suffix: at most 63 characters of symbolName, 10 of ".nUserData"
    // and the terminator make 74, which fits in 80.
    char name[sizeof(s->symbolName) + 16];
    std::snprintf(name, sizeof(name), "%s.nUserData", s->symbolName);
    Script_RemoveSymbol(name);
    s->symbolsRegistered = 0;
}

// Publishes userData to scripts under the task's unique name. The old symbol is removed first,
// because symbolName is about to be overwritten and the old name could not be rebuilt afterwards.
static void MenuScreen_RegisterSymbols(QTask* task, void*) {
    MenuScreen* s = reinterpret_cast<MenuScreen*>(task);
    MenuScreen_RemoveSymbols(task, nullptr);
    QTask_GetUniqueName(task, s->symbolName, sizeof(s->symbolName));
    char name[sizeof(s->symbolName) + 16];
    std::snprintf(name, sizeof(name), "%s.nUserData", s->symbolName);
    // The script symbol refers to a field inside this task, so it has to be removed before the
    // task goes away; MenuScreen_OnDelete does that.
    Script_RegisterTaskIntVariable(name, &s->userData);
    s->symbolsRegistered = 1;
}

// Undoes what the page set up itself: the script symbol and the three expressions. The background
// and logo are not freed here, since the page only looked them up through the manager.
static void MenuScreen_OnDelete(QTask* task, void*) {
    MenuScreen* s = reinterpret_cast<MenuScreen*>(task);
    MenuScreen_RemoveSymbols(task, nullptr);
    LevelExpression_Free(&s->escapeScript);
    LevelExpression_Free(&s->initScript);
    LevelExpression_Free(&s->changeScript);
}

/*
MenuScreen_OnUpdateInternalData: the page rectangle (moved to the screen's
right edge with right justify), the pictures, whose background gives the
page its size, and the three scripts.
*/
static void MenuScreen_OnUpdateInternalData(QTask* task, void* data) {
    MenuScreen* s = reinterpret_cast<MenuScreen*>(task);
    int32_t screenW = MenuWindow_ScreenWidth();
    int32_t screenH = MenuWindow_ScreenHeight();
    if (s->rightJustify) {
        // The right edge is worked out in menu space, whose origin lies at screenW / 2 -
        // MENU_SPACE_WIDTH / 2 on the screen. With a menu space 640 wide on a screen 800 wide,
        // right is 800 - 400 + 320 = 720, and adding the origin of 80 gives 800, the screen's
        // edge.
        int32_t right = screenW - screenW / 2 + MENU_SPACE_WIDTH / 2;
        // x0 moves by the same distance as x1, which keeps the width, and it has to be changed
        // first because it needs the old x1. Running the update again moves nothing, since x1 then
        // already equals right.
        s->frameX0 += right - s->frameX1;
        s->frameX1 = right;
    }
    MenuWindow* w = &s->window;
    w->x = s->frameX0;
    w->y = s->frameY0;
    w->width = s->frameX1 - s->frameX0;
    w->height = s->frameY1 - s->frameY0;
    // Pictures are looked up by name through the manager, so without one the two pointers stay as
    // they were and the page keeps the size of its frame.
    if (w->manager != nullptr) {
        s->background = Resource_FindPicture(w->manager, s->backgroundName);
        s->logo = Resource_FindPicture(w->manager, s->logoName);
        if (s->logo != nullptr) {
            // logoX and logoY name the logo's centre, while a text object is placed by its top
            // left corner. A logo 200 wide with logoX 320 therefore starts at 320 - 100 = 220.
            int32_t left = s->logoX - TextObj_GetWidth(s->logo) / 2;
            int32_t top = s->logoY - TextObj_GetHeight(s->logo) / 2;
            TextObj_SetPosition(s->logo, static_cast<float>(MenuWindow_ToScreenX(left)),
                                static_cast<float>(MenuWindow_ToScreenY(top)));
            TextObj_SetFlags(s->logo, 0xFFFFFFFFu, 8);
            TextObj_SetQueue(s->logo, 0);
        }
        if (s->background != nullptr) {
            TextObj_SetPosition(s->background, static_cast<float>(screenW / 2 - MENU_SPACE_WIDTH / 2),
                                static_cast<float>(screenH / 2 - MENU_SPACE_HEIGHT / 2));
            TextObj_SetFlags(s->background, 0xFFFFFFFFu, 0);
            TextObj_SetQueue(s->background, 0);
            // This replaces only the window's size. The frame coordinates stay unchanged, so
            // MenuScreen_DrawFrame still draws the rectangle given by the parameters, not the size
            // of the picture.
            w->width = TextObj_GetWidth(s->background);
            w->height = TextObj_GetHeight(s->background);
        }
    }
    // The sources are compiled here because the parameters may have just changed them; the other
    // handlers only test and evaluate the compiled result.
    LevelExpression_Compile(&s->escapeScript, task);
    LevelExpression_Compile(&s->initScript, task);
    LevelExpression_Compile(&s->changeScript, task);
    MenuWindow_OnUpdateInternalData(task, data);
}

// One step of the page: a pending escape, then the base window's step, then the time-out. The
// escape comes first, so its script has run before the window's own step starts.
static void MenuScreen_OnRun(QTask* task, void*) {
    MenuScreen* s = reinterpret_cast<MenuScreen*>(task);
    MenuManager* m = s->window.manager;
    if (m != nullptr && m->escape) {
        if (LevelExpression_IsValid(&s->escapeScript)) {
            // Input is switched on before the script runs, so the script still has the last word
            // and may switch it off again.
            m->inputEnabled = 1;
            LevelExpression_Evaluate(&s->escapeScript, task);
        }
        // The request is used up even when the page has no escape script. Otherwise it would stay
        // set and trigger the script of a page shown later.
        m->escape = 0;
    }
    MenuWindow_OnRun(task, nullptr);
    // The count goes down once per run and acts only on reaching exactly 0. Starting from 2, the
    // first run leaves 1, the second leaves 0 and shows the other page, and the third leaves -1,
    // which stops the count. A start value of 0 goes straight to -1 and never changes the page.
    if (s->timeoutTicks >= 0) {
        s->timeoutTicks--;
        if (s->timeoutTicks == 0 && m != nullptr && s->timeoutScreen >= 0 &&
            LevelQTaskID_GetTask(s->timeoutScreen) != nullptr) {
            MenuManager_ShowScreen(m, s->timeoutScreen, 0);
        }
    }
}

/*
MenuScreen_OnInitData: the screen's init-data script, then its windows'
data. A script that asks for the update of a screen whose script is still
running (its own, directly or through other screens) is not run again: the
update in progress is that refresh, and running it again would call itself
until the script machine's stack gave out.
*/
static void MenuScreen_OnInitData(QTask* task, void*) {
    MenuScreen* s = reinterpret_cast<MenuScreen*>(task);
    if (s->initRunning) {
        return;
    }
    s->initRunning = 1;
    if (LevelExpression_IsValid(&s->initScript)) {
        LevelExpression_Evaluate(&s->initScript, task);
    }
    // The guard is still up while the children handle the event, so a child that asks for this
    // page's data again gets an immediate return instead of a second round.
    Task_SendEventToChildren(task, MenuWindow_GetInitDataEvent(), nullptr);
    s->initRunning = 0;
}

// The page's own script runs before the event is passed on, so the children's handlers see
// whatever the script has changed.
static void MenuScreen_OnChangeData(QTask* task, void*) {
    MenuScreen* s = reinterpret_cast<MenuScreen*>(task);
    if (LevelExpression_IsValid(&s->changeScript)) {
        LevelExpression_Evaluate(&s->changeScript, task);
    }
    Task_SendEventToChildren(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

static void MenuScreen_Line(float x0, float y0, float x1, float y1, float alpha) {
    Draw2D_Line(x0, y0, 1.0f, x1, y1, 1.0f, menuscreen_lineColour, menuscreen_lineColour, alpha, 1.0f,
                QVERTEX_VERTEX_ALPHA, 0);
}

/*
MenuScreen_DrawFrame: the page frame opens from its centre during the first
half of a fade-in: its lines, the band under the top edge, the gradient
below it, and a dark panel where the page has no picture.
*/
void MenuScreen_DrawFrame(MenuScreen* s, int32_t fade) {
    // m is how far the frame has opened: 0 at fade 0, 0.5 at fade 4, and 1 from fade 8 on. The
    // clamp matters because the fade goes on rising while the texts appear.
    float m = static_cast<float>(fade) / 8.0f;
    if (m > 1.0f) {
        m = 1.0f;
    }
    float x0 = static_cast<float>(MenuWindow_ToScreenX(s->frameX0) + 1);
    float x1 = static_cast<float>(MenuWindow_ToScreenX(s->frameX1) + 1);
    float y0 = static_cast<float>(MenuWindow_ToScreenY(s->frameY0) + 1);
    float y1 = static_cast<float>(MenuWindow_ToScreenY(s->frameY1) + 1);
    // The inset is cut from both sides, so the frame grows from its vertical centre line. At m =
    // 0.5 a frame 400 wide loses 0.5 * 400 / 2 = 100 on each side and is drawn 200 wide; at m = 0
    // both edges meet in the middle. The height does not change.
    float inset = (1.0f - m) * (x1 - x0) / 2.0f;
    x0 += inset;
    x1 -= inset;
    float alpha = 0.2f * m;
    float band = y0 + 20.0f;
    MenuScreen_Line(x0, y0, x1, y0, alpha);
    MenuScreen_Line(x0, y0, x0, y1, alpha);
    MenuScreen_Line(x1, y0, x1, y1, alpha);
    MenuScreen_Line(x0, y1, x1 + 1.0f, y1, alpha);
    MenuScreen_Line(x0, band, x1, band, alpha);
    // The band and the gradient keep a fixed alpha while opening and change only in width; the
    // lines and the dark panel also fade in with m.
    Draw2D_RectAlpha(x0, y0, x1 - x0, 20.0f, 0.2f * 128.0f, 0.5f * 128.0f, 128.0f, 0.2f, QVERTEX_VERTEX_ALPHA, 0);
    // The first two corners repeat the band's colour and alpha, and the last two are black and
    // nearly clear, so the panel starts where the band ends without a visible step in colour.
    const float colours[4][3] = {{0.2f * 128.0f, 0.5f * 128.0f, 128.0f},
                                 {0.2f * 128.0f, 0.5f * 128.0f, 128.0f},
                                 {0.0f, 0.0f, 0.0f},
                                 {0.0f, 0.0f, 0.0f}};
    const float alphas[4] = {0.2f, 0.2f, 0.05f, 0.05f};
    Draw2D_GradientRect(x0, band, x1 - x0, y1 - band, colours, alphas, 1.0f, QVERTEX_VERTEX_ALPHA, 0);
    if (s->background == nullptr) {
        Draw2D_RectAlpha(x0, y0, x1 - x0, y1 - y0, 0.0f, 0.0f, 0.0f, 0.66f * m, QVERTEX_VERTEX_ALPHA, 0);
    }
}

// The base handler draws first, then the frame and the pictures. A page without a manager has no
// fade to follow and is drawn as fully faded in.
static void MenuScreen_OnDraw(QTask* task, void*) {
    MenuScreen* s = reinterpret_cast<MenuScreen*>(task);
    MenuWindow_OnDraw(task, nullptr);
    int32_t fade = s->window.manager != nullptr ? s->window.manager->drawnFade : MENUMANAGER_FADE_FULL;
    if (s->useFrame) {
        MenuScreen_DrawFrame(s, fade);
    }
    if (s->logo != nullptr) {
        TextObj_Draw(s->logo);
    }
    if (s->background != nullptr) {
        TextObj_Draw(s->background);
    }
}

// The caller passes the address of a ParamList pointer as data, and the handler fills it in. The
// list is shared by all pages and stays owned by the register and unregister functions.
static void MenuScreen_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = menuscreen_params; }

// Reads MenuWindow's type id as the parent type, so the window type has to be registered before
// this one.
void MenuScreen_Register() {
    menuscreen_type = TaskType_Create(0, sizeof(MenuScreen), "MenuScreen", MenuWindow_GetTypeID());
    TaskType_SetHandler(menuscreen_type, QTASK_EVENT_CREATE, MenuScreen_OnCreate);
    TaskType_SetHandlerNoArg(menuscreen_type, QTASK_EVENT_DELETE, MenuScreen_OnDelete);
    TaskType_SetHandlerNoArg(menuscreen_type, QTASK_EVENT_RUN, MenuScreen_OnRun);
    TaskType_SetHandlerNoArg(menuscreen_type, Screen_GetDrawEvent(), MenuScreen_OnDraw);
    TaskType_SetHandler(menuscreen_type, Param_GetUpdateInternalDataEvent(), MenuScreen_OnUpdateInternalData);
    TaskType_SetHandler(menuscreen_type, Param_GetParameterListEvent(), MenuScreen_OnGetParameterList);
    TaskType_SetHandler(menuscreen_type, QTask_GetRegisterLevelScriptSymbolsEvent(), MenuScreen_RegisterSymbols);
    TaskType_SetHandler(menuscreen_type, QTask_GetRemoveLevelScriptSymbolsEvent(), MenuScreen_RemoveSymbols);
    TaskType_SetHandlerNoArg(menuscreen_type, MenuWindow_GetInitDataEvent(), MenuScreen_OnInitData);
    TaskType_SetHandlerNoArg(menuscreen_type, MenuWindow_GetChangeDataEvent(), MenuScreen_OnChangeData);
    TaskType_SetHandler(menuscreen_type, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    // Fifteen is the number of parameters added below, so the two change together. Each entry
    // writes to a raw offset in MenuScreen; if a field changes its type, its ParamType must change
    // as well, because the compiler cannot check the match.
    ParamList* p = ParamList_Create(15);
    menuscreen_params = p;
    ParamList_Add(p, "Background", ParamType_GetString32(), offsetof(MenuScreen, backgroundName), 7, nullptr);
    ParamList_Add(p, "Logo", ParamType_GetString32(), offsetof(MenuScreen, logoName), 7, nullptr);
    ParamList_AddRanged(p, offsetof(MenuScreen, logoX), ParamType_GetInt32(), "Center Logo X", 7, 0.0, 640.0);
    ParamList_AddRanged(p, offsetof(MenuScreen, logoY), ParamType_GetInt32(), "Center Logo Y", 7, 0.0, 480.0);
    ParamList_Add(p, "Use Frame?", ParamType_GetBool8(), offsetof(MenuScreen, useFrame), 7, nullptr);
    ParamList_Add(p, "Frame x0", ParamType_GetInt32(), offsetof(MenuScreen, frameX0), 7, nullptr);
    ParamList_Add(p, "Frame y0", ParamType_GetInt32(), offsetof(MenuScreen, frameY0), 7, nullptr);
    ParamList_Add(p, "Frame x1", ParamType_GetInt32(), offsetof(MenuScreen, frameX1), 7, nullptr);
    ParamList_Add(p, "Frame y1", ParamType_GetInt32(), offsetof(MenuScreen, frameY1), 7, nullptr);
    // The script parameters fill only the source text inside the expression. The text takes effect
    // when MenuScreen_OnUpdateInternalData compiles it.
    ParamList_Add(p, "On Press Escape", ParamType_GetVarString(), offsetof(MenuScreen, escapeScript.source), 7,
                  nullptr);
    ParamList_Add(p, "On Init Data", ParamType_GetVarString(), offsetof(MenuScreen, initScript.source), 7, nullptr);
    ParamList_Add(p, "On Change Data", ParamType_GetVarString(), offsetof(MenuScreen, changeScript.source), 7,
                  nullptr);
    ParamList_AddRanged(p, offsetof(MenuScreen, timeoutTicks), ParamType_GetInt32(), "Ticks to Timeout", 7, -1.0,
                        108000.0);
    ParamList_AddRanged(p, offsetof(MenuScreen, timeoutScreen), ParamType_GetInt32(), "Timeout Screen", 7, -1.0,
                        10000.0);
    ParamList_Add(p, "Right Justify?", ParamType_GetBool8(), offsetof(MenuScreen, rightJustify), 7, nullptr);
}

void MenuScreen_Unregister() {
    ParamList_Free(menuscreen_params);
    menuscreen_params = nullptr;
    TaskType_DeleteAndClear(&menuscreen_type);
}

uint16_t MenuScreen_GetTypeID() { return menuscreen_type; }

// ---------------------------------------------------------------------------
// MenuFrame

static void MenuFrame_OnCreate(QTask* task, void* data) {
    MenuWindow_OnCreate(task, data);
    MenuFrame* f = reinterpret_cast<MenuFrame*>(task);
    f->window.x = 220;
    f->window.y = 220;
    f->window.width = 200;
    f->window.height = 40;
    f->spriteName[0] = '\0';
    for (const Sprite*& tile : f->tiles) {
        tile = nullptr;
    }
}

// Looks up the eight tiles by number: with the sprite name "box", tiles[0] is "box_1.spr" and
// tiles[7] is "box_8.spr". A name that is not found leaves a null tile, which the drawing code
// treats as having no size.
static void MenuFrame_OnUpdateInternalData(QTask* task, void* data) {
    MenuFrame* f = reinterpret_cast<MenuFrame*>(task);
    if (f->window.manager != nullptr) {
        for (int i = 0; i < 8; i++) {
            char name[96];
            std::snprintf(name, sizeof(name), "%s_%d.spr", f->spriteName, i + 1);
            f->tiles[i] = Resource_FindSprite(f->window.manager, name);
        }
    }
    MenuWindow_OnUpdateInternalData(task, data);
}

// The size is taken from frame 0, the same frame MenuFrame_DrawTile draws. A missing tile measures
// 0, which the row and column code relies on to leave it out.
static int32_t MenuFrame_TileWidth(const Sprite* s) { return s != nullptr && s->frames != nullptr ? s->frames[0].width : 0; }
static int32_t MenuFrame_TileHeight(const Sprite* s) {
    return s != nullptr && s->frames != nullptr ? s->frames[0].height : 0;
}

static void MenuFrame_DrawTile(const Sprite* tile, int32_t x, int32_t y) {
    if (tile != nullptr) {
        Draw2D_Sprite(tile, 0, static_cast<float>(x), static_cast<float>(y), 128.0f, 128.0f, 128.0f, 0, 0);
    }
}

/*
MenuFrame_DrawRow: a corner, whole edge tiles, the other corner; a missing
tile takes no room. With `up` the row is drawn upwards from y. Returns the
row's height.
*/
static int32_t MenuFrame_DrawRow(const Sprite* left, const Sprite* edge, const Sprite* right, int32_t x, int32_t y,
                                 int32_t width, int up) {
    int32_t lw = MenuFrame_TileWidth(left), rw = MenuFrame_TileWidth(right), ew = MenuFrame_TileWidth(edge);
    int32_t rowH = MenuFrame_TileHeight(left);
    if (MenuFrame_TileHeight(edge) > rowH) {
        rowH = MenuFrame_TileHeight(edge);
    }
    if (MenuFrame_TileHeight(right) > rowH) {
        rowH = MenuFrame_TileHeight(right);
    }
    // All tiles of a row share one top, set by the tallest of the three. A row drawn upwards thus
    // ends exactly at y, which lets the caller pass the frame's bottom edge.
    int32_t top = up ? y - rowH : y;
    MenuFrame_DrawTile(left, x, top);
    // Only whole edge tiles are drawn. With width 200, corners of 16 and an edge tile of 32, (200
    // - 32) / 32 gives 5 tiles. The test on ew prevents a division by zero when the edge tile is
    // missing.
    int32_t count = ew > 0 ? (width - lw - rw) / ew : 0;
    for (int32_t i = 0; i < count; i++) {
        MenuFrame_DrawTile(edge, x + lw + i * ew, top);
    }
    // With edge tiles present, the right corner follows directly after the last one, so no gap
    // opens in the row: in the example above it stands at 16 + 5 * 32 = 176. Without them it is
    // set flush with the frame's right side.
    int32_t rightX = count > 0 ? x + lw + count * ew : x + width - rw;
    MenuFrame_DrawTile(right, rightX, top);
    return rowH;
}

static void MenuFrame_OnDraw(QTask* task, void*) {
    MenuWindow_OnDraw(task, nullptr);
    MenuFrame* f = reinterpret_cast<MenuFrame*>(task);
    const Sprite* const* t = f->tiles;
    int32_t x = MenuWindow_ToScreenX(f->window.x);
    int32_t y = MenuWindow_ToScreenY(f->window.y);
    int32_t w = f->window.width, h = f->window.height;
    // The tiles are numbered clockwise from the top left corner: 0 to 2 along the top, 3 on the
    // right, 4 to 6 along the bottom from right to left, and 7 on the left. That is why the bottom
    // row is passed as 6, 5, 4.
    int32_t topH = MenuFrame_DrawRow(t[0], t[1], t[2], x, y, w, 0);
    int32_t bottomH = MenuFrame_DrawRow(t[6], t[5], t[4], x, y + h, w, 1);
    int32_t free = h - topH - bottomH;
    int32_t leftH = MenuFrame_TileHeight(t[7]);
    int32_t rightH = MenuFrame_TileHeight(t[3]);
    // The side columns fill the height left between the two rows with whole tiles: 68 units and a
    // tile of 20 give 3. The height is tested before the division, so a missing tile ends the loop
    // at once, and a frame too low for its rows gets no side tiles.
    for (int32_t i = 0; leftH > 0 && i < free / leftH; i++) {
        MenuFrame_DrawTile(t[7], x, y + topH + i * leftH);
    }
    for (int32_t i = 0; rightH > 0 && i < free / rightH; i++) {
        MenuFrame_DrawTile(t[3], x + w - MenuFrame_TileWidth(t[3]), y + topH + i * rightH);
    }
}

/*
MenuFrame_OnRun: a selectable frame is one item of the manager's list: it
takes the selection when the pointer enters it and hands its key and
highlight to the windows inside it.
*/
static void MenuFrame_OnRun(QTask* task, void*) {
    MenuFrame* f = reinterpret_cast<MenuFrame*>(task);
    MenuWindow* w = &f->window;
    if (w->selectable) {
        MenuWindow_GetMouseState(w, w->x, w->y, w->width, w->height, nullptr, nullptr);
        // Only the moment of entering counts. A pointer resting on the frame does not take the
        // selection back after it has moved elsewhere.
        if (w->hovered && !w->wasHovered) {
            MenuManager_SetActiveItem(w->manager, w);
        }
        for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
            // Children that are not menu windows have no inputCode or highlight field, so the cast
            // is allowed only after this check.
            if (MenuWindow_Is(child)) {
                MenuWindow* c = reinterpret_cast<MenuWindow*>(child);
                c->inputCode = w->inputCode;
                c->highlighted = w->highlighted;
            }
        }
    }
    // The key is cleared after it was copied to the children and before the base step, so it
    // counts for one run only. A frame that is not selectable drops its key here too.
    w->inputCode = 0;
    MenuWindow_OnRun(task, nullptr);
}

static void MenuFrame_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = menuframe_params; }

void MenuFrame_Register() {
    menuframe_type = TaskType_Create(0, sizeof(MenuFrame), "MenuFrame", MenuWindow_GetTypeID());
    TaskType_SetHandler(menuframe_type, QTASK_EVENT_CREATE, MenuFrame_OnCreate);
    // The frame has nothing of its own to release: its tiles are pointers found through the
    // manager.
    TaskType_SetHandlerNoArg(menuframe_type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandlerNoArg(menuframe_type, QTASK_EVENT_RUN, MenuFrame_OnRun);
    TaskType_SetHandlerNoArg(menuframe_type, Screen_GetDrawEvent(), MenuFrame_OnDraw);
    TaskType_SetHandler(menuframe_type, Param_GetUpdateInternalDataEvent(), MenuFrame_OnUpdateInternalData);
    TaskType_SetHandler(menuframe_type, Param_GetParameterListEvent(), MenuFrame_OnGetParameterList);
    TaskType_SetHandler(menuframe_type, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    ParamList* p = ParamList_Create(11);
    menuframe_params = p;
    ParamList_Add(p, "Sprite Resource", ParamType_GetString32(), offsetof(MenuFrame, spriteName), 7, nullptr);
    ParamList_AddRanged(p, offsetof(MenuFrame, window.x), ParamType_GetInt32(), "X-Pos", 7, 0.0, 640.0);
    ParamList_AddRanged(p, offsetof(MenuFrame, window.y), ParamType_GetInt32(), "Y-Pos", 7, 0.0, 640.0);
    ParamList_AddRanged(p, offsetof(MenuFrame, window.width), ParamType_GetInt32(), "Width", 7, 0.0, 640.0);
    ParamList_AddRanged(p, offsetof(MenuFrame, window.height), ParamType_GetInt32(), "Height", 7, 0.0, 640.0);
    ParamList_Add(p, "LineUpMode", ParamType_GetInt32(), offsetof(MenuFrame, window.lineUpMode), 7, nullptr);
    ParamList_Add(p, "AlignmentMode", ParamType_GetInt32(), offsetof(MenuFrame, window.hAlign), 7, nullptr);
    ParamList_Add(p, "X-Spacing", ParamType_GetInt16(), offsetof(MenuFrame, window.xSpacing), 7, nullptr);
    ParamList_Add(p, "Y-Spacing", ParamType_GetInt16(), offsetof(MenuFrame, window.ySpacing), 7, nullptr);
    ParamList_Add(p, "Is Selectable", ParamType_GetBool8(), offsetof(MenuFrame, window.selectable), 7, nullptr);
}

void MenuFrame_Unregister() {
    ParamList_Free(menuframe_params);
    menuframe_params = nullptr;
    TaskType_DeleteAndClear(&menuframe_type);
}

uint16_t MenuFrame_GetTypeID() { return menuframe_type; }

// ---------------------------------------------------------------------------
// MenuLoader

static void MenuLoader_OnCreate(QTask* task, void*) {
    MenuLoader* l = reinterpret_cast<MenuLoader*>(task);
    l->path[0] = '\0';
    l->load = 0;
    l->remove = 0;
}

/*
MenuLoader_OnUpdateInternalData: the designer's two buttons: the menu under
the running game's screen is deleted, and with Load the named script is
loaded there and shown at once.
*/
static void MenuLoader_OnUpdateInternalData(QTask* task, void*) {
    MenuLoader* l = reinterpret_cast<MenuLoader*>(task);
    if (!l->load && !l->remove) {
        return;
    }
    QTask* game = Game_GetCurrent();
    // The type id is compared with the limit first, so no search is made with an id that was never
    // registered.
    QTask* gameScreen = game != nullptr && GameScreen_Type < QTASK_MAX_TYPES ? Task_FindChild(game, GameScreen_Type)
                                                                              : nullptr;
    if (gameScreen != nullptr) {
        QTask* old = Task_FindChild(gameScreen, MenuManager_GetTypeID());
        if (old != nullptr) {
            // The ids are cleared while the old menu's tasks still exist, so this has to come
            // before the delete.
            LevelQTaskID_ClearDefined(old);
            Task_Delete(old);
        }
    }
    // Both buttons are reset before anything is loaded, so the next update of this task does not
    // repeat the action. They are reset even when no game is running.
    int load = l->load;
    l->load = 0;
    l->remove = 0;
    // The old menu has already been deleted here, whichever button was pressed. Load with an empty
    // path, or one that does not exist, therefore has the same effect as Delete.
    if (load && gameScreen != nullptr && l->path[0] != '\0' && Resource_Exists(l->path)) {
        MenuManager_Load(gameScreen, l->path, 0, 1, 0);
    }
}

static void MenuLoader_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = menuloader_params; }

void MenuLoader_Register() {
    menuloader_type = TaskType_Create(0, sizeof(MenuLoader), "MenuLoader", QTask_GetTypeID());
    TaskType_SetHandler(menuloader_type, QTASK_EVENT_CREATE, MenuLoader_OnCreate);
    TaskType_SetHandlerNoArg(menuloader_type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandlerNoArg(menuloader_type, QTASK_EVENT_RUN, QTask_Nothing);
    TaskType_SetHandler(menuloader_type, Param_GetUpdateInternalDataEvent(), MenuLoader_OnUpdateInternalData);
    TaskType_SetHandler(menuloader_type, Param_GetParameterListEvent(), MenuLoader_OnGetParameterList);
    TaskType_SetHandler(menuloader_type, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    menuloader_params = ParamList_Create(3);
    ParamList_Add(menuloader_params, "Menu task path", ParamType_GetString256(), offsetof(MenuLoader, path), 7,
                  nullptr);
    ParamList_Add(menuloader_params, "Load", ParamType_GetPushButton(), offsetof(MenuLoader, load), 6, nullptr);
    ParamList_Add(menuloader_params, "Delete", ParamType_GetPushButton(), offsetof(MenuLoader, remove), 6, nullptr);
}

void MenuLoader_Unregister() {
    ParamList_Free(menuloader_params);
    menuloader_params = nullptr;
    TaskType_DeleteAndClear(&menuloader_type);
}

uint16_t MenuLoader_GetTypeID() { return menuloader_type; }
