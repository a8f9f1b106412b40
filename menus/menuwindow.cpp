// Menu windows: the base type of the menu widgets, the layout of a window
// tree, the mouse test and the background box.
#include "menus/menuwindow.h"

#include <cstring>

#include "core/param.h"
#include "menus/menumanager.h"
#include "menus/menutext.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/qvertex.h"
#include "render/screen.h"

// Lays out a tree of rectangles in menu space, tests them against the manager's mouse state and
// draws their background box. A layout starts when a window gets GetSizeEvent: it gathers its
// children's sizes with FormatEvent, places them with SetPosEvent through one shared MenuLineUp
// record, then sends GetSizeEvent on so that they do the same for their own children. Positions
// stay in menu space and become screen pixels when the box is drawn. The ids below are filled by
// MenuWindow_Register, which has to run before a window is created or one of these events is sent.
static uint16_t menuwindow_type = QTASK_TYPE_UNDEFINED;
static uint16_t menuwindow_getSizeEvent = QTASK_EVENT_UNDEFINED;
static uint16_t menuwindow_setPosEvent = QTASK_EVENT_UNDEFINED;
static uint16_t menuwindow_formatEvent = QTASK_EVENT_UNDEFINED;
static uint16_t menuwindow_initDataEvent = QTASK_EVENT_UNDEFINED;
static uint16_t menuwindow_changeDataEvent = QTASK_EVENT_UNDEFINED;
static uint16_t menuwindow_changeLanguageEvent = QTASK_EVENT_UNDEFINED;

int32_t MenuWindow_ScreenWidth() {
    // The mode is asked for only once one is set; a missing mode or a width of zero or less falls
    // back to the menu space, so the result is always positive.
    const DisplayMode* mode = Display_IsModeSet() ? Display_GetMode() : nullptr;
    return mode != nullptr && mode->width > 0 ? mode->width : MENU_SPACE_WIDTH;
}

int32_t MenuWindow_ScreenHeight() {
    const DisplayMode* mode = Display_IsModeSet() ? Display_GetMode() : nullptr;
    return mode != nullptr && mode->height > 0 ? mode->height : MENU_SPACE_HEIGHT;
}

// Shifts by half the difference between screen and menu space. On a screen 1024 pixels wide, x = 0
// becomes 0 + 512 - 320 = 192.
int32_t MenuWindow_ToScreenX(int32_t x) { return x + MenuWindow_ScreenWidth() / 2 - MENU_SPACE_WIDTH / 2; }
int32_t MenuWindow_ToScreenY(int32_t y) { return y + MenuWindow_ScreenHeight() / 2 - MENU_SPACE_HEIGHT / 2; }

bool MenuWindow_Is(const QTask* task) {
    // The range test comes first, so an id outside the type range never reaches TaskType_IsA.
    return task != nullptr && menuwindow_type < QTASK_MAX_TYPES && TaskType_IsA(task->type, menuwindow_type);
}

/*
MenuWindow_OnCreate: the defaults; the manager is the creation data when
given, else the nearest MenuManager above the window (none outside a menu).
*/
void MenuWindow_OnCreate(QTask* task, void* data) {
    // The cast relies on the QTask being the first member of MenuWindow; a derived widget needs
    // its MenuWindow first for the same reason.
    MenuWindow* w = reinterpret_cast<MenuWindow*>(task);
    w->x = 0;
    w->y = 0;
    w->width = 0;
    w->height = 0;
    w->xSpacing = 4;
    w->ySpacing = 4;
    w->lineUpMode = LINEUPMODE_NONE;
    w->hAlign = ALIGNMODE_NONE;
    w->vAlign = 0;
    w->wasHovered = w->hovered = w->held = w->clicked = 0;
    w->selectable = w->highlighted = w->tabStop = w->tabFocus = 0;
    w->inputCode = 0;
    if (data != nullptr) {
        // The creation data is taken as a manager without a check, so a derived type that forwards
        // its data here must pass a manager or null.
        w->manager = static_cast<MenuManager*>(data);
    } else {
        w->manager = reinterpret_cast<MenuManager*>(Task_FindAncestor(task, MenuManager_GetTypeID()));
    }
}

