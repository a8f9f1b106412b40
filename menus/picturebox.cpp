// Picture boxes (see picturebox.h).
#include "menus/picturebox.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/pc_error.h"
#include "menus/menumanager.h"
#include "render/draw2d.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "sound/soundinst.h"

// Registers a task type built on the menu window that shows one sprite out of a keyed list, and
// drives it through level expressions. The fill functions take no box argument: they act on the
// box held in picturebox_filling, which PictureBox_RunFill sets just for the length of an
// evaluation. The init event fills the list and turns names into sprites, the run event handles
// clicks and then chooses the current index and the colour, and the draw event reads what those
// two left. PictureBox_Register must come before the type id is used, and PictureBox_Unregister
// undoes it.
static uint16_t picturebox_type = QTASK_TYPE_UNDEFINED;
static ParamList* picturebox_params;
static PictureBox* picturebox_filling;

PictureBox* PictureBox_GetFilling() { return picturebox_filling; }
void PictureBox_SetFilling(PictureBox* box) { picturebox_filling = box; }

// The duplicate test comes before the capacity test, so offering a known key to a full box is
// refused without a warning. With 32 pictures held, a key already among them returns 0 silently,
// while a new key returns 0 and warns the first time.
int PictureBox_AddItem(const char* spriteName, int32_t key) {
    PictureBox* b = picturebox_filling;
    if (b == nullptr || spriteName == nullptr) {
        return 0;
    }
    for (int i = 0; i < b->count; i++) {
        if (b->pictures[i].key == key) {
            return 0;
        }
    }
    // The list is fixed: a filler that adds more is refused rather than writing past it.
    if (b->count >= PICTUREBOX_MAX_ITEMS) {
        // Cleared in PictureBox_OnCreate and not on a refill, so running "Collect Items" again on
        // a full box stays quiet.
        if (!b->fullWarned) {
            b->fullWarned = 1;
            PC_Warning("PictureBox: more than %d pictures; '%s' (key %d) left out", PICTUREBOX_MAX_ITEMS, spriteName,
                       key);
        }
        return 0;
    }
    PictureBoxItem& item = b->pictures[b->count++];
    // A name of 64 characters or more is cut to 63, and PictureBox_OnInitData then looks up the
    // cut name.
    std::snprintf(item.spriteName, sizeof(item.spriteName), "%s", spriteName);
    item.key = key;
    // Stays null until PictureBox_OnInitData looks the name up. A picture added at another time,
    // say from "Get RGBA", is not drawn before the next init event.
    item.sprite = nullptr;
    return 1;
}

// Values are stored as given, without clamping. PictureBox_OnDraw multiplies red, green and blue
// by 128, so 0.5 is drawn as 64.
void PictureBox_SetRGBA(float red, float green, float blue, float alpha) {
    if (PictureBox* b = picturebox_filling) {
        b->red = red;
        b->green = green;
        b->blue = blue;
        b->alpha = alpha;
    }
}

// Tests the source text, not whether it can be evaluated. A box whose script is written but not
// valid still takes clicks and plays its sound; just the evaluation is skipped.
static bool PictureBox_IsSet(const LevelExpression& e) { return e.source != nullptr && e.source[0] != '\0'; }

// Runs one of the box's fill expressions with the box as the one being filled.
static void PictureBox_RunFill(PictureBox* b, LevelExpression* e) {
    if (!LevelExpression_IsValid(e)) {
        return;
    }
    // The previous box is put back instead of null, so a fill started inside another box's fill
    // returns the outer box to the rest of that script.
    PictureBox* outer = picturebox_filling;
    picturebox_filling = b;
    // The result is dropped: a fill expression works through the calls it makes to
    // PictureBox_AddItem or PictureBox_SetRGBA.
    LevelExpression_Evaluate(e, &b->window.task);
    picturebox_filling = outer;
}

static void PictureBox_OnCreate(QTask* task, void* data) {
    // The base handler runs first so that the box's own defaults below have the last word.
    MenuWindow_OnCreate(task, data);
    PictureBox* b = reinterpret_cast<PictureBox*>(task);
    b->window.x = 320;
    b->window.y = 240;
    b->window.width = 256;
    b->window.height = 192;
    b->window.hAlign = ALIGNMODE_CENTRE;
    b->window.vAlign = 1;
    std::memset(b->pictures, 0, sizeof(b->pictures));
    b->current = 0;
    b->count = 0;
    b->red = b->green = b->blue = b->alpha = 1.0f;
    // These must be initialised before the update event compiles them or the delete event frees
    // them.
    LevelExpression_Init(&b->onClick);
    LevelExpression_Init(&b->collectItems);
    LevelExpression_Init(&b->getActivePicture);
    LevelExpression_Init(&b->getRGBA);
    b->clickSound[0] = '\0';
    b->fullWarned = 0;
}

