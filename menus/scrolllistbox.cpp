// Scroll list boxes: the box, its filling by collect scripts, the choice by
// pointer, keys and slide bar, and its drawing.
#include "menus/scrolllistbox.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/flow.h"
#include "core/flowclock.h"
#include "core/input.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "menus/config.h"
#include "menus/language.h"
#include "menus/menumanager.h"
#include "menus/slidebar.h"
#include "render/draw2d.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "sound/sound.h"

// Each box is a menu window task whose handlers, set in ScrollListBox_Register, share the state in
// its record. Updating the internal data finds the font, measures the line height and compiles the
// scripts; the init-data handler then depends on that height, runs the collect script and picks
// the active entry. While that script runs, a static pointer names the box, and the
// ScrollListBox_Add functions append to it. The run handler turns clicks, keys and slide bar
// movement into a new active entry, and drawing reads the result. The slide bar and list area are
// separate tasks that the box creates, drives and deletes itself.
static uint16_t scrolllistbox_type = QTASK_TYPE_UNDEFINED;
// One list serves all boxes: ScrollListBox_Register builds it, the parameter-list handler hands
// out the pointer, and ScrollListBox_Unregister frees it.
static ParamList* scrolllistbox_params;
// The box whose collect script is running (the fill convention); NULL otherwise.
static ScrollListBox* scrolllistbox_filling;