void MenuWindow_OnRun(QTask* task, void*) { Task_SendEventToChildren(task, QTASK_EVENT_RUN, nullptr); }

void MenuWindow_OnDraw(QTask* task, void*) { Task_SendEventToChildren(task, Screen_GetDrawEvent(), nullptr); }

/*
MenuWindow_OnUpdateInternalData: during a menu load nothing; after a single
widget's parameters were edited, its screen is laid out again.
*/
void MenuWindow_OnUpdateInternalData(QTask* task, void* data) {
    // Null data counts as a single edit, just like a pointer to zero; only a nonzero value skips
    // the layout.
    if (data != nullptr && *static_cast<int32_t*>(data) != 0) {
        return;
    }
    MenuWindow* w = reinterpret_cast<MenuWindow*>(task);
    if (w->manager != nullptr) {
        MenuManager_SendGetSize(w->manager);
    }
}

static void MenuWindow_OnFormat(QTask* task, void* data) {
    MenuWindow* w = reinterpret_cast<MenuWindow*>(task);
    MenuSizeRecord* size = static_cast<MenuSizeRecord*>(data);
    // Setting valid is what gets the window counted in its parent's line-up; the size alone is
    // ignored.
    size->valid = 1;
    size->width = w->width;
    size->height = w->height;
}

/*
MenuWindow_OnGetSize: the layout. The children that answer FormatEvent
give their count and total size; the line-up mode turns them into a cursor
and a step, each child is placed, and then laid out itself (top-down).
*/
static void MenuWindow_OnGetSize(QTask* task, void*) {
    MenuWindow* w = reinterpret_cast<MenuWindow*>(task);
    MenuLineUp lineUp{};
    lineUp.parent = w;
    // Without a line-up mode the record keeps both direction flags at zero, and each child falls
    // back on its own align modes.
    int32_t mode = w->lineUpMode;
    if (mode != LINEUPMODE_NONE) {
        int32_t n = 0, sumW = 0, sumH = 0;
        // A text selection as the first child: its texts are the ones lined up.
        QTask* first = Task_GetFirstChild(task);
        QTask* sized = MenuTextSelection_Is(first) ? Task_GetFirstChild(first) : first;
        for (QTask* child = sized; child != nullptr; child = Task_GetNextSibling(child)) {
            // A fresh record for each child, so one that does not answer stays invalid and adds
            // neither to the count nor to the sums.
            MenuSizeRecord size{0, 0, 0};
            Task_SendEvent(child, menuwindow_formatEvent, &size);
            if (size.valid) {
                n++;
                sumW += size.width;
                sumH += size.height;
            }
        }
        // The number of gaps between n children, kept at 1 or more so that the fill-out modes
        // never divide by zero with no child or a single one.
        int32_t d = n >= 2 ? n - 1 : 1;
        int32_t sx = w->xSpacing, sy = w->ySpacing;
        switch (mode) {
            case LINEUPMODE_VERT_TOP:
                lineUp.vertical = 1;
                lineUp.yCursor = w->y + sy;
                lineUp.yStep = sy;
                break;
            case LINEUPMODE_VERT_CENTRE: {
                // Equal gaps before, between and after the children. With height 200 and three
                // children of 20, c = (200 - 60) / 4 = 35, which puts them at 35, 90 and 145 and
                // leaves 35 below. Dividing by n + 1 also holds for n = 0.
                int32_t c = (w->height - sumH) / (n + 1);
                lineUp.vertical = 1;
                lineUp.yCursor = w->y + c;
                lineUp.yStep = c;
                break;
            }
            case LINEUPMODE_VERT_BOTTOM:
                lineUp.vertical = 1;
                // Reserves one spacing after each child, the last included. With height 200,
                // spacing 4 and three children of 20, the cursor starts at 200 - 12 - 60 = 128 and
                // the last child ends at 196.
                lineUp.yCursor = w->y + w->height - n * sy - sumH;
                lineUp.yStep = sy;
                break;
            case LINEUPMODE_HOR_LEFT:
                lineUp.horizontal = 1;
                lineUp.xCursor = w->x + sx;
                lineUp.xStep = sx;
                break;
            case LINEUPMODE_HOR_CENTRE: {
                int32_t c = (w->width - sumW) / (n + 1);
                lineUp.horizontal = 1;
                lineUp.xCursor = w->x + c;
                lineUp.xStep = c;
                break;
            }
            case LINEUPMODE_HOR_RIGHT:
                lineUp.horizontal = 1;
                lineUp.xCursor = w->x + w->width - n * sx - sumW;
                lineUp.xStep = sx;
                break;
            case LINEUPMODE_VERT_FILLOUT:
                lineUp.vertical = 1;
                lineUp.yCursor = w->y + sy;
                // The spacing is kept at both ends and the rest is shared between the gaps. With
                // height 200, spacing 4 and three children of 20, the step is (200 - 8 - 60) / 2 =
                // 66, giving 4, 90 and 176. Children too large for the window make the step
                // negative and overlap.
                lineUp.yStep = (w->height - 2 * sy - sumH) / d;
                break;
            case LINEUPMODE_HOR_FILLOUT:
                lineUp.horizontal = 1;
                lineUp.xCursor = w->x + sx;
                lineUp.xStep = (w->width - 2 * sx - sumW) / d;
                break;
            default:
                // An unknown mode (a script value out of range) lines up nothing.
                break;
        }
    }
    // Placing comes before the children's own layout, because each child lays out its children
    // from its own x and y. All children share this one record, so each placement moves the cursor
    // for the next.
    Task_SendEventToChildren(task, menuwindow_setPosEvent, &lineUp);
    Task_SendEventToChildren(task, menuwindow_getSizeEvent, nullptr);
}

