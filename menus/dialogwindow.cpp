// Dialog windows: the framed popup panel.
#include "menus/dialogwindow.h"

#include <cstddef>

#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "menus/menumanager.h"
#include "render/draw2d.h"
#include "render/qvertex.h"
#include "render/screen.h"

// Builds the popup panel on top of a menu window: creation and child drawing go to the MenuWindow
// handlers first, and the dialog then adds its own alignment, swap-keys flag and frame. The
// manager's drawn fade level drives both how far the frame has opened and how strong its lines
// are, through one factor from 0 to 1. The type number and the parameter list are shared by the
// handlers from Register to Unregister. Register reads the menu window's type and event numbers,
// so those must exist first.
static uint16_t dialogwindow_type = QTASK_TYPE_UNDEFINED;
static ParamList* dialogwindow_params;

// The frame line colour, on the 0..128 scale.
static const float dialogwindow_lineColour[3] = {65.28f, 80.64f, 125.44f};

// The base handler runs first, so that the dialog's alignment and selectable values are the ones
// left in the window.
static void DialogWindow_OnCreate(QTask* task, void* data) {
    MenuWindow_OnCreate(task, data);
    DialogWindow* d = reinterpret_cast<DialogWindow*>(task);
    d->window.hAlign = ALIGNMODE_CENTRE;
    d->window.vAlign = 1;
    d->window.selectable = 0;
    d->swapKeys = 1;
}

bool DialogWindow_Is(const QTask* task) {
    // The null test and the range test come before TaskType_IsA, so it is not asked about a null
    // task or a type number at or above QTASK_MAX_TYPES.
    return task != nullptr && dialogwindow_type < QTASK_MAX_TYPES && TaskType_IsA(task->type, dialogwindow_type);
}

int DialogWindow_GetSwapKeys(const QTask* dialog) {
    return DialogWindow_Is(dialog) ? reinterpret_cast<const DialogWindow*>(dialog)->swapKeys != 0 : 0;
}

// Fade level over 8, held to 0..1: level 4 gives 0.5, level 12 gives 1 and a negative level gives
// 0.
static float DialogWindow_Opening(int32_t fade) {
    float a = static_cast<float>(fade) / 8.0f;
    return a > 1.0f ? 1.0f : (a < 0.0f ? 0.0f : a);
}

// Moves both edges in by the same share of half the width. A dialog 400 wide at screen x 100 has,
// at fade 4, an inset of 0.5 * 400 / 2 = 100 and edges at 200 and 400; at fade 0 both edges sit at
// 300, and from fade 8 on they are 100 and 500.
void DialogWindow_FrameEdges(const DialogWindow* d, int32_t fade, float* left, float* right) {
    float a = DialogWindow_Opening(fade);
    float l = static_cast<float>(MenuWindow_ToScreenX(d->window.x));
    float r = l + static_cast<float>(d->window.width);
    float inset = (1.0f - a) * (r - l) / 2.0f;
    *left = l + inset;
    *right = r - inset;
}

static void DialogWindow_Line(float x0, float y0, float x1, float y1, float alpha) {
    Draw2D_Line(x0, y0, 1.0f, x1, y1, 1.0f, dialogwindow_lineColour, dialogwindow_lineColour, alpha, 1.0f,
                QVERTEX_VERTEX_ALPHA, 0);
}

// One panel: the band in its upper colour, the body a vertical gradient to its lower colour.
static void DialogWindow_Panel(float left, float top, float right, float band, float bottom, const float upper[3],
                               float upperAlpha, const float lower[3], float lowerAlpha) {
    // Panel colours come in as 0..1 and are drawn on the 0..128 scale, so 0.5 becomes 64;
    // dialogwindow_lineColour is on that scale already.
    float u[3] = {upper[0] * 128.0f, upper[1] * 128.0f, upper[2] * 128.0f};
    float l[3] = {lower[0] * 128.0f, lower[1] * 128.0f, lower[2] * 128.0f};
    Draw2D_RectAlpha(left, top, right - left, band - top, u[0], u[1], u[2], upperAlpha, QVERTEX_VERTEX_ALPHA, 0);
    // The first two corners repeat the band's colour and alpha, so the gradient starts at the
    // band's lower edge without a step.
    const float colours[4][3] = {{u[0], u[1], u[2]}, {u[0], u[1], u[2]}, {l[0], l[1], l[2]}, {l[0], l[1], l[2]}};
    const float alphas[4] = {upperAlpha, upperAlpha, lowerAlpha, lowerAlpha};
    Draw2D_GradientRect(left, band, right - left, bottom - band, colours, alphas, 1.0f, QVERTEX_VERTEX_ALPHA, 0);
}

