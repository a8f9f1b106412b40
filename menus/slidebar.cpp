// Slide bars.
#include "menus/slidebar.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/input.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "menus/menubutton.h"
#include "menus/menumanager.h"
#include "render/draw2d.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "script/script_symbols.h"
#include "sound/soundinst.h"

// Keeps a slider's state as one number from 0 to 1. The update-internal-data event compiles the
// scripts, finds the sprites and works out the box; init-data reads the value from a script, and
// change-data runs the set-data script. In between, each run turns arrows, keys, wheel or a drag
// into a new value, snaps and clamps it, derives the index and runs the modify-data script if the
// value changed. Drawing places arrows and knob with the same track numbers the drag uses.
// SlideBar_Register must come before SlideBar_New, which creates a task of the registered type.
static uint16_t slidebar_type = QTASK_TYPE_UNDEFINED;
static ParamList* slidebar_params;

static SlideBar* SlideBar_Of(QTask* task) { return reinterpret_cast<SlideBar*>(task); }

// Menu sounds go through here so that the sound-off setting is checked before each one.
static void SlideBar_PlaySound(const char* name) {
    if (!Sound_IsSoundOff()) {
        Sound_PlaySample(nullptr, 0, name);
    }
}

// Measures frame 0 only. A sprite that was not found counts as 0 wide, so the layout sums still
// work without a knob.
static int32_t SlideBar_SpriteWidth(const Sprite* s) {
    return s != nullptr && s->frames != nullptr ? s->frames[0].width : 0;
}
static int32_t SlideBar_SpriteHeight(const Sprite* s) {
    return s != nullptr && s->frames != nullptr ? s->frames[0].height : 0;
}

// The base handler runs first because the arrows below copy the manager from this window.
static void SlideBar_OnCreate(QTask* task, void* data) {
    MenuWindow_OnCreate(task, data);
    SlideBar* b = SlideBar_Of(task);
    b->window.x = 300;
    b->window.y = 230;
    b->window.hAlign = ALIGNMODE_CENTRE;
    b->window.vAlign = 1;
    b->spriteName[0] = '\0';
    b->knob = nullptr;
    // With no parent, the arrows get nothing that is sent to the bar's children. The bar itself
    // must therefore pass them the run, draw and update events and delete them.
    b->decrease = MenuButton_New(nullptr);
    b->increase = MenuButton_New(nullptr);
    b->decrease->window.manager = b->window.manager;
    b->increase->window.manager = b->window.manager;
    b->value = 0.0;
    b->step = 0.05f;
    b->size = 50;
    b->index = 0;
    b->horizontal = 1;
    b->symbolsRegistered = 0;
    b->enabled = 1;
    // The expressions must be initialised here, since the update handler compiles them and the
    // delete handler frees them whether or not a script was given.
    LevelExpression_Init(&b->enabledExpression);
    LevelExpression_Init(&b->getData);
    LevelExpression_Init(&b->setData);
    LevelExpression_Init(&b->modifyData);
    LevelExpression_Init(&b->speedExpression);
    LevelExpression_Init(&b->optionsExpression);
    b->options = 0;
    b->arrowHeld = 0;
    b->repeatCount = 0;
    b->symbolName[0] = '\0';
}

// The flag makes a second call harmless: both the register and the delete handler call this. The
// names are rebuilt from symbolName as saved at registration, so they match even if the task's
// unique name has changed since.
static void SlideBar_RemoveSymbols(QTask* task, void*) {
    SlideBar* b = SlideBar_Of(task);
    if (!b->symbolsRegistered) {
        return;
    }
    char name[sizeof(b->symbolName) + 16];
    std::snprintf(name, sizeof(name), "%s.vValue", b->symbolName);
    Script_RemoveSymbol(name);
    std::snprintf(name, sizeof(name), "%s.nValue", b->symbolName);
    Script_RemoveSymbol(name);
    b->symbolsRegistered = 0;
}

// Removes the earlier pair first, because symbolName is about to be overwritten and the old names
// could then no longer be rebuilt.
static void SlideBar_RegisterSymbols(QTask* task, void*) {
    SlideBar* b = SlideBar_Of(task);
    SlideBar_RemoveSymbols(task, nullptr);
    QTask_GetUniqueName(task, b->symbolName, sizeof(b->symbolName));
    char name[sizeof(b->symbolName) + 16];
    std::snprintf(name, sizeof(name), "%s.vValue", b->symbolName);
    // The scripts are given the addresses of value and index inside the task, so both symbols have
    // to go before the task does.
    Script_RegisterRealVariable(name, &b->value);
    std::snprintf(name, sizeof(name), "%s.nValue", b->symbolName);
    Script_RegisterTaskIntVariable(name, &b->index);
    b->symbolsRegistered = 1;
}