/*
MenuWindow_OnSetPos: placement by the parent's line-up record, or by this
window's own align modes where the parent lines nothing up.
*/
static void MenuWindow_OnSetPos(QTask* task, void* data) {
    MenuWindow* w = reinterpret_cast<MenuWindow*>(task);
    MenuLineUp* r = static_cast<MenuLineUp*>(data);
    MenuWindow* parent = r->parent;
    // The line-up decides one axis only; the other still follows this window's own align mode, or
    // keeps its old value when that is none.
    if (r->horizontal) {
        w->x = r->xCursor;
        // Moves the shared cursor past this child and one gap, ready for the next sibling.
        r->xCursor += w->width + r->xStep;
    } else if (parent != nullptr) {
        if (w->hAlign == ALIGNMODE_CENTRE) {
            // The shift rounds an odd negative difference down, unlike the division used for y: a
            // child 5 wider than its parent gets -3 here, while one 5 taller gets -2 there.
            w->x = parent->x + ((parent->width - w->width) >> 1);
        } else if (w->hAlign == ALIGNMODE_LEFT) {
            w->x = parent->x;
        }
    }
    if (r->vertical) {
        w->y = r->yCursor;
        r->yCursor += w->height + r->yStep;
    } else if (parent != nullptr && w->vAlign == 1) {
        w->y = parent->y + (parent->height - w->height) / 2;
    }
    r->placed = 1;
}

// The base window has no data of its own to load, so this and the next two handlers only carry the
// event further down the tree.
static void MenuWindow_PassInitData(QTask* task, void*) {
    Task_SendEventToChildren(task, menuwindow_initDataEvent, nullptr);
}
static void MenuWindow_PassChangeData(QTask* task, void*) {
    Task_SendEventToChildren(task, menuwindow_changeDataEvent, nullptr);
}
static void MenuWindow_PassChangeLanguage(QTask* task, void*) {
    Task_SendEventToChildren(task, menuwindow_changeLanguageEvent, nullptr);
}

