// Toggle boxes.
#include "menus/togglebox.h"

#include <cstddef>
#include <cstdio>

#include "core/input.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "menus/config.h"
#include "menus/language.h"
#include "menus/menumanager.h"
#include "render/draw2d.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "sound/soundinst.h"

// A yes/no switch for menus, drawn as one box with two halves of which the chosen one is filled.
// The init-data event reads the value through the get script, the run handler changes it by mouse
// or arrow key and then evaluates the modify script, and the change-data event evaluates the set
// script. The value lives in `on`, which is also registered as a script variable named after the
// task with ".isOn" added. Two parentless helper windows serve as the mouse areas of the halves.
// The update-internal-data handler must have compiled the scripts before they can take effect.
static uint16_t togglebox_type = QTASK_TYPE_UNDEFINED;
static ParamList* togglebox_params;

// Works because the task header is the start of the ToggleBox record; nothing may be placed in
// front of it.
static ToggleBox* ToggleBox_Of(QTask* task) { return reinterpret_cast<ToggleBox*>(task); }

static void ToggleBox_PlaySound(const char* name) {
    if (!Sound_IsSoundOff()) {
        Sound_PlaySample(nullptr, 0, name);
    }
}

static void ToggleBox_OnCreate(QTask* task, void* data) {
    // The window's handler goes first: the size and alignment below are meant to stand, and the
    // helper windows need the manager.
    MenuWindow_OnCreate(task, data);
    ToggleBox* b = ToggleBox_Of(task);
    b->window.width = 50;
    b->window.height = 15;
    b->window.hAlign = ALIGNMODE_CENTRE;
    b->window.vAlign = 1;
    // Made without a parent, so they belong to this box alone: ToggleBox_OnRun places them and
    // ToggleBox_OnDelete has to delete them.
    b->yesBox = reinterpret_cast<MenuWindow*>(MenuWindow_New(nullptr, b->window.manager));
    b->noBox = reinterpret_cast<MenuWindow*>(MenuWindow_New(nullptr, b->window.manager));
    b->yesText = nullptr;
    b->noText = nullptr;
    // The box counts as on until the get script says otherwise, and it stays that way if there is
    // no such script.
    b->on = 1;
    b->symbolsRegistered = 0;
    LevelExpression_Init(&b->enabledExpression);
    LevelExpression_Init(&b->getData);
    LevelExpression_Init(&b->setData);
    LevelExpression_Init(&b->modifyData);
    b->enabled = 1;
    b->symbolName[0] = '\0';
}

static void ToggleBox_RemoveSymbols(QTask* task, void*) {
    ToggleBox* b = ToggleBox_Of(task);
    // The flag lets this run from the remove event, from ToggleBox_RegisterSymbols and from
    // ToggleBox_OnDelete without removing a symbol twice.
    if (!b->symbolsRegistered) {
        return;
    }
    // The 8 extra bytes hold ".isOn" and the terminator, which need 6. The name is rebuilt from
    // symbolName, so that must not change while the symbol is registered.
    char name[sizeof(b->symbolName) + 8];
    std::snprintf(name, sizeof(name), "%s.isOn", b->symbolName);
    Script_RemoveSymbol(name);
    b->symbolsRegistered = 0;
}

static void ToggleBox_RegisterSymbols(QTask* task, void*) {
    ToggleBox* b = ToggleBox_Of(task);
    // The old symbol goes before symbolName is overwritten; afterwards its name could no longer be
    // rebuilt.
    ToggleBox_RemoveSymbols(task, nullptr);
    QTask_GetUniqueName(task, b->symbolName, sizeof(b->symbolName));
    char name[sizeof(b->symbolName) + 8];
    std::snprintf(name, sizeof(name), "%s.isOn", b->symbolName);
    // The script system is given the address of `on`, so the symbol must be removed before the box
    // goes away.
    Script_RegisterTaskIntVariable(name, &b->on);
    b->symbolsRegistered = 1;
}

static void ToggleBox_FreeTexts(ToggleBox* b) {
    if (b->yesText != nullptr) {
        TextObj_Free(b->yesText);
        // Cleared because the update handler may find no font and create no replacement; the draw
        // and text functions then see null and skip it.
        b->yesText = nullptr;
    }
    if (b->noText != nullptr) {
        TextObj_Free(b->noText);
        b->noText = nullptr;
    }
}

