// List boxes: the box, its filling by collect scripts, stepping with the
// arrows or Left and Right, and its drawing.
#include "menus/listbox.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/param.h"
#include "core/qtask_core.h"
#include "menus/menubutton.h"
#include "menus/menumanager.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "sound/sound.h"

// Implements a one-line chooser as a task type derived from MenuWindow. Parameters supply resource
// names and script sources, the update-internal-data event turns them into a font, a text object,
// compiled scripts and sized arrows, and the init-data event runs the collect script, which adds
// entries to whichever box listbox_filling points at. A run event turns clicks or key codes into a
// new current entry and reports a changed key to the modify script; the draw event places the
// arrows and shows the entry's text. The arrows are not children of the box, so it forwards their
// events and deletes them itself.
static uint16_t listbox_type = QTASK_TYPE_UNDEFINED;
static ParamList* listbox_params;
// The box whose collect script is running (the fill convention); NULL otherwise.
static ListBox* listbox_filling;

// ---------------------------------------------------------------------------
// Filling

int ListBox_AddItem(int32_t key, const char* text) {
    // The caller names no box, so the target comes from listbox_filling. The full test comes
    // before the key search, so once 128 entries are held even a known key gives 0.
    ListBox* box = listbox_filling;
    if (box == nullptr || box->count >= LISTBOX_MAX_ENTRIES) {
        return 0;
    }
    // Keys stay unique within a box, which lets ListBox_OnRun treat a changed key as a changed
    // entry. A repeated key keeps its first text, and its result counts from zero: adding key 7 to
    // an empty box gives 1, adding 7 again gives 0.
    for (int32_t i = 0; i < box->count; i++) {
        if (box->entries[i].key == key) {
            return i;
        }
    }
    ListBoxEntry* e = &box->entries[box->count];
    e->key = key;
    std::snprintf(e->text, sizeof(e->text), "%s", text != nullptr ? text : "");
    return ++box->count;
}

int ListBox_IsFilling() { return listbox_filling != nullptr; }

/*
ListBox_FitText: a text wider than the room less 4 loses characters from
its end until it is at most the room less 12 wide, and "..." follows.
*/
void ListBox_FitText(const Sprite* font, const char* text, int32_t room, char* out, size_t outSize) {
    // With no byte for even a terminator, nothing may be written to out.
    if (outSize == 0) {
        return;
    }
    std::snprintf(out, outSize, "%s", text != nullptr ? text : "");
    // With a room of 100, a text 96 wide stays whole, while one 97 wide is cut until at most 88
    // remains. Without a font nothing can be measured, so only outSize limits the copy.
    if (font == nullptr || Font_GetStringWidth(font, out) <= room - 4) {
        return;
    }
    size_t length = std::strlen(out);
    while (length > 0 && Font_GetStringWidth(font, out) > room - 12) {
        out[--length] = '\0';
    }
    // The dots and their terminator take 4 bytes. ListBox_OnDraw passes 260 bytes for at most 255
    // characters, so they fit there; with a smaller buffer the cut text can end without them.
    if (length + 4 <= outSize) {
        std::memcpy(out + length, "...", 4);
    }
}

// ---------------------------------------------------------------------------
// Handlers

static void ListBox_OnCreate(QTask* task, void* data) {
    MenuWindow_OnCreate(task, data);
    ListBox* b = reinterpret_cast<ListBox*>(task);
    b->window.hAlign = ALIGNMODE_CENTRE;
    b->window.vAlign = 1;
    b->spriteName[0] = '\0';
    b->fontName[0] = '\0';
    // Having no parent, the arrows get nothing that is sent to the box's children; the handlers
    // below send them their events one by one. The MenuButton type must be registered before the
    // first box is created.
    b->leftArrow = MenuButton_New(nullptr);
    b->rightArrow = MenuButton_New(nullptr);
    b->count = 0;
    b->current = 0;
    b->currentKey = 0;
    b->textWidth = 100;
    b->symbolsRegistered = 0;
    b->enabled = 1;
    b->text = nullptr;
    b->font = nullptr;
    // All five expressions are initialised here because ListBox_OnDelete frees all five, even when
    // the box goes before any script was compiled.
    LevelExpression_Init(&b->enabledExpression);
    LevelExpression_Init(&b->collectScript);
    LevelExpression_Init(&b->getDataScript);
    LevelExpression_Init(&b->setDataScript);
    LevelExpression_Init(&b->modifyScript);
    b->symbolName[0] = '\0';
    b->shown[0] = '\0';
}

