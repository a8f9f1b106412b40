// Menu buttons.
#include "menus/menubutton.h"

#include <cstddef>

#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "menus/menumanager.h"
#include "render/draw2d.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/sprite.h"

// Implements a clickable sprite as a task type derived from MenuWindow. The sprite is looked up
// through the window's manager and gives the button its size, the run event refreshes the mouse
// state for that rectangle, and the draw event paints the sprite at the same position. An owner
// that wants a reaction runs the button first and then reads its window flags, as the list box
// does.
static uint16_t menubutton_type = QTASK_TYPE_UNDEFINED;
static ParamList* menubutton_params;

static void MenuButton_OnCreate(QTask* task, void* data) {
    // The base handler fills the window part first, so the position set below is the one that
    // stands.
    MenuWindow_OnCreate(task, data);
    MenuButton* b = reinterpret_cast<MenuButton*>(task);
    b->window.x = 320;
    b->window.y = 240;
    b->spriteName[0] = '\0';
    b->sprite = nullptr;
}

// MenuButton_OnUpdateInternalData: the sprite, whose first frame gives the button its size.
static void MenuButton_OnUpdateInternalData(QTask* task, void* data) {
    MenuButton* b = reinterpret_cast<MenuButton*>(task);
    // Without a manager there is nowhere to look, so the sprite pointer keeps its former value.
    if (b->window.manager != nullptr) {
        b->sprite = Resource_FindSprite(b->window.manager, b->spriteName);
    }
    // A missing sprite, or one without frames, gives a size of 0 by 0 instead of reading frame 0.
    bool sized = b->sprite != nullptr && b->sprite->frames != nullptr;
    b->window.width = sized ? b->sprite->frames[0].width : 0;
    b->window.height = sized ? b->sprite->frames[0].height : 0;
    MenuWindow_OnUpdateInternalData(task, data);
}

// Only records the pointer's state in the window for the current rectangle. An owner that moves
// the button must do so before this runs, or the test uses the old place.
static void MenuButton_OnRun(QTask* task, void*) {
    MenuWindow* w = reinterpret_cast<MenuWindow*>(task);
    MenuWindow_GetMouseState(w, w->x, w->y, w->width, w->height, nullptr, nullptr);
}

// MenuButton_OnDraw: the children, then the sprite, appearing in the second half of a fade-in.
static void MenuButton_OnDraw(QTask* task, void*) {
    MenuWindow_OnDraw(task, nullptr);
    MenuButton* b = reinterpret_cast<MenuButton*>(task);
    if (b->sprite == nullptr) {
        return;
    }
    int32_t fade = b->window.manager != nullptr ? b->window.manager->drawnFade : MENUMANAGER_FADE_FULL;
    float alpha = static_cast<float>(fade - 8) / 8.0f;
    // A fade of 8 or less gives no opacity, so drawing stops here; a fade of 10 gives 0.25.
    if (alpha <= 0.0f) {
        return;
    }
    Draw2D_SpriteAlphaDepth(b->sprite, 0, static_cast<float>(MenuWindow_ToScreenX(b->window.x)),
                            static_cast<float>(MenuWindow_ToScreenY(b->window.y)), 128.0f, 128.0f, 128.0f, alpha,
                            1.0f, QVERTEX_VERTEX_ALPHA, 0);
}

static void MenuButton_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = menubutton_params; }

void MenuButton_Register() {
    menubutton_type = TaskType_Create(0, sizeof(MenuButton), "MenuButton", MenuWindow_GetTypeID());
    TaskType_SetHandler(menubutton_type, QTASK_EVENT_CREATE, MenuButton_OnCreate);
    // The button frees nothing of its own: the sprite was only looked up through the manager, not
    // created here.
    TaskType_SetHandlerNoArg(menubutton_type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandlerNoArg(menubutton_type, QTASK_EVENT_RUN, MenuButton_OnRun);
    TaskType_SetHandlerNoArg(menubutton_type, Screen_GetDrawEvent(), MenuButton_OnDraw);
    TaskType_SetHandler(menubutton_type, Param_GetUpdateInternalDataEvent(), MenuButton_OnUpdateInternalData);
    TaskType_SetHandler(menubutton_type, Param_GetParameterListEvent(), MenuButton_OnGetParameterList);
    TaskType_SetHandler(menubutton_type, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    // The single parameter fills spriteName, which is turned into a sprite at the next
    // update-internal-data event.
    menubutton_params = ParamList_Create(1);
    ParamList_Add(menubutton_params, "Sprite Resource", ParamType_GetString32(), offsetof(MenuButton, spriteName), 7,
                  nullptr);
}

void MenuButton_Unregister() {
    ParamList_Free(menubutton_params);
    menubutton_params = nullptr;
    TaskType_DeleteAndClear(&menubutton_type);
}

uint16_t MenuButton_GetTypeID() { return menubutton_type; }

// The type must be registered first. With a NULL parent, as the list box passes, the caller has to
// send the button its events and delete it.
MenuButton* MenuButton_New(QTask* parent) {
    return reinterpret_cast<MenuButton*>(Task_Create(menubutton_type, parent, nullptr));
}