// Frees what OnCreate set up. The arrows have no parent that would delete them, so they are
// deleted by hand, and the pointers are cleared.
static void SlideBar_OnDelete(QTask* task, void*) {
    SlideBar* b = SlideBar_Of(task);
    LevelExpression_Free(&b->enabledExpression);
    LevelExpression_Free(&b->getData);
    LevelExpression_Free(&b->setData);
    LevelExpression_Free(&b->modifyData);
    LevelExpression_Free(&b->speedExpression);
    LevelExpression_Free(&b->optionsExpression);
    Task_Delete(&b->decrease->window.task);
    Task_Delete(&b->increase->window.task);
    b->decrease = b->increase = nullptr;
    SlideBar_RemoveSymbols(task, nullptr);
}

/*
SlideBar_OnUpdateInternalData: the six expressions and the step, the
arrows' and knob's sprites, and the size from the track and the sprites.
*/
static void SlideBar_OnUpdateInternalData(QTask* task, void* data) {
    SlideBar* b = SlideBar_Of(task);
    LevelExpression_Compile(&b->enabledExpression, task);
    LevelExpression_Compile(&b->getData, task);
    LevelExpression_Compile(&b->setData, task);
    LevelExpression_Compile(&b->modifyData, task);
    LevelExpression_Compile(&b->speedExpression, task);
    LevelExpression_Compile(&b->optionsExpression, task);
    // The speed script is evaluated here and not at each run, so a new speed needs another update
    // event. The default of 0.05 takes about 20 steps from end to end.
    b->step = LevelExpression_IsValid(&b->speedExpression)
                  ? static_cast<float>(LevelExpression_Evaluate(&b->speedExpression, task))
                  : 0.05f;
    MenuManager* m = b->window.manager;
    // Without a manager no sprites are looked up and the arrows keep their present sizes; the box
    // below is computed all the same.
    if (m != nullptr) {
        b->decrease->window.manager = m;
        b->increase->window.manager = m;
        // The three sprites share a base name: "slidevert" gives slidevert_1.spr for decrease,
        // slidevert_2.spr for increase and slidevert_3.spr for the knob. The precision of 50
        // leaves room for the suffix in the arrows' name fields.
        std::snprintf(b->decrease->spriteName, sizeof(b->decrease->spriteName), "%.50s_1.spr", b->spriteName);
        std::snprintf(b->increase->spriteName, sizeof(b->increase->spriteName), "%.50s_2.spr", b->spriteName);
        char knob[96];
        std::snprintf(knob, sizeof(knob), "%s_3.spr", b->spriteName);
        b->knob = Resource_FindSprite(m, knob);
        int32_t loading = 1;
        // The arrows must handle this event before their windows are measured below.
        Task_SendEvent(&b->decrease->window.task, Param_GetUpdateInternalDataEvent(), &loading);
        Task_SendEvent(&b->increase->window.task, Param_GetUpdateInternalDataEvent(), &loading);
    }
    const MenuWindow& dec = b->decrease->window;
    const MenuWindow& inc = b->increase->window;
    if (b->horizontal) {
        // The 6 is a margin of 2 at each end plus a gap of 1 on each side of the track, as OnDraw
        // places them. Arrows 16 wide and a size of 50 give 16 + 50 + 16 + 6 = 88.
        b->window.width = inc.width + b->size + dec.width + 6;
        int32_t tallest = dec.height > inc.height ? dec.height : inc.height;
        if (SlideBar_SpriteHeight(b->knob) > tallest) {
            tallest = SlideBar_SpriteHeight(b->knob);
        }
        // Across the bar the largest of the three sprites decides, with a margin of 2 on both
        // sides.
        b->window.height = tallest + 4;
    } else {
        b->window.height = inc.height + b->size + dec.height + 6;
        int32_t widest = dec.width > inc.width ? dec.width : inc.width;
        if (SlideBar_SpriteWidth(b->knob) > widest) {
            widest = SlideBar_SpriteWidth(b->knob);
        }
        b->window.width = widest + 4;
    }
    // The base handler comes last so that it sees the width and height just computed.
    MenuWindow_OnUpdateInternalData(task, data);
}