/*
MenuWindow_GetMouseState: strict on all four edges, and only while the
pointer moved or a button acted, so a resting pointer is never inside.
*/
void MenuWindow_GetMouseState(MenuWindow* w, int32_t x, int32_t y, int32_t width, int32_t height, int32_t* mouseX,
                              int32_t* mouseY) {
    MenuManager* m = w->manager;
    if (m == nullptr) {
        // The four flags and both outputs keep their old values here, so callers should set the
        // outputs beforehand.
        return;
    }
    int moved = MenuManager_GetCursorMoved(m);
    // With x = 10 and width = 100, a pointer at 10 or at 110 is outside.
    bool inside = (moved || m->mousePressed || m->mouseHeld || m->mouseReleased) && x < m->mouseX &&
                  m->mouseX < x + width && y < m->mouseY && m->mouseY < y + height;
    // The old flags are read before they are overwritten, since the click and wasHovered depend on
    // the previous call. The test should therefore run once per step for a window.
    uint8_t oldHeld = w->held;
    uint8_t oldHovered = w->hovered;
    // A press inside starts the hold, which then lasts while the button stays down, even when the
    // pointer leaves the rectangle.
    uint8_t newHeld = static_cast<uint8_t>((m->mouseHeld && oldHeld) || (m->mousePressed && inside));
    w->held = newHeld;
    // A click needs both a hold from an earlier call and a release inside; pressing here and
    // releasing elsewhere gives none.
    w->clicked = static_cast<uint8_t>(oldHeld && m->mouseReleased && inside);
    // While the button is down, only the window that holds it can be hovered, so dragging across
    // other widgets does not light them up.
    w->hovered = static_cast<uint8_t>(inside && (!m->mouseHeld || newHeld));
    // On the manager's first run the window counts as hovered before, so a pointer already over it
    // does not look like a new hover.
    w->wasHovered = static_cast<uint8_t>(oldHovered || m->firstRun);
    if (mouseX != nullptr) {
        *mouseX = m->mouseX;
    }
    if (mouseY != nullptr) {
        *mouseY = m->mouseY;
    }
}

/*
MenuWindow_DrawBox: the outline as a closed line strip (left and top edges
one pixel inside, right and bottom on the far edges), then the black fill.
*/
void MenuWindow_DrawBox(MenuWindow* w, float scale, float alpha, int highlighted) {
    float x0 = static_cast<float>(MenuWindow_ToScreenX(w->x) + 1);
    float y0 = static_cast<float>(MenuWindow_ToScreenY(w->y) + 1);
    float x1 = static_cast<float>(MenuWindow_ToScreenX(w->x + w->width));
    float y1 = static_cast<float>(MenuWindow_ToScreenY(w->y + w->height));
    // The normal outline is at 0.4 of the given alpha, the highlighted one at the full alpha. The
    // scale affects only the fill further down.
    float r = 0.4f, g = 0.6f, b = 1.0f, a = 0.4f * alpha;
    if (highlighted) {
        r = 0.9f;
        g = 0.9f;
        b = 1.0f;
        a = alpha;
    }
    QVertex v[5];
    // The fifth point repeats the first to close the strip.
    const float px[5] = {x0, x1, x1, x0, x0};
    const float py[5] = {y0, y0, y1, y1, y0};
    for (int i = 0; i < 5; i++) {
        v[i] = QVertex{px[i], py[i], 1.0f, 0.0f, 0.0f, a, r, g, b};
    }
    // Vertex alpha is requested only for an outline that is not practically opaque: a highlighted
    // box at alpha 1 goes without it, a normal one at alpha 1 has 0.4 and uses it.
    QVertexStrip strip{QVERTEX_STRIP_LINE, a <= 0.99f ? QVERTEX_VERTEX_ALPHA : 0u, 0, 5, v};
    QVertex_RegisterStrip(&strip);
    Draw2D_RectAlpha(static_cast<float>(MenuWindow_ToScreenX(w->x)), static_cast<float>(MenuWindow_ToScreenY(w->y)),
                     static_cast<float>(w->width), static_cast<float>(w->height), 0.0f, 0.0f, 0.0f,
                     0.9f * scale * alpha, QVERTEX_VERTEX_ALPHA, 0);
}