// The flag makes a second call do nothing. The name is rebuilt from the stored symbolName instead
// of being asked of the task again, so it matches the registered one even if the task's unique
// name has changed since.
static void ListBox_RemoveSymbols(QTask* task, void*) {
    ListBox* b = reinterpret_cast<ListBox*>(task);
    if (!b->symbolsRegistered) {
        return;
    }
    // At most 63 characters of name, the 10 of ".nActiveID" and a terminator make 74 bytes, within
    // the 80 reserved.
    char name[sizeof(b->symbolName) + 16];
    std::snprintf(name, sizeof(name), "%s.nActiveID", b->symbolName);
    Script_RemoveSymbol(name);
    b->symbolsRegistered = 0;
}

static void ListBox_RegisterSymbols(QTask* task, void*) {
    ListBox* b = reinterpret_cast<ListBox*>(task);
    // The old symbol has to go before symbolName is overwritten, or its name would be lost and it
    // could no longer be removed.
    ListBox_RemoveSymbols(task, nullptr);
    QTask_GetUniqueName(task, b->symbolName, sizeof(b->symbolName));
    char name[sizeof(b->symbolName) + 16];
    std::snprintf(name, sizeof(name), "%s.nActiveID", b->symbolName);
    // The symbol is given the address of currentKey, so it must be removed before the box's memory
    // is released; ListBox_OnDelete sees to that.
    Script_RegisterTaskIntVariable(name, &b->currentKey);
    b->symbolsRegistered = 1;
}

static void ListBox_OnDelete(QTask* task, void*) {
    ListBox* b = reinterpret_cast<ListBox*>(task);
    // A box deleted during its own filling must stop being the target, or a later ListBox_AddItem
    // would write into it.
    if (listbox_filling == b) {
        listbox_filling = nullptr;
    }
    if (b->text != nullptr) {
        TextObj_Free(b->text);
        b->text = nullptr;
    }
    b->count = 0;
    LevelExpression_Free(&b->enabledExpression);
    LevelExpression_Free(&b->collectScript);
    LevelExpression_Free(&b->getDataScript);
    LevelExpression_Free(&b->setDataScript);
    LevelExpression_Free(&b->modifyScript);
    // The loop goes over the addresses of the two fields so that it clears the box's own pointers,
    // not copies of them.
    for (MenuButton** arrow : {&b->leftArrow, &b->rightArrow}) {
        if (*arrow != nullptr) {
            Task_Delete(&(*arrow)->window.task);
            *arrow = nullptr;
        }
    }
    ListBox_RemoveSymbols(task, nullptr);
}

/*
ListBox_OnUpdateInternalData: the font and an empty text object, the five
scripts, the arrows' sprites; the box is as high as the taller arrow plus 4
and as wide as both arrows, the text room and 6.
*/
static void ListBox_OnUpdateInternalData(QTask* task, void* data) {
    ListBox* b = reinterpret_cast<ListBox*>(task);
    MenuManager* m = b->window.manager;
    b->font = Resource_FindFont(m, b->fontName);
    // When the event comes again, the text object made with the earlier font is freed first.
    // Without a font b->text stays NULL, and ListBox_OnDraw then leaves the text out.
    if (b->text != nullptr) {
        TextObj_Free(b->text);
        b->text = nullptr;
    }
    if (b->font != nullptr) {
        b->text = TextObj_Create(b->font, 0.0f, 0.0f, "");
    }
    LevelExpression_Compile(&b->enabledExpression, task);
    LevelExpression_Compile(&b->collectScript, task);
    LevelExpression_Compile(&b->getDataScript, task);
    LevelExpression_Compile(&b->setDataScript, task);
    LevelExpression_Compile(&b->modifyScript, task);
    if (m != nullptr) {
        // The limit of 57 characters leaves room for the 6 of "_1.spr" and the terminator: 57 + 6
        // + 1 = 64, the size of the button's spriteName.
        std::snprintf(b->leftArrow->spriteName, sizeof(b->leftArrow->spriteName), "%.57s_1.spr", b->spriteName);
        std::snprintf(b->rightArrow->spriteName, sizeof(b->rightArrow->spriteName), "%.57s_2.spr", b->spriteName);
        for (MenuButton* arrow : {b->leftArrow, b->rightArrow}) {
            // The button looks up its sprite through its manager, so the manager must be set
            // before the event is sent. The event in turn gives the arrow the width and height
            // that the box's size is computed from below.
            arrow->window.manager = m;
            Task_SendEvent(&arrow->window.task, Param_GetUpdateInternalDataEvent(), data);
        }
    }
    const MenuWindow* l = &b->leftArrow->window;
    const MenuWindow* r = &b->rightArrow->window;
    b->window.height = (l->height > r->height ? l->height : r->height) + 4;
    // With arrows 16 wide and a text room of 100 the box is 16 + 100 + 16 + 6 = 138 wide.
    // ListBox_OnDraw spends the 6 as 2 before the left arrow, 2 before the right arrow and 2 after
    // it, so both places must change together.
    b->window.width = r->width + b->textWidth + l->width + 6;
    MenuWindow_OnUpdateInternalData(task, data);
}