// The knob track's start along the bar and the knob's length along it.
static int32_t SlideBar_TrackStart(const SlideBar* b) {
    // The 3 is the margin of 2 plus the gap of 1 after the first arrow. A horizontal bar at x 300
    // with an arrow 16 wide has its track start at 319.
    return b->horizontal ? b->window.x + b->decrease->window.width + 3 : b->window.y + b->decrease->window.height + 3;
}
static int32_t SlideBar_KnobLength(const SlideBar* b) {
    return b->horizontal ? SlideBar_SpriteWidth(b->knob) : SlideBar_SpriteHeight(b->knob);
}

/*
SlideBar_OnRun: the arrows follow the pointer and repeat while held (at
once, then after 30 steps, then every 4); the wheel moves a bar that is
the manager's focus task; dragging the knob sets the value. With a number
of options the value snaps to one of them.
*/
static void SlideBar_OnRun(QTask* task, void*) {
    SlideBar* b = SlideBar_Of(task);
    MenuWindow* w = &b->window;
    MenuManager* m = w->manager;
    // Evaluated at each run, so a script can switch the bar at any time. The result is cut to an
    // integer first: 0.5 counts as disabled. Without an expression the flag stays as it is.
    if (LevelExpression_IsValid(&b->enabledExpression)) {
        b->enabled = static_cast<uint8_t>(static_cast<int32_t>(LevelExpression_Evaluate(&b->enabledExpression, task)) != 0);
    }
    // With options, one step is the distance between neighbours: 3 options give 0.5, 5 give 0.25.
    // A single option would divide by zero, so it gets 1.0. Without options the speed applies.
    double step = b->options > 0 ? (b->options > 1 ? 1.0 / (b->options - 1) : 1.0) : static_cast<double>(b->step);
    if (b->enabled) {
        // The arrows run before their held flags are read below. A disabled bar does not run them,
        // ignores those flags and drops the pending key.
        Task_SendEventNoArg(&b->decrease->window.task, QTASK_EVENT_RUN);
        Task_SendEventNoArg(&b->increase->window.task, QTASK_EVENT_RUN);
    } else {
        w->inputCode = 0;
    }
    int32_t action = w->inputCode;
    bool decHeld = b->enabled && b->decrease->window.held;
    bool incHeld = b->enabled && b->increase->window.held;
    if (decHeld || incHeld) {
        bool act = false;
        // The count falls by one at the end of each held run, so a hold acts at run 0, then at
        // runs 30, 34, 38 and so on. Letting go clears arrowHeld, and the next press acts at once
        // again.
        if (!b->arrowHeld) {
            b->arrowHeld = 1;
            b->repeatCount = SLIDEBAR_REPEAT_FIRST;
            if (m != nullptr) {
                MenuManager_SetFocusTask(m, task);
            }
            act = true;
        } else if (b->repeatCount == 0) {
            b->repeatCount = SLIDEBAR_REPEAT_NEXT;
            act = true;
        }
        if (act) {
            // An arrow is turned into a key code and then shares the key's path below, for both
            // orientations. If both are held, decrease wins.
            action = decHeld ? KEYCHAR_LEFT : KEYCHAR_RIGHT;
        }
        b->repeatCount--;
    } else {
        b->arrowHeld = 0;
    }
    // Kept so that the change test below compares with the result after snapping and clamping.
    double before = b->value;
    bool focus = m != nullptr && MenuManager_GetFocusTask(m) == task;
    int32_t wheel = m != nullptr ? m->wheel : 0;
    if (focus && wheel > 0) {
        // The sound and the step are skipped at the end of the range. A step may overshoot 1.0;
        // the clamp further down corrects it.
        if (b->value < 1.0) {
            SlideBar_PlaySound("menu_high");
            b->value += step;
        }
    } else if ((focus && wheel < 0) || action == KEYCHAR_LEFT) {
        if (b->value > 0.0) {
            SlideBar_PlaySound("menu_high");
            b->value -= step;
        }
    } else if (action != KEYCHAR_RIGHT) {
        // Dragging is looked at only when neither the wheel nor a left or right action moved the
        // bar in this run.
        if (b->knob != nullptr && b->enabled) {
            int32_t start = SlideBar_TrackStart(b);
            int32_t knobW = SlideBar_SpriteWidth(b->knob), knobH = SlideBar_SpriteHeight(b->knob);
            int32_t mouseX = 0, mouseY = 0;
            if (b->horizontal) {
                // The rectangle covers the track alone, so the arrows at the ends do not count as
                // part of the drag area.
                MenuWindow_GetMouseState(w, start, w->y + 2, b->size, knobH, &mouseX, &mouseY);
            } else {
                MenuWindow_GetMouseState(w, w->x + 2, start, knobW, b->size, &mouseX, &mouseY);
            }
            // The knob's leading edge can move over the track less the knob's own length. A size
            // of 50 and a knob of 10 leave 40, and a pointer 20 past the start gives 0.5. The test
            // for travel above 0 keeps the division valid when the knob fills the track.
            int32_t travel = b->size - SlideBar_KnobLength(b);
            if (w->held && travel > 0) {
                if (m != nullptr) {
                    MenuManager_SetFocusTask(m, task);
                }
                int32_t pointer = b->horizontal ? mouseX : mouseY;
                b->value = static_cast<double>(pointer - start) / static_cast<double>(travel);
            }
        }
    } else if (b->value < 1.0) {
        b->value += step;
        SlideBar_PlaySound("menu_high");
    }
    // Rounds to the nearest option. With 3 options n1 is 2, so 0.6 becomes floor(1.7) / 2 = 0.5.
    // One option is left out because n1 would be 0.
    if (b->options > 1) {
        double n1 = b->options - 1;
        b->value = std::floor(n1 * b->value + 0.5) / n1;
    }
    if (b->value < 0.0) {
        b->value = 0.0;
    } else if (b->value > 1.0) {
        b->value = 1.0;
    }
    // The index is renewed before the modify-data script runs, so that script reads a matching
    // nValue.
    b->index = SlideBar_GetIndex(b);
    // Snapping alone also counts as a change. After SlideBar_SetIndex or init-data has put the
    // value in the middle of an option's share, the next run can move it and so run the script.
    if (b->value != before) {
        if (LevelExpression_IsValid(&b->modifyData)) {
            LevelExpression_Evaluate(&b->modifyData, task);
        }
        if (m != nullptr) {
            m->activity = 1;
        }
    }
    // The key is used up here; otherwise it would move the bar again at the next run.
    w->inputCode = 0;
    MenuWindow_OnRun(task, nullptr);
}