static void ToggleBox_OnDelete(QTask* task, void*) {
    ToggleBox* b = ToggleBox_Of(task);
    ToggleBox_FreeTexts(b);
    LevelExpression_Free(&b->enabledExpression);
    LevelExpression_Free(&b->getData);
    LevelExpression_Free(&b->setData);
    LevelExpression_Free(&b->modifyData);
    // No parent task owns the two helpers, so they are deleted here by hand.
    Task_Delete(&b->yesBox->task);
    Task_Delete(&b->noBox->task);
    b->yesBox = b->noBox = nullptr;
    ToggleBox_RemoveSymbols(task, nullptr);
}

// The language's "Yes" and "No" (the texts are kept when there is no text object).
static void ToggleBox_SetTexts(ToggleBox* b, int language) {
    if (b->yesText != nullptr) {
        const char* yes = Language_LookupText("Yes", language, 1);
        // A missing translation becomes an empty text rather than a null pointer.
        TextObj_SetText(b->yesText, yes != nullptr ? yes : "");
    }
    if (b->noText != nullptr) {
        const char* no = Language_LookupText("No", language, 1);
        TextObj_SetText(b->noText, no != nullptr ? no : "");
    }
}

// ToggleBox_OnUpdateInternalData: the two texts anew in "font4.fnt", then the four expressions.
static void ToggleBox_OnUpdateInternalData(QTask* task, void* data) {
    ToggleBox* b = ToggleBox_Of(task);
    // Frees the texts of an earlier update first, since the handler can run again for the same
    // box.
    ToggleBox_FreeTexts(b);
    Sprite* font = b->window.manager != nullptr ? Resource_FindFont(b->window.manager, "font4.fnt") : nullptr;
    // Without a manager or the font both texts stay null, and the box still works and draws
    // without its words.
    if (font != nullptr) {
        b->yesText = TextObj_Create(font, 0.0f, 0.0f, "");
        b->noText = TextObj_Create(font, 0.0f, 0.0f, "");
        TextObj_SetFlags(b->yesText, 0xFFFFFFFFu, 0);
        TextObj_SetFlags(b->noText, 0xFFFFFFFFu, 0);
        ToggleBox_SetTexts(b, Config_GetActiveLanguage());
    }
    LevelExpression_Compile(&b->enabledExpression, task);
    LevelExpression_Compile(&b->getData, task);
    LevelExpression_Compile(&b->setData, task);
    LevelExpression_Compile(&b->modifyData, task);
    MenuWindow_OnUpdateInternalData(task, data);
}

/*
ToggleBox_OnRun: the two halves follow the pointer; the yes half or Left
turns an off box on, the no half or Right turns an on box off. A key or
click that would not change the value does nothing, not even a sound.
*/
static void ToggleBox_OnRun(QTask* task, void*) {
    ToggleBox* b = ToggleBox_Of(task);
    MenuWindow* w = &b->window;
    // With no valid expression `enabled` keeps the 1 it got at creation.
    if (LevelExpression_IsValid(&b->enabledExpression)) {
        // The value is cut to an integer before the test, so 0.5 counts as disabled.
        b->enabled = static_cast<uint8_t>(static_cast<int32_t>(LevelExpression_Evaluate(&b->enabledExpression, task)) != 0);
    }
    // The no half takes what is left over, so an odd width leaves no gap: 51 splits into 25 and
    // 26.
    int32_t half = w->width >> 1;
    b->yesBox->x = w->x;
    b->yesBox->y = w->y;
    b->yesBox->width = half;
    b->yesBox->height = w->height;
    b->noBox->x = w->x + half;
    b->noBox->y = w->y;
    b->noBox->width = w->width - half;
    b->noBox->height = w->height;
    if (b->enabled) {
        // The helpers are in no window tree, so position, size and manager are copied from this
        // box before the mouse is tested.
        b->yesBox->manager = w->manager;
        b->noBox->manager = w->manager;
        MenuWindow* y = b->yesBox;
        MenuWindow* n = b->noBox;
        // Refreshes the helper's mouse state, including the `clicked` flag tested below. A
        // disabled box skips this block, so neither clicks nor keys change it.
        MenuWindow_GetMouseState(y, y->x, y->y, y->width, y->height, nullptr, nullptr);
        MenuWindow_GetMouseState(n, n->x, n->y, n->width, n->height, nullptr, nullptr);
        bool changed = false;
        // Testing the present value as well makes the two branches exclude each other: an off box
        // can take the first one, an on box the second.
        if ((y->clicked || w->inputCode == KEYCHAR_LEFT) && !b->on) {
            ToggleBox_PlaySound("menu_high");
            b->on = 1;
            changed = true;
        } else if ((n->clicked || w->inputCode == KEYCHAR_RIGHT) && b->on) {
            ToggleBox_PlaySound("menu_high");
            b->on = 0;
            changed = true;
        }
        // Evaluated after `on` has its new value, so the script can already read the change
        // through the ".isOn" variable.
        if (changed && LevelExpression_IsValid(&b->modifyData)) {
            LevelExpression_Evaluate(&b->modifyData, task);
        }
    }
    // The key is used up even when the box is disabled; otherwise an old Left or Right would act
    // once the box is enabled again.
    w->inputCode = 0;
    MenuWindow_OnRun(task, nullptr);
}