/*
DialogWindow_OnDraw: the children, then the frame behind them: it opens
from its centre in the first half of a fade-in; lines, a band 20 units
under the top edge, and four translucent panels.
*/
static void DialogWindow_OnDraw(QTask* task, void*) {
    MenuWindow_OnDraw(task, nullptr);
    DialogWindow* d = reinterpret_cast<DialogWindow*>(task);
    // A dialog without a manager has no fade to follow and is drawn fully open.
    int32_t fade = d->window.manager != nullptr ? d->window.manager->drawnFade : MENUMANAGER_FADE_FULL;
    float a = DialogWindow_Opening(fade);
    float left = 0.0f, right = 0.0f;
    DialogWindow_FrameEdges(d, fade, &left, &right);
    // At fade 0 the edges meet, and a dialog of zero width never parts them; there is nothing to
    // frame then.
    if (right <= left) {
        return;
    }
    // Only the left and right edges move while the frame opens; top and bottom stand at their
    // final place from the start.
    float top = static_cast<float>(MenuWindow_ToScreenY(d->window.y));
    float bottom = top + static_cast<float>(d->window.height);
    float band = top + 20.0f;
    float lineAlpha = 0.2f * a;
    DialogWindow_Line(left, top, right, top, lineAlpha);
    DialogWindow_Line(left, top, left, bottom, lineAlpha);
    DialogWindow_Line(right, top, right, bottom, lineAlpha);
    DialogWindow_Line(left, bottom, right, bottom, lineAlpha);
    DialogWindow_Line(left, band, right, band, lineAlpha);
    static const float blue[3] = {0.2f, 0.5f, 1.0f};
    static const float black[3] = {0.0f, 0.0f, 0.0f};
    static const float grey[3] = {0.1f, 0.1f, 0.1f};
    DialogWindow_Panel(left, top, right, band, bottom, blue, 0.2f, black, 0.05f);
    DialogWindow_Panel(left, top, right, band, bottom, blue, 0.01f * a, blue, 0.1f * a);
    DialogWindow_Panel(left, top, right, band, bottom, grey, 0.9f * a, grey, 0.1f * a);
    DialogWindow_Panel(left, top, right, band, bottom, black, 0.6f * a, black, 0.6f * a);
}

// The dialog does nothing itself with the event; the children get it with null data, whatever came
// with the call.
static void DialogWindow_PassInitData(QTask* task, void*) {
    Task_SendEventToChildren(task, MenuWindow_GetInitDataEvent(), nullptr);
}
static void DialogWindow_PassChangeData(QTask* task, void*) {
    Task_SendEventToChildren(task, MenuWindow_GetChangeDataEvent(), nullptr);
}
static void DialogWindow_OnGetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = dialogwindow_params;
}

void DialogWindow_Register() {
    dialogwindow_type = TaskType_Create(0, sizeof(DialogWindow), "DialogWindow", MenuWindow_GetTypeID());
    TaskType_SetHandler(dialogwindow_type, QTASK_EVENT_CREATE, DialogWindow_OnCreate);
    TaskType_SetHandlerNoArg(dialogwindow_type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandlerNoArg(dialogwindow_type, Screen_GetDrawEvent(), DialogWindow_OnDraw);
    TaskType_SetHandlerNoArg(dialogwindow_type, MenuWindow_GetInitDataEvent(), DialogWindow_PassInitData);
    TaskType_SetHandlerNoArg(dialogwindow_type, MenuWindow_GetChangeDataEvent(), DialogWindow_PassChangeData);
    TaskType_SetHandlerNoArg(dialogwindow_type, QTask_GetRegisterLevelScriptSymbolsEvent(), QTask_Nothing);
    TaskType_SetHandlerNoArg(dialogwindow_type, QTask_GetRemoveLevelScriptSymbolsEvent(), QTask_Nothing);
    TaskType_SetHandler(dialogwindow_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(dialogwindow_type, Param_GetParameterListEvent(), DialogWindow_OnGetParameterList);
    TaskType_SetHandler(dialogwindow_type, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    ParamList* p = ParamList_Create(5);
    dialogwindow_params = p;
    ParamList_AddRanged(p, offsetof(DialogWindow, window.x), ParamType_GetInt32(), "X-Pos", 7, 0.0, 640.0);
    ParamList_AddRanged(p, offsetof(DialogWindow, window.y), ParamType_GetInt32(), "Y-Pos", 7, 0.0, 640.0);
    ParamList_AddRanged(p, offsetof(DialogWindow, window.width), ParamType_GetInt32(), "Width", 7, 0.0, 640.0);
    ParamList_AddRanged(p, offsetof(DialogWindow, window.height), ParamType_GetInt32(), "Height", 7, 0.0, 640.0);
    ParamList_AddRanged(p, offsetof(DialogWindow, swapKeys), ParamType_GetBool8(), "SwapKeys", 7, 0.0, 640.0);
}

void DialogWindow_Unregister() {
    ParamList_Free(dialogwindow_params);
    dialogwindow_params = nullptr;
    TaskType_DeleteAndClear(&dialogwindow_type);
}

uint16_t DialogWindow_GetTypeID() { return dialogwindow_type; }