/*
SlideBar_OnDraw: the arrows at both ends of the track, the knob at its
place along it, and the box; a disabled bar's box at half strength.
*/
static void SlideBar_OnDraw(QTask* task, void*) {
    SlideBar* b = SlideBar_Of(task);
    MenuWindow* w = &b->window;
    MenuWindow* dec = &b->decrease->window;
    MenuWindow* inc = &b->increase->window;
    // The arrows are placed at each draw, so they follow a bar that was moved.
    dec->x = w->x + 2;
    dec->y = w->y + 2;
    MenuWindow_OnDraw(task, nullptr);
    if (b->horizontal) {
        // Margin 2, first arrow, gap 1, track, gap 1: the same sums that give the box its size in
        // the update handler.
        inc->x = w->x + 2 + dec->width + 1 + b->size + 1;
        inc->y = w->y + 2;
    } else {
        inc->x = w->x + 2;
        inc->y = w->y + 2 + dec->height + 1 + b->size + 1;
    }
    Task_SendEventNoArg(&dec->task, Screen_GetDrawEvent());
    Task_SendEventNoArg(&inc->task, Screen_GetDrawEvent());
    int32_t fade = w->manager != nullptr ? w->manager->drawnFade : MENUMANAGER_FADE_FULL;
    // The bar stays invisible up to a fade of 8 and then rises evenly: 12 gives 0.5 and 16 gives
    // 1.0.
    float a = static_cast<float>(fade - 8) / 8.0f;
    if (a < 0.0f) {
        a = 0.0f;
    }
    if (b->knob != nullptr) {
        // The inverse of the drag formula in OnRun: value 0.5 with a size of 50 and a knob of 10
        // puts the knob 20 past the track's start.
        int32_t offset = static_cast<int32_t>(b->value * (b->size - SlideBar_KnobLength(b)));
        int32_t kx = b->horizontal ? SlideBar_TrackStart(b) + offset : w->x + 2;
        int32_t ky = b->horizontal ? w->y + 2 : SlideBar_TrackStart(b) + offset;
        Draw2D_SpriteAlphaDepth(b->knob, 0, static_cast<float>(MenuWindow_ToScreenX(kx)),
                                static_cast<float>(MenuWindow_ToScreenY(ky)), 128.0f, 128.0f, 128.0f, a, 1.0f,
                                QVERTEX_VERTEX_ALPHA, 0);
    }
    MenuWindow_DrawBox(w, 0.5f, a * (b->enabled ? 1.0f : 0.5f), w->highlighted);
}