static void ToggleBox_DrawCentred(TextObj* text, float cx, float cy, float alpha) {
    if (text == nullptr) {
        return;
    }
    // The halving is done in integers, so a text 25 wide is moved left by 12 and the offset stays
    // a whole pixel.
    float x = cx - static_cast<float>(TextObj_GetWidth(text) / 2);
    float y = cy - static_cast<float>(TextObj_GetHeight(text) / 2);
    TextObj_SetPosition(text, x, y);
    TextObj_SetRGB(text, 0.0f, 0.0f, 0.0f);
    TextObj_SetAlpha(text, alpha);
    TextObj_SetFlags(text, 0, TEXTOBJ_VERTEX_ALPHA);
    TextObj_Draw(text);
}

/*
ToggleBox_OnDraw: the children, the two texts, the half that holds the
value filled (brighter while highlighted), and the box; a disabled box at
half strength.
*/
static void ToggleBox_OnDraw(QTask* task, void*) {
    MenuWindow_OnDraw(task, nullptr);
    ToggleBox* b = ToggleBox_Of(task);
    MenuWindow* w = &b->window;
    int32_t fade = w->manager != nullptr ? w->manager->drawnFade : MENUMANAGER_FADE_FULL;
    // The same fade rule as in the text box: 8 or less is invisible, 12 is half and 16 is full
    // strength.
    float a = static_cast<float>(fade - 8) / 8.0f;
    if (a < 0.0f) {
        a = 0.0f;
    }
    // The factor darkens the fill colour and weakens the frame's alpha; the two words keep their
    // strength.
    float l = b->enabled ? 1.0f : 0.5f;
    float sx = static_cast<float>(MenuWindow_ToScreenX(w->x));
    float sy = static_cast<float>(MenuWindow_ToScreenY(w->y));
    float cy = sy + static_cast<float>(w->height / 2);
    // The words are centred at a quarter and three quarters of the width, which for 50 gives
    // offsets of 12 and 37 in integer division.
    ToggleBox_DrawCentred(b->yesText, sx + static_cast<float>(w->width / 4), cy, a);
    ToggleBox_DrawCentred(b->noText, sx + static_cast<float>(3 * w->width / 4), cy, a);
    int32_t half = w->width >> 1;
    // Uses the same split as ToggleBox_OnRun, so the filled area matches the clickable one. At
    // width 51 the fill is 25 wide when on, and starts at 25 and is 26 wide when off.
    float fx = b->on ? sx : sx + static_cast<float>(half);
    float fw = static_cast<float>(b->on ? half : w->width - half);
    float r = w->highlighted ? 0.9f : 0.4f, g = w->highlighted ? 0.9f : 0.6f, bl = 1.0f;
    // The colours are on a scale up to 128. Without highlight an enabled box gives 51.2, 76.8, 128
    // and a disabled one 25.6, 38.4, 64.
    Draw2D_RectAlpha(fx, sy, fw, static_cast<float>(w->height), r * l * 128.0f, g * l * 128.0f, bl * l * 128.0f, a,
                     QVERTEX_VERTEX_ALPHA, 0);
    MenuWindow_DrawBox(w, 0.5f, a * l, w->highlighted);
}