// Empties the box, runs the collect script with the box as the one being
// filled and chooses the entry of the get-data script's key (entry 0 when none matches).
static void ListBox_OnInitData(QTask* task, void*) {
    ListBox* b = reinterpret_cast<ListBox*>(task);
    b->count = 0;
    b->current = 0;
    b->currentKey = 0;
    if (LevelExpression_IsValid(&b->collectScript)) {
        // The previous target is put back afterwards, so a fill started from within another box's
        // collect script lets the outer one go on adding to its own box.
        ListBox* previous = listbox_filling;
        listbox_filling = b;
        LevelExpression_Evaluate(&b->collectScript, task);
        listbox_filling = previous;
    }
    if (LevelExpression_IsValid(&b->getDataScript)) {
        // This must follow the collect script, as the key is searched among the entries just
        // added. The result loses its fraction, so 2.9 selects key 2. Without a match currentKey
        // stays 0 until the next run event copies the key of entry 0.
        int32_t key = static_cast<int32_t>(LevelExpression_Evaluate(&b->getDataScript, task));
        for (int32_t i = 0; i < b->count; i++) {
            if (b->entries[i].key == key) {
                b->current = i;
                b->currentKey = key;
                break;
            }
        }
    }
    Task_SendEventToChildren(task, MenuWindow_GetInitDataEvent(), nullptr);
}