/*
SlideBar_OnInitData: the number of options, then the value from the
get-data script: an option index is placed in the middle of its share of
the track (the next step snaps it).
*/
static void SlideBar_OnInitData(QTask* task, void*) {
    SlideBar* b = SlideBar_Of(task);
    // The options come first because the value below is converted with their number.
    if (LevelExpression_IsValid(&b->optionsExpression)) {
        b->options = static_cast<int32_t>(LevelExpression_Evaluate(&b->optionsExpression, task));
    }
    if (LevelExpression_IsValid(&b->getData)) {
        double result = LevelExpression_Evaluate(&b->getData, task);
        // With 4 options, index 2 becomes 2.5 / 4 = 0.625, from which GetIndex gets 2 again and
        // the next run makes 2/3. A continuous value is taken as it is and clamped at the next
        // run.
        b->value = b->options > 0 ? (static_cast<int32_t>(result) + 0.5) / b->options : result;
    }
    Task_SendEventToChildren(task, MenuWindow_GetInitDataEvent(), nullptr);
}

// Runs the bar's own set-data script first, then passes the event on to the children.
static void SlideBar_OnChangeData(QTask* task, void*) {
    SlideBar* b = SlideBar_Of(task);
    if (LevelExpression_IsValid(&b->setData)) {
        LevelExpression_Evaluate(&b->setData, task);
    }
    Task_SendEventToChildren(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

static void SlideBar_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = slidebar_params; }

// Sets fields only. The sprites and the window size follow when the task handles the
// update-internal-data event.
SlideBar* SlideBar_New(QTask* parent) {
    SlideBar* b = reinterpret_cast<SlideBar*>(Task_Create(slidebar_type, parent, nullptr));
    std::snprintf(b->spriteName, sizeof(b->spriteName), "%s", "slidevert");
    b->size = 50;
    b->options = 3;
    return b;
}

void SlideBar_SetGeometry(SlideBar* b, int32_t x, int32_t y, int32_t height, int32_t options) {
    b->window.x = x;
    b->window.y = y;
    b->window.height = height;
    // Solves the update handler's sum for the track: a height of 200 with arrows 16 high leaves
    // 162. The arrows need their heights by now, so their sprites must be loaded before.
    b->size = height - b->decrease->window.height - b->increase->window.height - 6;
    b->options = options;
}

// Rounds to the nearest option: with 3 options a value of 0.5 gives 1. Working from the value, it
// is right at once after SlideBar_SetIndex, while the index field waits for the next run.
int32_t SlideBar_GetIndex(const SlideBar* b) {
    return b->options > 0 ? static_cast<int32_t>((b->options - 1) * b->value + 0.5) : 0;
}

// Aims at the middle of the option's share, which GetIndex turns back into the same index. An
// index outside the options ends at 0 or 1, and a continuous bar is left unchanged.
void SlideBar_SetIndex(SlideBar* b, int32_t index) {
    if (b->options > 0) {
        double value = (index + 0.5) / b->options;
        b->value = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
    }
}

int32_t SlideBar_GetOptions(const SlideBar* b) { return b->options; }

/*
The list and text widgets hold their bar as a task: these take it so, and do
nothing (or answer 0) for a task that is no slide bar.
*/
static SlideBar* SlideBar_FromTask(const QTask* task) {
    // The range test on the type id comes before TaskType_IsA, so an id outside the type table is
    // not looked up.
    return task != nullptr && slidebar_type < QTASK_MAX_TYPES && TaskType_IsA(task->type, slidebar_type)
               ? reinterpret_cast<SlideBar*>(const_cast<QTask*>(task))
               : nullptr;
}

void SlideBar_SetGeometry(QTask* task, int32_t x, int32_t y, int32_t height, int32_t options) {
    if (SlideBar* b = SlideBar_FromTask(task)) {
        SlideBar_SetGeometry(b, x, y, height, options);
    }
}

int32_t SlideBar_GetIndex(const QTask* task) {
    const SlideBar* b = SlideBar_FromTask(task);
    return b != nullptr ? SlideBar_GetIndex(b) : 0;
}

void SlideBar_SetIndex(QTask* task, int32_t index) {
    if (SlideBar* b = SlideBar_FromTask(task)) {
        SlideBar_SetIndex(b, index);
    }
}

int32_t SlideBar_GetOptions(const QTask* task) {
    const SlideBar* b = SlideBar_FromTask(task);
    return b != nullptr ? b->options : 0;
}

// Builds on the MenuWindow type, so that type and the events named below have to be registered
// earlier.
void SlideBar_Register() {
    slidebar_type = TaskType_Create(0, sizeof(SlideBar), "SlideBar", MenuWindow_GetTypeID());
    TaskType_SetHandler(slidebar_type, QTASK_EVENT_CREATE, SlideBar_OnCreate);
    TaskType_SetHandlerNoArg(slidebar_type, QTASK_EVENT_DELETE, SlideBar_OnDelete);
    TaskType_SetHandlerNoArg(slidebar_type, QTASK_EVENT_RUN, SlideBar_OnRun);
    TaskType_SetHandlerNoArg(slidebar_type, Screen_GetDrawEvent(), SlideBar_OnDraw);
    TaskType_SetHandler(slidebar_type, Param_GetUpdateInternalDataEvent(), SlideBar_OnUpdateInternalData);
    TaskType_SetHandler(slidebar_type, Param_GetParameterListEvent(), SlideBar_OnGetParameterList);
    TaskType_SetHandlerNoArg(slidebar_type, MenuWindow_GetInitDataEvent(), SlideBar_OnInitData);
    TaskType_SetHandlerNoArg(slidebar_type, MenuWindow_GetChangeDataEvent(), SlideBar_OnChangeData);
    TaskType_SetHandler(slidebar_type, QTask_GetRegisterLevelScriptSymbolsEvent(), SlideBar_RegisterSymbols);
    TaskType_SetHandler(slidebar_type, QTask_GetRemoveLevelScriptSymbolsEvent(), SlideBar_RemoveSymbols);
    TaskType_SetHandler(slidebar_type, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    // The 9 matches the nine parameters added below. The script parameters fill the source text of
    // an expression, which takes effect once the update handler compiles it.
    ParamList* p = ParamList_Create(9);
    slidebar_params = p;
    ParamList_Add(p, "Sprite Resource", ParamType_GetString32(), offsetof(SlideBar, spriteName), 7, nullptr);
    ParamList_Add(p, "Horizontal", ParamType_GetBool8(), offsetof(SlideBar, horizontal), 7, nullptr);
    ParamList_Add(p, "Size", ParamType_GetInt32(), offsetof(SlideBar, size), 7, nullptr);
    ParamList_Add(p, "Get Data Script", ParamType_GetVarString(), offsetof(SlideBar, getData.source), 7, nullptr);
    ParamList_Add(p, "Set Data Script", ParamType_GetVarString(), offsetof(SlideBar, setData.source), 7, nullptr);
    ParamList_Add(p, "Modify Data Script", ParamType_GetVarString(), offsetof(SlideBar, modifyData.source), 7,
                  nullptr);
    ParamList_Add(p, "Carret Speed", ParamType_GetVarString(), offsetof(SlideBar, speedExpression.source), 7, nullptr);
    ParamList_Add(p, "Set Num Options", ParamType_GetVarString(), offsetof(SlideBar, optionsExpression.source), 7,
                  nullptr);
    ParamList_Add(p, "isEnabled Expression", ParamType_GetVarString(), offsetof(SlideBar, enabledExpression.source), 7,
                  nullptr);
}

// Clears the list pointer and the type id, so that nothing refers to the freed list and
// SlideBar_FromTask has no old id to match.
void SlideBar_Unregister() {
    ParamList_Free(slidebar_params);
    slidebar_params = nullptr;
    TaskType_DeleteAndClear(&slidebar_type);
}

uint16_t SlideBar_GetTypeID() { return slidebar_type; }