static void PictureBox_OnDelete(QTask* task, void*) {
    PictureBox* b = reinterpret_cast<PictureBox*>(task);
    // A box deleted during its own fill must not stay the target, or the next fill call would
    // write through a stale pointer.
    if (picturebox_filling == b) {
        picturebox_filling = nullptr;
    }
    LevelExpression_Free(&b->onClick);
    LevelExpression_Free(&b->collectItems);
    LevelExpression_Free(&b->getActivePicture);
    LevelExpression_Free(&b->getRGBA);
}

static void PictureBox_OnUpdateInternalData(QTask* task, void* data) {
    PictureBox* b = reinterpret_cast<PictureBox*>(task);
    // The parameters reach just the source texts of the expressions, so the compiled form has to
    // be renewed here after a change.
    LevelExpression_Compile(&b->onClick, task);
    LevelExpression_Compile(&b->collectItems, task);
    LevelExpression_Compile(&b->getActivePicture, task);
    LevelExpression_Compile(&b->getRGBA, task);
    MenuWindow_OnUpdateInternalData(task, data);
}

/*
PictureBox_OnInitData: the list is filled again (not emptied first: a key
already there is not added twice) and each picture's sprite looked up by
name in the menu's sprites; the first picture is shown.
*/
static void PictureBox_OnInitData(QTask* task, void*) {
    PictureBox* b = reinterpret_cast<PictureBox*>(task);
    // This is 0 even when the list turns out empty, which is why PictureBox_OnDraw checks count as
    // well as the index.
    b->current = 0;
    PictureBox_RunFill(b, &b->collectItems);
    // Runs after the fill and covers pictures kept from an earlier init too, so their sprites are
    // looked up afresh in the present manager.
    for (int i = 0; i < b->count; i++) {
        PictureBoxItem& item = b->pictures[i];
        item.sprite = b->window.manager != nullptr ? Resource_FindSprite(b->window.manager, item.spriteName) : nullptr;
    }
    Task_SendEventToChildren(task, MenuWindow_GetInitDataEvent(), nullptr);
}