// Runs the set-data script, which can read the chosen key through the nActiveID symbol while that
// is registered, then hands the event on to the children.
static void ListBox_OnChangeData(QTask* task, void*) {
    ListBox* b = reinterpret_cast<ListBox*>(task);
    if (LevelExpression_IsValid(&b->setDataScript)) {
        LevelExpression_Evaluate(&b->setDataScript, task);
    }
    Task_SendEventToChildren(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

/*
ListBox_OnRun: the arrows (while enabled) or Left and Right step through
the entries, wrapping at both ends; a changed key plays "menu_high" and runs
the modify-data script.
*/
static void ListBox_OnRun(QTask* task, void*) {
    ListBox* b = reinterpret_cast<ListBox*>(task);
    // Remembered before any step, so that the comparison near the end covers both arrows and keys.
    int32_t keyBefore = b->currentKey;
    if (LevelExpression_IsValid(&b->enabledExpression)) {
        // Without a valid expression the flag keeps its value, which is 1 from creation.
        b->enabled = LevelExpression_Evaluate(&b->enabledExpression, task) != 0.0 ? 1 : 0;
    }
    if (b->enabled) {
        Task_SendEventNoArg(&b->leftArrow->window.task, QTASK_EVENT_RUN);
        Task_SendEventNoArg(&b->rightArrow->window.task, QTASK_EVENT_RUN);
    } else {
        // Dropping the key code here is what keeps Left and Right from stepping a disabled box;
        // the arrows need the test of enabled below, because their clicked flags are not refreshed
        // while they don't run.
        b->window.inputCode = 0;
    }
    if (b->count > 0) {
        if (b->current < 0 || b->current >= b->count) {
            b->current = 0;
        }
        // The left arrow or code -1 steps back, the right arrow or code -2 steps forward, and back
        // wins when both apply. With 3 entries, back from 0 gives 2 and forward from 2 gives 0;
        // with a single entry the step lands on the same one.
        if ((b->enabled && b->leftArrow->window.clicked) || b->window.inputCode == -1) {
            b->current = b->current > 0 ? b->current - 1 : b->count - 1;
        } else if ((b->enabled && b->rightArrow->window.clicked) || b->window.inputCode == -2) {
            b->current = b->current + 1 < b->count ? b->current + 1 : 0;
        }
        b->currentKey = b->entries[b->current].key;
    }
    // Cleared once used, so one key code makes one step.
    b->window.inputCode = 0;
    // An empty box keeps its old key and therefore triggers neither the sound nor the script. The
    // script runs after currentKey is updated, so it sees the new choice.
    if (b->currentKey != keyBefore) {
        if (!Sound_IsSoundOff()) {
            Sound_PlaySample(nullptr, 0, "menu_high");
        }
        if (LevelExpression_IsValid(&b->modifyScript)) {
            LevelExpression_Evaluate(&b->modifyScript, task);
        }
    }
    MenuWindow_OnRun(task, nullptr);
}

/*
ListBox_OnDraw: the children, both arrows, the current text centred in the
box (cut with "..." when too wide), then the box. Half bright when disabled.
*/
static void ListBox_OnDraw(QTask* task, void*) {
    ListBox* b = reinterpret_cast<ListBox*>(task);
    MenuWindow_OnDraw(task, nullptr);
    int32_t fade = b->window.manager != nullptr ? b->window.manager->drawnFade : MENUMANAGER_FADE_FULL;
    // The box stays invisible through the first 8 fade steps: a fade of 8 gives 0, 12 gives 0.5
    // and 16 gives 1. Lower values would turn negative, hence the clamp.
    float alpha = static_cast<float>(fade - 8) / 8.0f;
    if (alpha < 0.0f) {
        alpha = 0.0f;
    }
    float light = b->enabled ? 1.0f : 0.5f;
    MenuWindow* l = &b->leftArrow->window;
    MenuWindow* r = &b->rightArrow->window;
    // The arrows follow the box on each draw. MenuButton_OnRun tests the pointer against these
    // same coordinates, so the next run uses the places set here.
    l->x = b->window.x + 2;
    l->y = b->window.y + 2;
    r->x = b->window.x + l->width + b->textWidth + 4;
    r->y = b->window.y + 2;
    Task_SendEventNoArg(&l->task, Screen_GetDrawEvent());
    Task_SendEventNoArg(&r->task, Screen_GetDrawEvent());
    if (b->count > 0 && b->text != nullptr && b->current >= 0 && b->current < b->count) {
        // The cut starts from the full entry text each time and goes into the separate buffer
        // shown, so the entry itself stays whole.
        ListBox_FitText(b->font, b->entries[b->current].text, b->textWidth, b->shown, sizeof(b->shown));
        TextObj_SetText(b->text, b->shown);
        int32_t width = TextObj_GetWidth(b->text);
        int32_t height = TextObj_GetHeight(b->text);
        // Half of the space left over goes before the text: a text 88 wide in a box 138 wide
        // starts 25 from its left edge.
        int32_t x = b->window.x + (b->window.width - width) / 2;
        int32_t y = b->window.y + (b->window.height - height) / 2 + 1;
        TextObj_SetPosition(b->text, static_cast<float>(MenuWindow_ToScreenX(x)),
                            static_cast<float>(MenuWindow_ToScreenY(y)));
        TextObj_SetRGB(b->text, 51.2f * light, 76.8f * light, 128.0f * light);
        TextObj_SetAlpha(b->text, alpha);
        TextObj_SetFlags(b->text, 0, TEXTOBJ_VERTEX_ALPHA);
        TextObj_Draw(b->text);
    }
    MenuWindow_DrawBox(&b->window, 0.5f, light * alpha, b->window.highlighted);
}

static void ListBox_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = listbox_params; }

// Creates the type, binds its handlers and describes its parameters. The MenuWindow type and the
// events asked for here must exist already, since their ids are read at this moment.
void ListBox_Register() {
    listbox_type = TaskType_Create(0, sizeof(ListBox), "ListBox", MenuWindow_GetTypeID());
    uint16_t t = listbox_type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, ListBox_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, ListBox_OnDelete);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_RUN, ListBox_OnRun);
    TaskType_SetHandlerNoArg(t, Screen_GetDrawEvent(), ListBox_OnDraw);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), ListBox_OnUpdateInternalData);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), ListBox_OnGetParameterList);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetInitDataEvent(), ListBox_OnInitData);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetChangeDataEvent(), ListBox_OnChangeData);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), ListBox_RegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), ListBox_RemoveSymbols);
    TaskType_SetHandler(t, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    // The 8 matches the eight parameters added below; adding another means raising it.
    ParamList* p = ParamList_Create(8);
    listbox_params = p;
    ParamList_Add(p, "Sprite Resource", ParamType_GetString32(), offsetof(ListBox, spriteName), 7, nullptr);
    ParamList_Add(p, "Font Resource", ParamType_GetString32(), offsetof(ListBox, fontName), 7, nullptr);
    ParamList_Add(p, "Width", ParamType_GetInt32(), offsetof(ListBox, textWidth), 7, nullptr);
    // The script parameters point at the source member of each expression, so a new text takes
    // effect only when ListBox_OnUpdateInternalData compiles it.
    ParamList_Add(p, "Collect Items Script", ParamType_GetVarString(), offsetof(ListBox, collectScript.source), 7,
                  nullptr);
    ParamList_Add(p, "Get Data Script", ParamType_GetVarString(), offsetof(ListBox, getDataScript.source), 7,
                  nullptr);
    ParamList_Add(p, "Set Data Script", ParamType_GetVarString(), offsetof(ListBox, setDataScript.source), 7,
                  nullptr);
    ParamList_Add(p, "Modify Data Script", ParamType_GetVarString(), offsetof(ListBox, modifyScript.source), 7,
                  nullptr);
    ParamList_Add(p, "isEnabled Expression", ParamType_GetVarString(), offsetof(ListBox, enabledExpression.source),
                  7, nullptr);
}

void ListBox_Unregister() {
    ParamList_Free(listbox_params);
    listbox_params = nullptr;
    TaskType_DeleteAndClear(&listbox_type);
}

uint16_t ListBox_GetTypeID() { return listbox_type; }