// ToggleBox_OnInitData: the value from the get-data script (non-zero is on) and the texts again.
static void ToggleBox_OnInitData(QTask* task, void*) {
    ToggleBox* b = ToggleBox_Of(task);
    if (LevelExpression_IsValid(&b->getData)) {
        // Stored as exactly 0 or 1. The fraction is cut first, so 0.9 reads as off.
        b->on = static_cast<int32_t>(LevelExpression_Evaluate(&b->getData, task)) != 0 ? 1 : 0;
    }
    // Looked up again here so that a language changed since the texts were made takes effect.
    ToggleBox_SetTexts(b, Config_GetActiveLanguage());
    Task_SendEventToChildren(task, MenuWindow_GetInitDataEvent(), nullptr);
}

static void ToggleBox_OnChangeData(QTask* task, void*) {
    ToggleBox* b = ToggleBox_Of(task);
    // The script's result is ignored; storing the value is up to what the script does.
    if (LevelExpression_IsValid(&b->setData)) {
        LevelExpression_Evaluate(&b->setData, task);
    }
    Task_SendEventToChildren(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

static void ToggleBox_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = togglebox_params; }

void ToggleBox_Register() {
    // Needs the window type to be registered already, as it becomes the parent type. Events
    // without a handler of their own here are left to the type system.
    togglebox_type = TaskType_Create(0, sizeof(ToggleBox), "ToggleBox", MenuWindow_GetTypeID());
    TaskType_SetHandler(togglebox_type, QTASK_EVENT_CREATE, ToggleBox_OnCreate);
    TaskType_SetHandlerNoArg(togglebox_type, QTASK_EVENT_DELETE, ToggleBox_OnDelete);
    TaskType_SetHandlerNoArg(togglebox_type, QTASK_EVENT_RUN, ToggleBox_OnRun);
    TaskType_SetHandlerNoArg(togglebox_type, Screen_GetDrawEvent(), ToggleBox_OnDraw);
    TaskType_SetHandler(togglebox_type, Param_GetUpdateInternalDataEvent(), ToggleBox_OnUpdateInternalData);
    TaskType_SetHandler(togglebox_type, Param_GetParameterListEvent(), ToggleBox_OnGetParameterList);
    TaskType_SetHandlerNoArg(togglebox_type, MenuWindow_GetInitDataEvent(), ToggleBox_OnInitData);
    TaskType_SetHandlerNoArg(togglebox_type, MenuWindow_GetChangeDataEvent(), ToggleBox_OnChangeData);
    TaskType_SetHandler(togglebox_type, QTask_GetRegisterLevelScriptSymbolsEvent(), ToggleBox_RegisterSymbols);
    TaskType_SetHandler(togglebox_type, QTask_GetRemoveLevelScriptSymbolsEvent(), ToggleBox_RemoveSymbols);
    TaskType_SetHandler(togglebox_type, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    // Four entries for the four scripts below; raise the count when adding a parameter. They fill
    // the source strings, which take effect once ToggleBox_OnUpdateInternalData compiles them.
    ParamList* p = ParamList_Create(4);
    togglebox_params = p;
    ParamList_Add(p, "Get Data Script", ParamType_GetVarString(), offsetof(ToggleBox, getData.source), 7, nullptr);
    ParamList_Add(p, "Set Data Script", ParamType_GetVarString(), offsetof(ToggleBox, setData.source), 7, nullptr);
    ParamList_Add(p, "Modify Data Script", ParamType_GetVarString(), offsetof(ToggleBox, modifyData.source), 7,
                  nullptr);
    ParamList_Add(p, "isEnabled Expression", ParamType_GetVarString(), offsetof(ToggleBox, enabledExpression.source),
                  7, nullptr);
}

void ToggleBox_Unregister() {
    ParamList_Free(togglebox_params);
    // Cleared so that the parameter-list handler cannot hand out the freed list.
    togglebox_params = nullptr;
    TaskType_DeleteAndClear(&togglebox_type);
}

uint16_t ToggleBox_GetTypeID() { return togglebox_type; }
