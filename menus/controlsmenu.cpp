// The controls menu: rows of actions with two key cells each, the key
// capture that rebinds a cell, and the scroll-offset conversions.
#include "menus/controlsmenu.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/input.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/qtask.h"
#include "menus/config.h"
#include "menus/keybindings.h"
#include "menus/language.h"
#include "menus/menumanager.h"
#include "render/draw2d.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "sound/soundinst.h"

uint16_t ControlsMenu_Type = QTASK_TYPE_UNDEFINED;

namespace {

ParamList* controlsmenu_params;

constexpr double CONTROLSMENU_SCROLL = CONTROLSMENU_ROWS - CONTROLSMENU_VISIBLE;  // 43
constexpr int CONTROLSMENU_WIDTH = CONTROLSMENU_LABEL_WIDTH + 2 * CONTROLSMENU_KEY_WIDTH;  // 534
// The scan code of the Escape key: while it is held a waiting cell takes nothing.
constexpr int CONTROLSMENU_ESCAPE_SCAN = 1;
constexpr int CONTROLSMENU_TEXT_CELLS = 256;

// ControlsMenu_ConvertFloatFromOffset(n): the slide bar's 0..1 of a scroll
// offset; the integer result is the real one rounded.
ScriptValue* ControlsMenu_NativeFloatFromOffset(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    double n = Script_GetArgCount(ctx) >= 1 ? Script_GetRealArg(0, ctx) : 0.0;
    double x = n / CONTROLSMENU_SCROLL;
    Script_SetRealValue(r, x);
    r->i = Script_RealToInt(x + 0.5);
    return r;
}

// ControlsMenu_ConvertOffsetFromFloat(x): x * 43 + 0.5, whose integer is the rounded offset.
ScriptValue* ControlsMenu_NativeOffsetFromFloat(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    double x = Script_GetArgCount(ctx) >= 1 ? Script_GetRealArg(0, ctx) : 0.0;
    double offset = x * CONTROLSMENU_SCROLL + 0.5;
    Script_SetRealValue(r, offset);
    r->i = Script_RealToInt(offset);
    return r;
}

ControlsMenu* ControlsMenu_From(QTask* task) { return reinterpret_cast<ControlsMenu*>(task); }

void ControlsMenu_PlaySound(const char* name) {
    if (!Sound_IsSoundOff()) {
        Sound_PlaySample(nullptr, 0, name);
    }
}

// A cell's text; the widget has no texts when its font was not found.
void ControlsMenu_SetText(TextObj* text, const char* value) {
    if (text != nullptr) {
        TextObj_SetText(text, value);
    }
}

void ControlsMenu_ShowKey(TextObj* text, int32_t key) {
    char name[CONTROLSMENU_TEXT_CELLS];
    name[0] = '\0';
    if (key >= 0) {
        Config_GetKeyName(key, name, sizeof(name));
    }
    ControlsMenu_SetText(text, name);
}

void ControlsMenu_FreeTexts(ControlsMenu* c) {
    for (int row = 0; row < CONTROLSMENU_ROWS; row++) {
        TextObj** cells[3] = {&c->labels[row], &c->keyTexts[0][row], &c->keyTexts[1][row]};
        for (TextObj** cell : cells) {
            if (*cell != nullptr) {
                TextObj_Free(*cell);
                *cell = nullptr;
            }
        }
    }
}

/*
ControlsMenu_OnCreate: a centred 534 by 200 window at (300, 230) with no
texts, all cells empty and nothing waiting; the click-sound generator
starts from its fixed seed each time.
*/
void ControlsMenu_OnCreate(QTask* task, void* data) {
    MenuWindow_OnCreate(task, data);
    ControlsMenu* c = ControlsMenu_From(task);
    c->window.hAlign = ALIGNMODE_CENTRE;
    c->window.vAlign = 1;
    c->window.x = 300;
    c->window.y = 230;
    c->window.width = CONTROLSMENU_WIDTH;
    c->window.height = 200;
    std::memset(c->labels, 0, sizeof(c->labels));
    std::memset(c->keyTexts, 0, sizeof(c->keyTexts));
    for (int row = 0; row < CONTROLSMENU_ROWS; row++) {
        c->keys[0][row] = -1;
        c->keys[1][row] = -1;
    }
    std::memset(c->header, 0, sizeof(c->header));
    c->offset = 0;
    c->symbolsRegistered = 0;
    c->waiting = 0;
    c->resetRequest = 0;
    c->editedRow = -1;
    c->editedColumn = 0;
    c->symbolName[0] = '\0';
    Random_Seed(&c->random);
}

void ControlsMenu_RemoveSymbols(QTask* task, void*) {
    ControlsMenu* c = ControlsMenu_From(task);
    if (!c->symbolsRegistered) {
        return;
    }
    char name[sizeof(c->symbolName) + 16];
    std::snprintf(name, sizeof(name), "%s.nOffset", c->symbolName);
    Script_RemoveSymbol(name);
    std::snprintf(name, sizeof(name), "%s.isReset", c->symbolName);
    Script_RemoveSymbol(name);
    c->symbolsRegistered = 0;
}

// ControlsMenu_RegisterSymbols: once, the scroll offset and the reset request under the task's unique name.
void ControlsMenu_RegisterSymbols(QTask* task, void*) {
    ControlsMenu* c = ControlsMenu_From(task);
    if (c->symbolsRegistered) {
        return;
    }
    QTask_GetUniqueName(task, c->symbolName, sizeof(c->symbolName));
    char name[sizeof(c->symbolName) + 16];
    std::snprintf(name, sizeof(name), "%s.nOffset", c->symbolName);
    Script_RegisterTaskIntVariable(name, &c->offset);
    std::snprintf(name, sizeof(name), "%s.isReset", c->symbolName);
    Script_RegisterBoolVariable(name, &c->resetRequest);
    c->symbolsRegistered = 1;
}

void ControlsMenu_OnDelete(QTask* task, void*) {
    ControlsMenu* c = ControlsMenu_From(task);
    ControlsMenu_FreeTexts(c);
    // A capture still pending ends with the widget: the menu takes its keys again.
    if (c->waiting && c->window.manager != nullptr && c->window.manager->action == MENUACTION_NOMOUSE) {
        c->window.manager->action = MENUACTION_INTERACTIVE;
    }
    ControlsMenu_RemoveSymbols(task, nullptr);
}

/*
ControlsMenu_OnUpdateInternalData: the texts again on the menu's
"font2.fnt": each row's label in the current language, the key cells
empty. Without the font the widget has no texts and still works.
*/
void ControlsMenu_OnUpdateInternalData(QTask* task, void* data) {
    ControlsMenu* c = ControlsMenu_From(task);
    ControlsMenu_FreeTexts(c);
    Sprite* font = c->window.manager != nullptr ? Resource_FindFont(c->window.manager, "font2.fnt") : nullptr;
    if (font != nullptr) {
        for (int row = 0; row < CONTROLSMENU_ROWS; row++) {
            c->labels[row] = TextObj_Create(font, 0.0f, 0.0f, Language_GetText(KeyBinding_GetAction(row)->name));
            c->keyTexts[0][row] = TextObj_Create(font, 0.0f, 0.0f, "");
            c->keyTexts[1][row] = TextObj_Create(font, 0.0f, 0.0f, "");
        }
    }
    MenuWindow_OnUpdateInternalData(task, data);
}

// The key-table index of a binding's device and code, -1 when the table has no such key.
int32_t ControlsMenu_KeyOfBinding(const InputBinding& b) { return KeyBinding_FindKey(b.source, b.code); }

/*
ControlsMenu_OnInitData: the slide bar that follows the widget takes the
wheel (the menu's focus task), the rows are read from the active profile,
and the children get the event.
*/
void ControlsMenu_OnInitData(QTask* task, void*) {
    ControlsMenu* c = ControlsMenu_From(task);
    uint16_t slideBar = TaskType_FindNoFail("SlideBar");
    if (c->window.manager != nullptr && slideBar != QTASK_TYPE_UNDEFINED) {
        for (QTask* s = Task_GetNextSibling(task); s != nullptr; s = Task_GetNextSibling(s)) {
            if (TaskType_IsA(s->type, slideBar)) {
                MenuManager_SetFocusTask(c->window.manager, s);
                break;
            }
        }
    }
    ControlsMenu_Fill(c);
    Task_SendEventToChildren(task, MenuWindow_GetInitDataEvent(), nullptr);
}

void ControlsMenu_OnChangeData(QTask* task, void*) {
    ControlsMenu_Store(ControlsMenu_From(task));
    Task_SendEventToChildren(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

// Empties a row's cells that hold the key; a second key left alone moves up.
void ControlsMenu_RemoveKeyFromRow(ControlsMenu* c, int row, int32_t key) {
    for (int column = 0; column < 2; column++) {
        if (c->keys[column][row] == key) {
            ControlsMenu_SetCell(c, column, row, -1);
        }
    }
    if (c->keys[0][row] < 0 && c->keys[1][row] >= 0) {
        int32_t second = c->keys[1][row];
        ControlsMenu_SetCell(c, 1, row, -1);
        ControlsMenu_SetCell(c, 0, row, second);
    }
}

// The first pressed row of the key table: a held key, or the mouse buttons exactly; -1 none.
int32_t ControlsMenu_PressedKey() {
    const MouseState* mouse = Mouse_Get();
    uint32_t buttons = mouse != nullptr ? mouse->buttonMask : 0;
    for (int i = 0; i < KEYBINDING_KEYS; i++) {
        uint32_t value = KeyBinding_GetKey(i)->value;
        uint32_t device = value >> 30;
        uint32_t code = value & 0x3FFFFFFFu;
        if (device == INPUTPORT_DEVICE_KEYBOARD && Keyboard_IsDown(static_cast<int>(code))) {
            return i;
        }
        if (device == INPUTPORT_DEVICE_MOUSE && code == buttons) {
            return i;
        }
    }
    return -1;
}

/*
ControlsMenu_Capture: one step of a waiting cell. Escape held: nothing
yet; the Escape character: the cell is emptied; else the first pressed key
or button is put into the cell, taken from the row that had it, and the
widget stops waiting. Nothing pressed: keep waiting.
*/
void ControlsMenu_Capture(ControlsMenu* c) {
    if (Keyboard_IsDown(CONTROLSMENU_ESCAPE_SCAN)) {
        return;
    }
    int32_t key = -1;
    int usedBy = -1;
    if (Keyboard_PopChar() == KEYCHAR_ESCAPE) {
        ControlsMenu_PlaySound("menu_cancel");
    } else {
        key = ControlsMenu_PressedKey();
        if (key < 0) {
            return;
        }
        int32_t r = static_cast<int32_t>(Random_Next(&c->random));
        char sound[16];
        std::snprintf(sound, sizeof(sound), "menu_k0%.1d", static_cast<int>(std::llabs(r) % 7) + 1);
        ControlsMenu_PlaySound(sound);
        usedBy = ControlsMenu_FindRowUsingKey(c, key, c->editedRow);
    }
    int row = c->editedRow;
    if (c->editedColumn == 1) {
        ControlsMenu_SetCell(c, 1, row, key);
    } else {
        bool same = c->keys[0][row] == c->keys[1][row];
        ControlsMenu_SetCell(c, 0, row, key);
        if (same) {
            ControlsMenu_SetCell(c, 1, row, key);
        }
    }
    if (c->keys[0][row] < 0 && c->keys[1][row] >= 0) {
        int32_t second = c->keys[1][row];
        ControlsMenu_SetCell(c, 1, row, -1);
        ControlsMenu_SetCell(c, 0, row, second);
    }
    if (usedBy >= 0) {
        ControlsMenu_RemoveKeyFromRow(c, usedBy, key);
    }
    if (c->window.manager != nullptr) {
        c->window.manager->action = MENUACTION_INTERACTIVE;
    }
    c->waiting = 0;
    c->editedRow = -1;
    Keyboard_ClearChars();
}

/*
ControlsMenu_Select: a click on a key cell makes it wait for a key; the
menu ignores keys meanwhile (action 4). Clicks on headers, and on rows
past the last (the rectangle reaches beyond them when scrolled to the
end), are ignored.
*/
void ControlsMenu_Select(ControlsMenu* c) {
    MenuWindow* w = &c->window;
    int32_t mouseX = 0, mouseY = 0;
    MenuWindow_GetMouseState(w, w->x, w->y, w->width, w->height, &mouseX, &mouseY);
    if (!w->clicked) {
        return;
    }
    int row = c->offset + (mouseY - w->y) / CONTROLSMENU_ROW_HEIGHT;
    if (row < 0 || row >= CONTROLSMENU_ROWS || c->header[row]) {
        return;
    }
    int column = mouseX > w->x + CONTROLSMENU_LABEL_WIDTH + CONTROLSMENU_KEY_WIDTH ? 1 : 0;
    ControlsMenu_SetText(c->keyTexts[column][row], Language_GetText("Select a key or button"));
    if (w->manager != nullptr) {
        w->manager->action = MENUACTION_NOMOUSE;
    }
    c->waiting = 1;
    c->editedRow = row;
    c->editedColumn = column;
    ControlsMenu_PlaySound("menu_sel2");
}

void ControlsMenu_OnRun(QTask* task, void*) {
    ControlsMenu* c = ControlsMenu_From(task);
    if (c->resetRequest) {
        if (PlayerProfile* p = Config_GetActivePlayerProfile()) {
            p->bindingCount = KeyBinding_SetDefaults(p->bindings);
            p->mouseNotInverted = 1;
            p->mouseSensitivity = 0.4f;
        }
        ControlsMenu_Fill(c);
        c->resetRequest = 0;
    }
    if (c->waiting) {
        ControlsMenu_Capture(c);
    } else {
        ControlsMenu_Select(c);
    }
    MenuWindow_OnRun(task, nullptr);
}

void ControlsMenu_Line(float x0, float y0, float x1, float y1, float alpha) {
    static const float colour[3] = {0.4f * 128.0f, 0.6f * 128.0f, 128.0f};
    Draw2D_Line(x0, y0, 1.0f, x1, y1, 1.0f, colour, colour, alpha, 1.0f, QVERTEX_VERTEX_ALPHA, 0);
}

void ControlsMenu_DrawText(TextObj* text, float x, float y, float r, float g, float b, float alpha) {
    if (text == nullptr) {
        return;
    }
    TextObj_SetPosition(text, x, y);
    TextObj_SetRGB(text, r, g, b);
    TextObj_SetAlpha(text, alpha);
    TextObj_SetFlags(text, 0, TEXTOBJ_VERTEX_ALPHA);
    TextObj_Draw(text);
}

/*
ControlsMenu_OnDraw: the children, then the frame and the ten rows from
the scroll offset (headers as a bar with a black label, other rows as
shaded cells), appearing in the second half of a fade-in.
*/
void ControlsMenu_OnDraw(QTask* task, void*) {
    MenuWindow_OnDraw(task, nullptr);
    ControlsMenu* c = ControlsMenu_From(task);
    int32_t fade = c->window.manager != nullptr ? c->window.manager->drawnFade : MENUMANAGER_FADE_FULL;
    float alpha = static_cast<float>(fade - 8) / 8.0f;
    if (alpha <= 0.0f) {
        return;
    }
    const float x = static_cast<float>(MenuWindow_ToScreenX(c->window.x));
    const float y = static_cast<float>(MenuWindow_ToScreenY(c->window.y));
    const float w = static_cast<float>(c->window.width);
    const float h = static_cast<float>(c->window.height);
    const float keyX0 = x + CONTROLSMENU_LABEL_WIDTH;
    const float keyX1 = keyX0 + CONTROLSMENU_KEY_WIDTH;
    ControlsMenu_Line(x, y, x + w, y, alpha);
    ControlsMenu_Line(x, y + h, x + w, y + h, alpha);
    ControlsMenu_Line(x, y, x, y + h, alpha);
    ControlsMenu_Line(x + w, y, x + w, y + h, alpha);
    ControlsMenu_Line(keyX0, y, keyX0, y + h, alpha);
    ControlsMenu_Line(keyX1, y, keyX1, y + h, alpha);
    for (int i = 0; i < CONTROLSMENU_VISIBLE; i++) {
        int row = c->offset + i;
        if (row < 0 || row >= CONTROLSMENU_ROWS) {
            continue;
        }
        float top = y + static_cast<float>(i * CONTROLSMENU_ROW_HEIGHT);
        if (c->header[row]) {
            Draw2D_RectAlpha(x, top, CONTROLSMENU_WIDTH, CONTROLSMENU_ROW_HEIGHT, 15.36f, 35.84f, 98.56f, alpha,
                             QVERTEX_VERTEX_ALPHA, 0);
            ControlsMenu_DrawText(c->labels[row], x + 4.0f, top + 5.0f, 0.0f, 0.0f, 0.0f, alpha);
            continue;
        }
        bool odd = (row & 1) != 0;
        float a = odd ? 3.2f : 6.4f;
        float b = odd ? 6.4f : 9.6f;
        Draw2D_RectAlpha(x, top, CONTROLSMENU_LABEL_WIDTH, CONTROLSMENU_ROW_HEIGHT, a, a * 2.5f, a * 5.0f,
                         alpha * 0.5f, QVERTEX_VERTEX_ALPHA, 0);
        Draw2D_RectAlpha(keyX0, top, 2 * CONTROLSMENU_KEY_WIDTH, CONTROLSMENU_ROW_HEIGHT, b, b * 2.5f, b * 5.0f,
                         alpha * 0.5f, QVERTEX_VERTEX_ALPHA, 0);
        ControlsMenu_DrawText(c->labels[row], x + 4.0f, top + 5.0f, 51.2f, 76.8f, 128.0f, alpha);
        ControlsMenu_DrawText(c->keyTexts[0][row], keyX0 + 4.0f, top + 5.0f, 128.0f, 96.0f, 0.0f, alpha);
        ControlsMenu_DrawText(c->keyTexts[1][row], keyX1 + 4.0f, top + 5.0f, 128.0f, 96.0f, 0.0f, alpha);
    }
}

void ControlsMenu_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = controlsmenu_params; }

}  // namespace

void ControlsMenu_SetCell(ControlsMenu* c, int column, int row, int32_t key) {
    if (row < 0 || row >= CONTROLSMENU_ROWS || column < 0 || column > 1) {
        return;
    }
    c->keys[column][row] = key;
    if (c->keys[0][row] == c->keys[1][row]) {
        ControlsMenu_SetText(c->keyTexts[1][row], "");
        ControlsMenu_ShowKey(c->keyTexts[0][row], c->keys[0][row]);
    } else {
        ControlsMenu_ShowKey(c->keyTexts[column][row], key);
    }
}

/*
ControlsMenu_Fill: for each row its header flag, its label and, among the
active profile's bindings with the row's mask, the first as the first key
and the last as the second (the same one when there is only one).
*/
void ControlsMenu_Fill(ControlsMenu* c) {
    int count = 0;
    const InputBinding* bindings = Config_GetActiveProfileBindings(&count);
    for (int row = 0; row < CONTROLSMENU_ROWS; row++) {
        const KeyBindingAction* action = KeyBinding_GetAction(row);
        c->header[row] = std::strstr(action->name, "TAB-") != nullptr ? 1 : 0;
        ControlsMenu_SetText(c->labels[row], Language_GetText(action->name));
        int32_t first = -1, last = -1;
        bool found = false;
        for (int i = 0; !c->header[row] && bindings != nullptr && i < count; i++) {
            if (bindings[i].flags == action->maskLow && bindings[i].bits == action->maskHigh) {
                int32_t key = ControlsMenu_KeyOfBinding(bindings[i]);
                if (!found) {
                    first = key;
                    found = true;
                }
                last = key;
            }
        }
        ControlsMenu_SetCell(c, 0, row, first);
        ControlsMenu_SetCell(c, 1, row, last);
    }
}

/*
ControlsMenu_Store: the active profile's bindings from scratch, row by
row: the first key, then the second when it differs.
*/
void ControlsMenu_Store(ControlsMenu* c) {
    PlayerProfile* p = Config_GetActivePlayerProfile();
    if (p == nullptr) {
        return;
    }
    int32_t count = 0;
    for (int row = 0; row < CONTROLSMENU_ROWS; row++) {
        if (c->header[row]) {
            continue;
        }
        const KeyBindingAction* action = KeyBinding_GetAction(row);
        for (int column = 0; column < 2; column++) {
            int32_t key = c->keys[column][row];
            const KeyBindingKey* k = KeyBinding_GetKey(key);
            if (k == nullptr || (column == 1 && key == c->keys[0][row]) || count >= KEYBINDING_MAX) {
                continue;
            }
            InputBinding& b = p->bindings[count++];
            b.flags = action->maskLow;
            b.bits = action->maskHigh;
            b.source = static_cast<int32_t>(k->value >> 30);
            b.code = static_cast<int32_t>(k->value & 0x3FFFFFFFu);
        }
    }
    p->bindingCount = count;
}

int ControlsMenu_FindRowUsingKey(const ControlsMenu* c, int32_t key, int except) {
    if (key < 0) {
        return -1;
    }
    for (int row = 0; row < CONTROLSMENU_ROWS; row++) {
        if (row != except && (c->keys[0][row] == key || c->keys[1][row] == key)) {
            return row;
        }
    }
    return -1;
}

void ControlsMenu_RegisterConversions() {
    Script_RegisterRealFunction("ControlsMenu_ConvertFloatFromOffset", ControlsMenu_NativeFloatFromOffset, -1);
    Script_RegisterRealFunction("ControlsMenu_ConvertOffsetFromFloat", ControlsMenu_NativeOffsetFromFloat, -1);
}

void ControlsMenu_Register() {
    ControlsMenu_Type = TaskType_Create(0, sizeof(ControlsMenu), "ControlsMenu", MenuWindow_GetTypeID());
    TaskType_SetHandler(ControlsMenu_Type, QTASK_EVENT_CREATE, ControlsMenu_OnCreate);
    TaskType_SetHandlerNoArg(ControlsMenu_Type, QTASK_EVENT_DELETE, ControlsMenu_OnDelete);
    TaskType_SetHandlerNoArg(ControlsMenu_Type, QTASK_EVENT_RUN, ControlsMenu_OnRun);
    TaskType_SetHandlerNoArg(ControlsMenu_Type, Screen_GetDrawEvent(), ControlsMenu_OnDraw);
    TaskType_SetHandler(ControlsMenu_Type, Param_GetUpdateInternalDataEvent(), ControlsMenu_OnUpdateInternalData);
    TaskType_SetHandlerNoArg(ControlsMenu_Type, MenuWindow_GetInitDataEvent(), ControlsMenu_OnInitData);
    TaskType_SetHandlerNoArg(ControlsMenu_Type, MenuWindow_GetChangeDataEvent(), ControlsMenu_OnChangeData);
    TaskType_SetHandler(ControlsMenu_Type, QTask_GetRegisterLevelScriptSymbolsEvent(), ControlsMenu_RegisterSymbols);
    TaskType_SetHandler(ControlsMenu_Type, QTask_GetRemoveLevelScriptSymbolsEvent(), ControlsMenu_RemoveSymbols);
    TaskType_SetHandler(ControlsMenu_Type, Param_GetParameterListEvent(), ControlsMenu_OnGetParameterList);
    TaskType_SetHandler(ControlsMenu_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(ControlsMenu_Type, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    // The widget places and sizes itself: its list has no entries.
    controlsmenu_params = ParamList_Create(1);
    ControlsMenu_RegisterConversions();
}

void ControlsMenu_RemoveConvertFloatFromOffset() { Script_RemoveSymbol("ControlsMenu_ConvertFloatFromOffset"); }
void ControlsMenu_RemoveConvertOffsetFromFloat() { Script_RemoveSymbol("ControlsMenu_ConvertOffsetFromFloat"); }
void ControlsMenu_DeleteType() {
    ParamList_Free(controlsmenu_params);
    controlsmenu_params = nullptr;
    TaskType_DeleteAndClear(&ControlsMenu_Type);
}