static void PictureBox_OnChangeData(QTask* task, void*) {
    Task_SendEventToChildren(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

/*
PictureBox_OnRun: with a click script the box is an item and, while it
shows a picture, a click or Enter runs the script and plays the click
sound. Then the picture shown follows "Get Active Picture" (none when no
picture has its key) and the colour "Get RGBA". Children are not run.
*/
static void PictureBox_OnRun(QTask* task, void*) {
    PictureBox* b = reinterpret_cast<PictureBox*>(task);
    MenuWindow* w = &b->window;
    bool clickable = PictureBox_IsSet(b->onClick);
    if (clickable) {
        w->selectable = 1;
    }
    if (clickable && b->current >= 0) {
        MenuWindow_GetMouseState(w, w->x, w->y, w->width, w->height, nullptr, nullptr);
        if (w->hovered && w->manager != nullptr) {
            MenuManager_SetActiveItem(w->manager, w);
        }
        // Click and Enter share one test, so both arriving in the same run evaluate the script
        // once.
        if (w->clicked || w->inputCode == -7) {
            if (LevelExpression_IsValid(&b->onClick)) {
                LevelExpression_Evaluate(&b->onClick, task);
            }
            if (!Sound_IsSoundOff()) {
                Sound_PlaySample(nullptr, 0, b->clickSound[0] != '\0' ? b->clickSound : "menu_sel");
            }
        }
    }
    // Cleared on each run, even while no picture is shown, so an old input code cannot trigger the
    // script later.
    w->inputCode = 0;
    // Comes after the click script, so a key that the script has just changed selects its picture
    // in this same run. Without a valid expression, current keeps the 0 from the init event.
    if (LevelExpression_IsValid(&b->getActivePicture)) {
        int32_t key = static_cast<int32_t>(LevelExpression_Evaluate(&b->getActivePicture, task));
        b->current = -1;
        for (int i = 0; i < b->count; i++) {
            if (b->pictures[i].key == key) {
                b->current = i;
                break;
            }
        }
    }
    // Evaluated on each run; an expression that sets no colour leaves the previous one in force.
    PictureBox_RunFill(b, &b->getRGBA);
}

/*
PictureBox_OnDraw: the children, then the picture shown stretched over the
box inset by two pixels in the box's colour, then the box (highlighted
while it is the active clickable item showing a picture).
*/
static void PictureBox_OnDraw(QTask* task, void*) {
    PictureBox* b = reinterpret_cast<PictureBox*>(task);
    MenuWindow* w = &b->window;
    int32_t fade = w->manager != nullptr ? w->manager->drawnFade : MENUMANAGER_FADE_FULL;
    // Maps the menu fade to an opacity that starts late: a fade of 8 or less gives 0, 12 gives 0.5
    // and 16 gives 1.
    float f = static_cast<float>(fade - 8) / 8.0f;
    if (f < 0.0f) {
        f = 0.0f;
    }
    MenuWindow_OnDraw(task, nullptr);
    // Covers three ways of having nothing to draw: index -1, an empty list with index 0, and a
    // name for which no sprite was found.
    if (b->count > 0 && b->current >= 0 && b->current < b->count && b->pictures[b->current].sprite != nullptr) {
        float left = static_cast<float>(MenuWindow_ToScreenX(w->x) + 2);
        float top = static_cast<float>(MenuWindow_ToScreenY(w->y) + 2);
        // Four is taken off because both sides are inset: the default 256 by 192 box shows a
        // picture of 252 by 188.
        float right = left + static_cast<float>(w->width - 4);
        float bottom = top + static_cast<float>(w->height - 4);
        // The corners go row by row (top left, top right, bottom left, bottom right), not round
        // the outline.
        const float points[8] = {left, top, right, top, left, bottom, right, bottom};
        Draw2D_SpriteQuadAlphaDepth(b->pictures[b->current].sprite, points, b->red * 128.0f, b->green * 128.0f,
                                    b->blue * 128.0f, f * b->alpha, 1.0f, 0, QVERTEX_VERTEX_ALPHA, 0);
    }
    bool highlighted = PictureBox_IsSet(b->onClick) && w->highlighted && b->current >= 0;
    MenuWindow_DrawBox(w, 0.5f, f, highlighted ? 1 : 0);
}

// Hands out the one list shared by all boxes, not a copy; PictureBox_Unregister frees it.
static void PictureBox_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = picturebox_params; }

// The parent type id and the event ids are read at this moment, so the code that sets them has to
// run first.
void PictureBox_Register() {
    picturebox_type = TaskType_Create(0, sizeof(PictureBox), "PictureBox", MenuWindow_GetTypeID());
    TaskType_SetHandler(picturebox_type, QTASK_EVENT_CREATE, PictureBox_OnCreate);
    TaskType_SetHandlerNoArg(picturebox_type, QTASK_EVENT_DELETE, PictureBox_OnDelete);
    TaskType_SetHandlerNoArg(picturebox_type, QTASK_EVENT_RUN, PictureBox_OnRun);
    TaskType_SetHandlerNoArg(picturebox_type, Screen_GetDrawEvent(), PictureBox_OnDraw);
    TaskType_SetHandler(picturebox_type, Param_GetUpdateInternalDataEvent(), PictureBox_OnUpdateInternalData);
    TaskType_SetHandlerNoArg(picturebox_type, MenuWindow_GetInitDataEvent(), PictureBox_OnInitData);
    TaskType_SetHandlerNoArg(picturebox_type, MenuWindow_GetChangeDataEvent(), PictureBox_OnChangeData);
    TaskType_SetHandler(picturebox_type, Param_GetParameterListEvent(), PictureBox_OnGetParameterList);
    TaskType_SetHandler(picturebox_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(picturebox_type, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    // Matches the seven ParamList_Add calls below; keep the two in step when adding a parameter.
    ParamList* p = ParamList_Create(7);
    picturebox_params = p;
    ParamList_Add(p, "Width", ParamType_GetInt32(), offsetof(PictureBox, window.width), 7, nullptr);
    ParamList_Add(p, "Height", ParamType_GetInt32(), offsetof(PictureBox, window.height), 7, nullptr);
    ParamList_Add(p, "Collect Items", ParamType_GetVarString(), offsetof(PictureBox, collectItems.source), 7,
                  nullptr);
    ParamList_Add(p, "Get Active Picture", ParamType_GetVarString(), offsetof(PictureBox, getActivePicture.source), 7,
                  nullptr);
    ParamList_Add(p, "Get RGBA", ParamType_GetVarString(), offsetof(PictureBox, getRGBA.source), 7, nullptr);
    ParamList_Add(p, "On Click Script", ParamType_GetVarString(), offsetof(PictureBox, onClick.source), 7, nullptr);
    // Sound names are short: the field holds 64 bytes, the parameter the first 32.
    ParamList_Add(p, "Click Sound Resource", ParamType_GetString32(), offsetof(PictureBox, clickSound), 7, nullptr);
}

// Clearing the pointers after the free keeps stale ones from being handed out before the next
// PictureBox_Register.
void PictureBox_Unregister() {
    ParamList_Free(picturebox_params);
    picturebox_params = nullptr;
    TaskType_DeleteAndClear(&picturebox_type);
    picturebox_filling = nullptr;
}

// Gives QTASK_TYPE_UNDEFINED until PictureBox_Register has run.
uint16_t PictureBox_GetTypeID() { return picturebox_type; }