// Measured for its height only. The text object made from it is then reused by drawing, which sets
// each line's text in turn.
static const char scrolllistbox_measure[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Checks the sound switch itself, so callers need not ask first.
static void ScrollListBox_PlaySound(const char* name) {
    if (!Sound_IsSoundOff()) {
        Sound_PlaySample(nullptr, 0, name);
    }
}

// ---------------------------------------------------------------------------
// Filling

/*
ScrollListBox_AddItem: the fill convention's addition. The box keeps 64
entries; an addition past them is refused, since the filling natives of the
other modules do not all ask ScrollListBox_IsFull first.
*/
int ScrollListBox_AddItem(int32_t key, const char* name, int32_t translate) {
    ScrollListBox* box = scrolllistbox_filling;
    // Outside a collect script there is no box to fill, so the call does nothing.
    if (box == nullptr) {
        return 0;
    }
    // Keys are unique within a box: a repeated key adds nothing and the first name stays. The
    // later search for the get-data key relies on a key meaning one entry.
    for (int32_t i = 0; i < box->count; i++) {
        if (box->entries[i].key == key) {
            return i;
        }
    }
    if (box->count >= SCROLLLISTBOX_MAX_ENTRIES) {
        return 0;
    }
    ScrollListEntry* e = &box->entries[box->count];
    e->key = key;
    // A name longer than the entry's buffer is cut and still terminated; a null name becomes an
    // empty line.
    std::snprintf(e->name, sizeof(e->name), "%s", name != nullptr ? name : "");
    // This points into the box's own record until ScrollListBox_OnInitData settles the shown text,
    // so entries cannot be copied elsewhere without setting it again.
    e->shown = e->name;
    e->translate = translate;
    // A new entry yields the new count, 1 for the first, so it differs from the 0 of a refused
    // addition.
    return ++box->count;
}

// Stores the text key as the name. The lookup waits until the collect script has finished, and a
// key without a text is shown as it stands.
int ScrollListBox_AddTextKeyItem(int32_t key, const char* textKey) { return ScrollListBox_AddItem(key, textKey, 1); }

// Also answers 0 when no box is being filled, so a 0 alone does not mean that an addition will
// succeed; ScrollListBox_IsFilling tells the two cases apart.
int ScrollListBox_IsFull() {
    return scrolllistbox_filling != nullptr && scrolllistbox_filling->count >= SCROLLLISTBOX_MAX_ENTRIES;
}

int ScrollListBox_IsFilling() { return scrolllistbox_filling != nullptr; }

// Counts whole lines only, after leaving 2 units free at the top and bottom. A box 100 high with a
// line height of 12 gives (100 - 4) / 12 = 8 lines. A line height of 0 is taken as 1 to avoid
// dividing by zero, and a box under 4 units high gives 0.
int32_t ScrollListBox_VisibleLines(const ScrollListBox* box) {
    int32_t line = box->lineHeight > 0 ? box->lineHeight : 1;
    int32_t lines = (box->window.height - 4) / line;
    return lines > 0 ? lines : 0;
}

// The slide bar's index is the scroll position; no second copy is kept in the box. Without a bar
// the list starts at entry 0.
int32_t ScrollListBox_FirstVisible(const ScrollListBox* box) {
    return box->hasScrollBar ? SlideBar_GetIndex(box->slideBar) : 0;
}

// ---------------------------------------------------------------------------
// Handlers

static void ScrollListBox_OnCreate(QTask* task, void* data) {
    // The base handler goes first, so the sizes, alignment and tab stop set below replace whatever
    // it put there. The cast after it needs the task to stand at the very start of the
    // ScrollListBox record.
    MenuWindow_OnCreate(task, data);
    ScrollListBox* b = reinterpret_cast<ScrollListBox*>(task);
    b->window.width = 100;
    b->window.height = 100;
    b->window.hAlign = ALIGNMODE_CENTRE;
    b->window.vAlign = 1;
    b->window.tabStop = 1;
    b->count = 0;
    b->fontName[0] = '\0';
    b->activeEntry = 0;
    b->activeKey = 0;
    // -1 means no click yet, which a step count of 0 could not express.
    b->lastClick = -1;
    b->refill = 0;
    b->scrollDirty = 0;
    b->symbolsRegistered = 0;
    b->hasScrollBar = 0;
    b->keyFocus = 0;
    b->hadTabFocus = 0;
    b->text = nullptr;
    b->font = nullptr;
    LevelExpression_Init(&b->collectScript);
    LevelExpression_Init(&b->getDataScript);
    LevelExpression_Init(&b->setDataScript);
    LevelExpression_Init(&b->selectScript);
    LevelExpression_Init(&b->focusScript);
    // A stand-by height until the font is measured. Filling the box before that would count 96
    // lines in a 100 unit box and leave out a needed slide bar.
    b->lineHeight = 1;
    // The list scrolls up and down: the bar stands on the box's right edge.
    SlideBar* bar = SlideBar_New(nullptr);
    bar->horizontal = 0;
    b->slideBar = &bar->window.task;
    b->listArea = reinterpret_cast<MenuWindow*>(MenuWindow_New(nullptr, b->window.manager));
    b->symbolName[0] = '\0';
}

// The order must match the storage array in ScrollListBox_RegisterSymbols, which pairs the two by
// index.
static const char* const scrolllistbox_variables[3] = {"%s.nActiveEntry", "%s.nActiveID", "%s.isUpdate"};

// Builds the names from the saved symbolName, so that must still hold the name used at
// registration. The flag makes a second call harmless, which lets both deletion and the remove
// event come here.
static void ScrollListBox_RemoveSymbols(QTask* task, void*) {
    ScrollListBox* b = reinterpret_cast<ScrollListBox*>(task);
    if (!b->symbolsRegistered) {
        return;
    }
    // The 16 extra bytes cover the longest suffix, \".nActiveEntry\", with its 13 characters. A
    // longer variable name needs more room here and in ScrollListBox_RegisterSymbols.
    char name[sizeof(b->symbolName) + 16];
    for (const char* format : scrolllistbox_variables) {
        std::snprintf(name, sizeof(name), format, b->symbolName);
        Script_RemoveSymbol(name);
    }
    b->symbolsRegistered = 0;
}

static void ScrollListBox_RegisterSymbols(QTask* task, void*) {
    ScrollListBox* b = reinterpret_cast<ScrollListBox*>(task);
    // Old symbols go before symbolName is overwritten; the other way round, a renamed box would
    // leave its former names registered.
    ScrollListBox_RemoveSymbols(task, nullptr);
    QTask_GetUniqueName(task, b->symbolName, sizeof(b->symbolName));
    // Scripts get the record's own fields. Writing a non-zero isUpdate makes the next run refill
    // the box. Writing nActiveID alone does not last, since each run of a filled box derives the
    // key from the active entry again.
    int32_t* storage[3] = {&b->activeEntry, &b->activeKey, &b->refill};
    char name[sizeof(b->symbolName) + 16];
    for (int i = 0; i < 3; i++) {
        std::snprintf(name, sizeof(name), scrolllistbox_variables[i], b->symbolName);
        Script_RegisterTaskIntVariable(name, storage[i]);
    }
    b->symbolsRegistered = 1;
}

static void ScrollListBox_OnDelete(QTask* task, void*) {
    ScrollListBox* b = reinterpret_cast<ScrollListBox*>(task);
    // A box deleted while its collect script runs must not stay the fill target, or later
    // additions would write into a dead record.
    if (scrolllistbox_filling == b) {
        scrolllistbox_filling = nullptr;
    }
    if (b->text != nullptr) {
        TextObj_Free(b->text);
        b->text = nullptr;
    }
    b->count = 0;
    LevelExpression_Free(&b->collectScript);
    LevelExpression_Free(&b->getDataScript);
    LevelExpression_Free(&b->setDataScript);
    LevelExpression_Free(&b->selectScript);
    LevelExpression_Free(&b->focusScript);
    // The bar and the list area were created by this box, and it deletes them here explicitly.
    if (b->slideBar != nullptr) {
        Task_Delete(b->slideBar);
        b->slideBar = nullptr;
    }
    if (b->listArea != nullptr) {
        Task_Delete(&b->listArea->task);
        b->listArea = nullptr;
    }
    // The registered variables point into this record, so they have to go before it does.
    ScrollListBox_RemoveSymbols(task, nullptr);
}

/*
ScrollListBox_OnUpdateInternalData: the font and its measuring text (whose
height gives the line height), the list area over the whole box, the five
scripts and the slide bar, then the base layout.
*/
static void ScrollListBox_OnUpdateInternalData(QTask* task, void* data) {
    ScrollListBox* b = reinterpret_cast<ScrollListBox*>(task);
    b->font = Resource_FindFont(b->window.manager, b->fontName);
    // The old text object belongs to the former font and is freed first, so repeated updates do
    // not pile up objects.
    if (b->text != nullptr) {
        TextObj_Free(b->text);
        b->text = nullptr;
    }
    if (b->font != nullptr) {
        b->text = TextObj_Create(b->font, 0.0f, 0.0f, scrolllistbox_measure);
        // One unit of spacing is added: a text 11 high gives lines of 12. Hit testing, line
        // counting and drawing all use this value.
        b->lineHeight = TextObj_GetHeight(b->text) + 1;
    } else {
        b->lineHeight = 1;
    }
    // The bar stays off until the next init-data event, which compares the entries with the newly
    // measured lines.
    b->hasScrollBar = 0;
    if (b->listArea != nullptr) {
        b->listArea->manager = b->window.manager;
        b->listArea->x = b->window.x;
        b->listArea->y = b->window.y;
        b->listArea->width = b->window.width;
        b->listArea->height = b->window.height;
    }
    // The parameters write only the script sources; compiling here makes them ready for the
    // validity checks and evaluations in the other handlers.
    LevelExpression_Compile(&b->collectScript, task);
    LevelExpression_Compile(&b->getDataScript, task);
    LevelExpression_Compile(&b->setDataScript, task);
    LevelExpression_Compile(&b->selectScript, task);
    LevelExpression_Compile(&b->focusScript, task);
    if (b->slideBar != nullptr) {
        reinterpret_cast<MenuWindow*>(b->slideBar)->manager = b->window.manager;
        // The box passes this event on to the bar by hand, as it does for run and draw. The
        // manager is set first so that the bar's handler finds it.
        Task_SendEvent(b->slideBar, Param_GetUpdateInternalDataEvent(), data);
    }
    MenuWindow_OnUpdateInternalData(task, data);
}

/*
ScrollListBox_OnInitData: empties the box and runs the collect script with
the box as the one being filled; chooses the get-data script's key (the
first entry when no key matches); sets the slide bar up when the entries
outnumber the lines. A refill with fewer entries puts the list area back
over the whole box.
*/
static void ScrollListBox_OnInitData(QTask* task, void*) {
    ScrollListBox* b = reinterpret_cast<ScrollListBox*>(task);
    b->count = 0;
    b->activeEntry = 0;
    b->activeKey = 0;
    if (LevelExpression_IsValid(&b->collectScript)) {
        // The former target is saved and restored, so a collect script that causes another box to
        // fill gets its own box back afterwards.
        ScrollListBox* previous = scrolllistbox_filling;
        scrolllistbox_filling = b;
        LevelExpression_Evaluate(&b->collectScript, task);
        scrolllistbox_filling = previous;
    }
    // The language is read once per fill, and the pointers chosen below stay until the next one.
    int language = Config_GetActiveLanguage();
    for (int32_t i = 0; i < b->count; i++) {
        ScrollListEntry* e = &b->entries[i];
        e->shown = e->translate ? Language_LookupText(e->name, language, 1) : e->name;
        // A failed lookup falls back to the raw key, so the entry remains readable.
        if (e->shown == nullptr) {
            e->shown = e->name;
        }
    }
    bool matched = false;
    if (LevelExpression_IsValid(&b->getDataScript)) {
        // The script returns a key, not a position. With keys 10, 20 and 30, a result of 20 makes
        // entry 1 active.
        int32_t key = static_cast<int32_t>(LevelExpression_Evaluate(&b->getDataScript, task));
        for (int32_t i = 0; i < b->count; i++) {
            if (b->entries[i].key == key) {
                b->activeEntry = i;
                b->activeKey = key;
                matched = true;
                break;
            }
        }
    }
    // Covers a missing get-data script, an unknown key and an empty box. An empty box gets key 0,
    // which an entry may also use, so the count is what tells them apart.
    if (!matched) {
        b->activeEntry = 0;
        b->activeKey = b->count > 0 ? b->entries[0].key : 0;
    }
    int32_t visible = ScrollListBox_VisibleLines(b);
    // The area is reset to full size before the bar is considered; otherwise each refill with a
    // bar would start from the last narrowed width.
    MenuWindow* area = b->listArea;
    area->x = b->window.x;
    area->y = b->window.y;
    area->width = b->window.width;
    area->height = b->window.height;
    if (b->count > visible && b->slideBar != nullptr) {
        b->hasScrollBar = 1;
        if (b->window.manager != nullptr) {
            MenuManager_SetFocusTask(b->window.manager, b->slideBar);
        }
        int32_t barWidth = reinterpret_cast<MenuWindow*>(b->slideBar)->width;
        // The last argument is the number of possible first lines: 20 entries in 8 lines give 13,
        // from 0 to 12, and starting at 12 shows entries 12 to 19.
        SlideBar_SetGeometry(b->slideBar, b->window.x + b->window.width - barWidth, b->window.y, b->window.height,
                             b->count - visible + 1);
        // Leaves the bar's width and a gap of 2 free, so clicks on the bar miss the list. A box
        // 100 wide with a bar of 16 has an area of 82.
        area->width = b->window.width - (barWidth + 2);
    } else {
        b->hasScrollBar = 0;
    }
    b->keyFocus = 0;
    b->lastClick = -1;
    Task_SendEventToChildren(task, MenuWindow_GetInitDataEvent(), nullptr);
    if (b->count > 0 && LevelExpression_IsValid(&b->focusScript)) {
        LevelExpression_Evaluate(&b->focusScript, task);
    }
    // Asks the next run to scroll to the entry chosen by the get-data script, which may lie below
    // the first lines.
    b->scrollDirty = 1;
}

// The counterpart of the get-data script: that one supplies the key when the box fills, this one
// runs on the change-data event, with its result ignored. The children are told afterwards.
static void ScrollListBox_OnChangeData(QTask* task, void*) {
    ScrollListBox* b = reinterpret_cast<ScrollListBox*>(task);
    if (LevelExpression_IsValid(&b->setDataScript)) {
        LevelExpression_Evaluate(&b->setDataScript, task);
    }
    Task_SendEventToChildren(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

// Brings the chosen entry into the shown lines by moving the slide bar.
static void ScrollListBox_ShowActive(ScrollListBox* b, int32_t visible) {
    if (!b->hasScrollBar || b->count <= visible) {
        return;
    }
    // Moves the list by the least amount needed. With 8 lines from entry 0, active entry 10 gives
    // a first line of 3, so it appears at the bottom; from there, active entry 2 gives 2, so it
    // appears at the top. An entry already shown leaves the position alone.
    int32_t first = SlideBar_GetIndex(b->slideBar);
    if (b->activeEntry < first) {
        first = b->activeEntry;
    } else if (b->activeEntry >= first + visible) {
        first = b->activeEntry + 1 - visible;
    }
    SlideBar_SetIndex(b->slideBar, first);
}

// Gives the keyboard back to the manager.
static void ScrollListBox_ReleaseKeys(ScrollListBox* b) {
    if (b->window.manager != nullptr) {
        MenuManager_SetKeyboardOwner(b->window.manager, nullptr);
    }
    b->keyFocus = 0;
}

/*
ScrollListBox_TakeKeys: while the box owns the keyboard it reads the whole
key queue. Tab and Escape hand the keyboard back (the codes after them stay
queued for the manager).
*/
static void ScrollListBox_TakeKeys(ScrollListBox* b, QTask* task, int32_t first, int32_t visible) {
    MenuManager* m = b->window.manager;
    // Code 0 ends the queue. Codes without a case below are taken out and dropped.
    for (int32_t code = Keyboard_PopChar(); code != 0; code = Keyboard_PopChar()) {
        b->scrollDirty = 1;
        switch (code) {
            case KEYCHAR_TAB:
                ScrollListBox_ReleaseKeys(b);
                if (m != nullptr) {
                    MenuManager_NextEditItem(m);
                }
                return;
            case KEYCHAR_ESCAPE:
                ScrollListBox_ReleaseKeys(b);
                if (m != nullptr) {
                    MenuManager_EndEditItems(m);
                }
                return;
            case KEYCHAR_RETURN:
                if (LevelExpression_IsValid(&b->selectScript)) {
                    LevelExpression_Evaluate(&b->selectScript, task);
                }
                break;
            case KEYCHAR_DOWN:
                if (b->activeEntry + 1 < b->count) {
                    b->activeEntry++;
                    if (b->hasScrollBar && b->activeEntry >= first + visible) {
                        // The local first line is kept in step so that several arrow keys in one
                        // run scroll correctly. With 8 lines from 0, Down from entry 7 makes entry
                        // 8 active and 1 the first line.
                        first++;
                        SlideBar_SetIndex(b->slideBar, first);
                    }
                }
                break;
            case KEYCHAR_UP:
                if (b->activeEntry > 0) {
                    b->activeEntry--;
                    if (b->hasScrollBar && b->activeEntry < first) {
                        first--;
                        SlideBar_SetIndex(b->slideBar, first);
                    }
                }
                break;
            default:
                break;
        }
    }
}

static void ScrollListBox_OnRun(QTask* task, void*) {
    ScrollListBox* b = reinterpret_cast<ScrollListBox*>(task);
    MenuManager* m = b->window.manager;
    int32_t visible = ScrollListBox_VisibleLines(b);
    // Refilling comes before any input, so clicks and keys act on the new entries. The flag is
    // cleared afterwards, which also drops a request made by scripts during this refill.
    if (b->refill != 0) {
        Task_SendEventNoArg(task, MenuWindow_GetInitDataEvent());
        b->refill = 0;
    }
    // Taken after the refill, whose handler has already run the focus script; a refill alone
    // therefore causes no second call and no sound.
    int32_t activeBefore = b->activeEntry;
    int32_t first = 0;
    if (b->hasScrollBar && b->slideBar != nullptr) {
        // The bar runs before its index is read, so a scroll made in this run already counts for
        // the click test below.
        Task_SendEventNoArg(b->slideBar, QTASK_EVENT_RUN);
        first = SlideBar_GetIndex(b->slideBar);
    }
    if (b->count > 0 && b->listArea != nullptr) {
        MenuWindow* area = b->listArea;
        int32_t mouseX = 0, mouseY = 0;
        MenuWindow_GetMouseState(area, area->x, area->y, area->width, area->height, &mouseX, &mouseY);
        if (area->clicked) {
            int32_t row = (mouseY - area->y) / (b->lineHeight > 0 ? b->lineHeight : 1) + first;
            int32_t now = Flow_GetStepCount();
            // A click on the active entry, or below the last one, can complete a double click: at
            // 60 steps per second the second click must come fewer than 30 steps after the first.
            // A click on another entry only selects it and starts the time, so selecting and
            // confirming takes two clicks.
            if (row == b->activeEntry || row >= b->count) {
                int32_t half = static_cast<int32_t>(Flow_GetFrequency() * 0.5);
                if (b->lastClick >= 0 && now - b->lastClick < half && LevelExpression_IsValid(&b->selectScript)) {
                    LevelExpression_Evaluate(&b->selectScript, task);
                }
                b->lastClick = now;
            } else if (row >= 0) {
                b->activeEntry = row;
                b->lastClick = now;
            }
        }
    }
    // Keys are read before focus is taken below, so a box that has just gained focus starts
    // reading the queue on its next run.
    if (b->keyFocus) {
        ScrollListBox_TakeKeys(b, task, first, visible);
    }
    if (b->window.tabFocus && m != nullptr) {
        // Only the moment of gaining the keys asks for a scroll to the active entry. Ownership
        // itself is claimed anew in each run while the tab focus lasts.
        if (!b->keyFocus) {
            b->scrollDirty = 1;
        }
        b->keyFocus = 1;
        MenuManager_SetKeyboardOwner(m, task);
    }
    if (b->count > 0) {
        if (b->activeEntry >= b->count) {
            b->activeEntry = b->count - 1;
        }
        // The key follows the entry at this one place, after both pointer and keys have had their
        // say, so the focus script below sees a matching pair.
        b->activeKey = b->entries[b->activeEntry].key;
    }
    // Compares once per run: several arrow keys in one run give one focus call and one sound, and
    // moves that cancel out give none.
    if (b->activeEntry != activeBefore) {
        if (LevelExpression_IsValid(&b->focusScript)) {
            LevelExpression_Evaluate(&b->focusScript, task);
        }
        ScrollListBox_PlaySound("menu_sel2");
    }
    // Scrolling is forced only on request. Doing it in every run would pull the list back whenever
    // the user drags the bar away from the active entry.
    if (b->scrollDirty) {
        b->scrollDirty = 0;
        ScrollListBox_ShowActive(b, visible);
    }
    MenuWindow_OnRun(task, nullptr);
}

/*
ScrollListBox_OnDraw: the shown lines from 2 units below the top, the
chosen one in the highlight colour over a bar; the slide bar; the box around
the list area, highlighted while the box has the keys. Nothing is allocated.
*/
static void ScrollListBox_OnDraw(QTask* task, void*) {
    ScrollListBox* b = reinterpret_cast<ScrollListBox*>(task);
    MenuWindow_OnDraw(task, nullptr);
    int32_t fade = b->window.manager != nullptr ? b->window.manager->drawnFade : MENUMANAGER_FADE_FULL;
    // Lines stay invisible up to a fade of 8 and then grow in steps of one eighth: a fade of 12
    // gives 0.5. The negative results below 8 are raised to 0.
    float alpha = static_cast<float>(fade - 8) / 8.0f;
    if (alpha < 0.0f) {
        alpha = 0.0f;
    }
    MenuWindow* area = b->listArea;
    // Only the position is renewed, for a box that has moved; the width keeps the room left for
    // the bar by the init-data handler.
    area->x = b->window.x;
    area->y = b->window.y;
    int32_t visible = ScrollListBox_VisibleLines(b);
    int32_t first = ScrollListBox_FirstVisible(b);
    if (first < 0) {
        first = 0;
    }
    // Stops at the last entry: 5 entries in 8 lines draw 5. A first line past the end gives a
    // negative number, and the loop does not run.
    int32_t shown = b->count - first < visible ? b->count - first : visible;
    // One text object is reused for every line, so colour, text, position and alpha have to be set
    // again before each draw. Without a font there is no text object and no lines appear.
    for (int32_t i = 0; i < shown && b->text != nullptr; i++) {
        int32_t index = first + i;
        const ScrollListEntry* e = &b->entries[index];
        int32_t lineY = MenuWindow_ToScreenY(b->window.y + 2 + i * b->lineHeight);
        int32_t lineX = MenuWindow_ToScreenX(b->window.x + 4);
        bool active = index == b->activeEntry;
        if (active) {
            TextObj_SetRGB(b->text, 115.2f, 115.2f, 128.0f);
        } else {
            TextObj_SetRGB(b->text, 51.2f, 76.8f, 128.0f);
        }
        TextObj_SetText(b->text, e->shown != nullptr ? e->shown : e->name);
        TextObj_SetPosition(b->text, static_cast<float>(lineX), static_cast<float>(lineY));
        TextObj_SetAlpha(b->text, alpha);
        TextObj_SetFlags(b->text, 0, TEXTOBJ_VERTEX_ALPHA);
        TextObj_Draw(b->text);
        // The bar goes in after its text: what is put in first is drawn on
        // top, and an opaque bar put in before would hide the chosen entry.
        if (active) {
            Draw2D_RectAlpha(static_cast<float>(MenuWindow_ToScreenX(b->window.x + 2)), static_cast<float>(lineY),
                             static_cast<float>(area->width - 4), static_cast<float>(b->lineHeight), 15.36f, 35.84f,
                             98.56f, alpha, QVERTEX_VERTEX_ALPHA, 0);
        }
    }
    if (b->hasScrollBar && b->slideBar != nullptr) {
        Task_SendEventNoArg(b->slideBar, Screen_GetDrawEvent());
    }
    // The frame follows the list area, so it stops short of the slide bar when there is one.
    MenuWindow_DrawBox(area, 0.5f, alpha, b->keyFocus);
}

// The event's data is the address of a ParamList pointer. The receiver gets the shared list and
// must not free it.
static void ScrollListBox_OnGetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = scrolllistbox_params;
}

void ScrollListBox_Register() {
    // The window type's id is passed as the parent, so that type has to be registered before this
    // one.
    scrolllistbox_type = TaskType_Create(0, sizeof(ScrollListBox), "ScrollListBox", MenuWindow_GetTypeID());
    uint16_t t = scrolllistbox_type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, ScrollListBox_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, ScrollListBox_OnDelete);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_RUN, ScrollListBox_OnRun);
    TaskType_SetHandlerNoArg(t, Screen_GetDrawEvent(), ScrollListBox_OnDraw);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), ScrollListBox_OnUpdateInternalData);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), ScrollListBox_OnGetParameterList);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetInitDataEvent(), ScrollListBox_OnInitData);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetChangeDataEvent(), ScrollListBox_OnChangeData);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), ScrollListBox_RegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), ScrollListBox_RemoveSymbols);
    TaskType_SetHandler(t, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    // The 8 matches the number of ParamList_Add calls below; keep the two in step.
    ParamList* p = ParamList_Create(8);
    scrolllistbox_params = p;
    // The offsets let parameter values go straight into a box's record. They take effect through
    // the update-internal-data handler, which looks up the font and compiles the sources.
    ParamList_Add(p, "Font Resource", ParamType_GetString32(), offsetof(ScrollListBox, fontName), 7, nullptr);
    ParamList_Add(p, "Collect Items Script", ParamType_GetVarString(), offsetof(ScrollListBox, collectScript.source),
                  7, nullptr);
    ParamList_Add(p, "Get Data Script", ParamType_GetVarString(), offsetof(ScrollListBox, getDataScript.source), 7,
                  nullptr);
    ParamList_Add(p, "Set Data Script", ParamType_GetVarString(), offsetof(ScrollListBox, setDataScript.source), 7,
                  nullptr);
    ParamList_Add(p, "Width", ParamType_GetInt32(), offsetof(ScrollListBox, window.width), 7, nullptr);
    ParamList_Add(p, "Height", ParamType_GetInt32(), offsetof(ScrollListBox, window.height), 7, nullptr);
    ParamList_Add(p, "On Select Item", ParamType_GetVarString(), offsetof(ScrollListBox, selectScript.source), 7,
                  nullptr);
    ParamList_Add(p, "On Focus Item", ParamType_GetVarString(), offsetof(ScrollListBox, focusScript.source), 7,
                  nullptr);
}

// After this the parameter-list handler would hand out a null list, so boxes should be gone by
// then.
void ScrollListBox_Unregister() {
    ParamList_Free(scrolllistbox_params);
    scrolllistbox_params = nullptr;
    TaskType_DeleteAndClear(&scrolllistbox_type);
}

uint16_t ScrollListBox_GetTypeID() { return scrolllistbox_type; }