// The manager travels as the creation data to MenuWindow_OnCreate; with null the window looks for
// one among its ancestors.
QTask* MenuWindow_New(QTask* parent, MenuManager* manager) { return Task_Create(menuwindow_type, parent, manager); }

void MenuWindow_Register() {
    // The type comes first because the events are created on it, and the handlers last because
    // they need the event ids. The QTask type and the draw and update events must already be
    // registered, as their ids are read here.
    menuwindow_type = TaskType_Create(0, sizeof(MenuWindow), "MenuWindow", QTask_GetTypeID());
    menuwindow_getSizeEvent = TaskEvent_CreateNoArg(menuwindow_type, "GetSizeEvent");
    menuwindow_setPosEvent = TaskEvent_Create(menuwindow_type, "SetPosEvent");
    menuwindow_formatEvent = TaskEvent_Create(menuwindow_type, "FormatEvent");
    menuwindow_initDataEvent = TaskEvent_CreateNoArg(menuwindow_type, "InitDataEvent");
    menuwindow_changeDataEvent = TaskEvent_CreateNoArg(menuwindow_type, "ChangeDataEvent");
    menuwindow_changeLanguageEvent = TaskEvent_CreateNoArg(menuwindow_type, "ChangeLanguageEvent");
    TaskType_SetHandler(menuwindow_type, QTASK_EVENT_CREATE, MenuWindow_OnCreate);
    TaskType_SetHandlerNoArg(menuwindow_type, QTASK_EVENT_RUN, MenuWindow_OnRun);
    TaskType_SetHandlerNoArg(menuwindow_type, Screen_GetDrawEvent(), MenuWindow_OnDraw);
    TaskType_SetHandler(menuwindow_type, Param_GetUpdateInternalDataEvent(), MenuWindow_OnUpdateInternalData);
    TaskType_SetHandlerNoArg(menuwindow_type, menuwindow_getSizeEvent, MenuWindow_OnGetSize);
    TaskType_SetHandler(menuwindow_type, menuwindow_setPosEvent, MenuWindow_OnSetPos);
    TaskType_SetHandler(menuwindow_type, menuwindow_formatEvent, MenuWindow_OnFormat);
    TaskType_SetHandlerNoArg(menuwindow_type, menuwindow_initDataEvent, MenuWindow_PassInitData);
    TaskType_SetHandlerNoArg(menuwindow_type, menuwindow_changeDataEvent, MenuWindow_PassChangeData);
    TaskType_SetHandlerNoArg(menuwindow_type, menuwindow_changeLanguageEvent, MenuWindow_PassChangeLanguage);
}

void MenuWindow_Unregister() {
    // Takes things down in the reverse order of registration: the events go while their type still
    // exists, the type last.
    TaskEvent_DeleteAndClear(&menuwindow_changeLanguageEvent);
    TaskEvent_DeleteAndClear(&menuwindow_changeDataEvent);
    TaskEvent_DeleteAndClear(&menuwindow_initDataEvent);
    TaskEvent_DeleteAndClear(&menuwindow_formatEvent);
    TaskEvent_DeleteAndClear(&menuwindow_setPosEvent);
    TaskEvent_DeleteAndClear(&menuwindow_getSizeEvent);
    TaskType_DeleteAndClear(&menuwindow_type);
}

// The getters return the id as it is now, so a value fetched before MenuWindow_Register is still
// the undefined one; derived types have to register after this one.
uint16_t MenuWindow_GetTypeID() { return menuwindow_type; }
uint16_t MenuWindow_GetSizeEvent() { return menuwindow_getSizeEvent; }
uint16_t MenuWindow_GetSetPosEvent() { return menuwindow_setPosEvent; }
uint16_t MenuWindow_GetFormatEvent() { return menuwindow_formatEvent; }
uint16_t MenuWindow_GetInitDataEvent() { return menuwindow_initDataEvent; }
uint16_t MenuWindow_GetChangeDataEvent() { return menuwindow_changeDataEvent; }
uint16_t MenuWindow_GetChangeLanguageEvent() { return menuwindow_changeLanguageEvent; }
