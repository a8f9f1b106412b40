// Text boxes: gathering the items, choosing the current one and drawing it wrapped.
#include "menus/textbox.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "menus/config.h"
#include "menus/language.h"
#include "menus/menumanager.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/textobj.h"

// Shows one language text out of a gathered set, word-wrapped inside a menu window. The init-data
// handler empties the list and evaluates the collect script, whose calls to TextBox_AddItem land
// in the box that textbox_filling points to; the gathered keys are then looked up in the active
// language. On a run event the second expression picks the current item, and the draw handler
// passes it to TextBox_DrawWrapped, which reuses one text object for the words. The
// update-internal-data handler compiles both scripts and makes that text object, so it has to run
// before items can be gathered or drawn.
static uint16_t textbox_type = QTASK_TYPE_UNDEFINED;
static ParamList* textbox_params;
// The box whose "Collect Items" expression is running; NULL otherwise.
static TextBox* textbox_filling;

// The target is whichever box TextBox_OnInitData is filling at the moment, so a call outside a
// collect script adds nothing. The key alone decides what is a duplicate: "A" with key 3 followed
// by "B" with key 3 keeps "A".
int TextBox_AddItem(const char* textKey, int32_t key) {
    TextBox* box = textbox_filling;
    if (box == nullptr) {
        return 0;
    }
    for (int32_t i = 0; i < box->count; i++) {
        if (box->items[i].key == key) {
            return 0;
        }
    }
    if (box->count >= TEXTBOX_MAX_ITEMS) {
        return 0;
    }
    TextBoxItem* item = &box->items[box->count++];
    // A text key longer than 255 characters is cut here, and a null one is stored as an empty
    // string.
    std::snprintf(item->textKey, sizeof(item->textKey), "%s", textKey != nullptr ? textKey : "");
    item->key = key;
    // Points into the item's own buffer until the lookup replaces it, so an item must not be moved
    // or copied while this holds.
    item->text = item->textKey;
    return 1;
}

/*
TextBox_DrawWrapped: words are the runs up to a blank, each keeping one
following blank. A word narrower than the room left on the line is drawn
at the running x; otherwise the line ends and the word starts the next one.
A run longer than 255 characters is taken as words of 255 characters, so
the word buffer is never overrun and no text is dropped.
*/
int32_t TextBox_DrawWrapped(int32_t y, int32_t x, float depth, int32_t width, int32_t, const char* text,
                            const Sprite* font, TextObj* object, float alpha) {
    // With nothing to draw the start y comes back unchanged, so the caller sees that no height was
    // used.
    if (text == nullptr || font == nullptr) {
        return y;
    }
    int32_t lineHeight = Font_GetHeight(font);
    // A null object turns the call into a pure measurement: the wrapping runs the same way and the
    // returned y is still right.
    if (object != nullptr) {
        TextObj_SetFlags(object, 0, TEXTOBJ_VERTEX_ALPHA);
        TextObj_SetAlpha(object, alpha);
        TextObj_SetDepth(object, depth);
    }
    char word[TEXTBOX_WORD_SIZE];
    int32_t cx = x;
    int32_t cy = y;
    const char* p = text;
    while (*p != '\0') {
        size_t n = 0;
        while (p[n] != '\0' && p[n] != ' ' && n < TEXTBOX_WORD_SIZE - 1) {
            n++;
        }
        // The blank goes into the word so that its width counts in the running x. After a run of
        // exactly 255 characters there is no room for it, and it becomes a word of its own on the
        // next pass. A second blank in a row does the same, so the loop moves on by at least one
        // character.
        if (p[n] == ' ' && n < TEXTBOX_WORD_SIZE - 1) {
            n++;
        }
        std::memcpy(word, p, n);
        word[n] = '\0';
        p += n;
        int32_t w = Font_GetStringWidth(font, word);
        // The room left is x + width - cx. With x 10, width 100 and cx 70 it is 40: a word 39 wide
        // stays on the line, one 40 wide wraps. The width compared includes the word's trailing
        // blank.
        if (w >= x + width - cx) {
            cx = x;
            cy += lineHeight;
        }
        if (object != nullptr) {
            TextObj_SetText(object, word);
            TextObj_SetPosition(object, static_cast<float>(cx), static_cast<float>(cy));
            TextObj_Draw(object);
        }
        cx += w;
    }
    // cy is the top of the last line, hence the added height. An empty text also gives y +
    // lineHeight.
    return cy + lineHeight;
}

static void TextBox_OnCreate(QTask* task, void* data) {
    // The window's own handler goes first so that the defaults set below stand. Width, height and
    // font name can later be replaced through the parameters.
    MenuWindow_OnCreate(task, data);
    TextBox* b = reinterpret_cast<TextBox*>(task);
    b->window.x = 300;
    b->window.y = 230;
    b->window.width = 128;
    b->window.height = 128;
    b->window.hAlign = ALIGNMODE_CENTRE;
    b->window.vAlign = 1;
    b->fontName[0] = '\0';
    b->text = nullptr;
    b->font = nullptr;
    b->current = 0;
    b->count = 0;
    LevelExpression_Init(&b->collectScript);
    LevelExpression_Init(&b->activeScript);
}

static void TextBox_OnDelete(QTask* task, void*) {
    TextBox* b = reinterpret_cast<TextBox*>(task);
    // A deleted box must not stay the target of TextBox_AddItem.
    if (textbox_filling == b) {
        textbox_filling = nullptr;
    }
    if (b->text != nullptr) {
        TextObj_Free(b->text);
        b->text = nullptr;
    }
    b->count = 0;
    LevelExpression_Free(&b->collectScript);
    LevelExpression_Free(&b->activeScript);
}

static void TextBox_OnUpdateInternalData(QTask* task, void* data) {
    TextBox* b = reinterpret_cast<TextBox*>(task);
    LevelExpression_Compile(&b->collectScript, task);
    LevelExpression_Compile(&b->activeScript, task);
    // This handler can run more than once for a box, so the old text object is freed before the
    // font is looked up again.
    if (b->text != nullptr) {
        TextObj_Free(b->text);
        b->text = nullptr;
    }
    b->font = Resource_FindFont(b->window.manager, b->fontName);
    // Without a font the text pointer stays null; the draw handler then leaves the text out and
    // still draws the frame.
    if (b->font != nullptr) {
        b->text = TextObj_Create(b->font, 0.0f, 0.0f, "");
        TextObj_SetFlags(b->text, 0xFFFFFFFFu, 0);
    }
    MenuWindow_OnUpdateInternalData(task, data);
}

// Gathers the items through the "Collect Items" expression and looks their texts up.
static void TextBox_OnInitData(QTask* task, void*) {
    TextBox* b = reinterpret_cast<TextBox*>(task);
    // Starting from an empty list makes a repeated init-data event rebuild the items instead of
    // adding to the old ones.
    b->current = 0;
    b->count = 0;
    if (LevelExpression_IsValid(&b->collectScript)) {
        // Saved and put back so that a box initialised from within another box's collect script
        // does not end the filling of the outer one.
        TextBox* previous = textbox_filling;
        textbox_filling = b;
        LevelExpression_Evaluate(&b->collectScript, task);
        textbox_filling = previous;
    }
    int language = Config_GetActiveLanguage();
    for (int32_t i = 0; i < b->count; i++) {
        const char* text = Language_LookupText(b->items[i].textKey, language, 1);
        // The pointer from the lookup is kept, not a copy, so a change of language shows after the
        // next init-data event. A key without a text is displayed as it is.
        b->items[i].text = text != nullptr ? text : b->items[i].textKey;
    }
    Task_SendEventToChildren(task, MenuWindow_GetInitDataEvent(), nullptr);
}

static void TextBox_PassChangeData(QTask* task, void*) {
    Task_SendEventToChildren(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

// "Get Active Picture" chooses the first item of its truncated value's key; no match changes nothing.
static void TextBox_OnRun(QTask* task, void*) {
    TextBox* b = reinterpret_cast<TextBox*>(task);
    // Without a valid expression the current item stays 0, the first one gathered.
    if (LevelExpression_IsValid(&b->activeScript)) {
        int32_t key = static_cast<int32_t>(LevelExpression_Evaluate(&b->activeScript, task));
        for (int32_t i = 0; i < b->count; i++) {
            if (b->items[i].key == key) {
                b->current = i;
                break;
            }
        }
    }
    MenuWindow_OnRun(task, nullptr);
}

static void TextBox_OnDraw(QTask* task, void*) {
    TextBox* b = reinterpret_cast<TextBox*>(task);
    int32_t fade = b->window.manager != nullptr ? b->window.manager->drawnFade : MENUMANAGER_FADE_FULL;
    // Maps the fade to an alpha: 8 or less gives 0, 12 gives 0.5 and 16 gives 1.
    float alpha = static_cast<float>(fade - 8) / 8.0f;
    if (alpha < 0.0f) {
        alpha = 0.0f;
    }
    if (b->count > 0 && b->font != nullptr && b->text != nullptr && b->current >= 0 && b->current < b->count &&
        b->items[b->current].text != nullptr) {
        // Leaves a margin of 4 at the left, top and right, so the default width of 128 wraps at
        // 120.
        TextBox_DrawWrapped(MenuWindow_ToScreenY(b->window.y + 4), MenuWindow_ToScreenX(b->window.x + 4), 1.0f,
                            b->window.width - 8, b->window.height, b->items[b->current].text, b->font, b->text,
                            alpha);
    }
    MenuWindow_DrawBox(&b->window, 0.5f, alpha, 0);
    MenuWindow_OnDraw(task, nullptr);
}

static void TextBox_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = textbox_params; }

void TextBox_Register() {
    // The window type is the parent type and must be registered first. The handlers cast the task
    // to TextBox, so the size given here has to be that of the whole struct.
    textbox_type = TaskType_Create(0, sizeof(TextBox), "TextBox", MenuWindow_GetTypeID());
    uint16_t t = textbox_type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, TextBox_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, TextBox_OnDelete);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_RUN, TextBox_OnRun);
    TaskType_SetHandlerNoArg(t, Screen_GetDrawEvent(), TextBox_OnDraw);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), TextBox_OnUpdateInternalData);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), TextBox_OnGetParameterList);
    TaskType_SetHandler(t, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetInitDataEvent(), TextBox_OnInitData);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetChangeDataEvent(), TextBox_PassChangeData);
    TaskType_SetHandler(t, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    // The count matches the five parameters added below and has to grow with them. The two script
    // parameters write the source strings that TextBox_OnUpdateInternalData compiles.
    ParamList* p = ParamList_Create(5);
    textbox_params = p;
    ParamList_Add(p, "Font Resource", ParamType_GetString32(), offsetof(TextBox, fontName), 7, nullptr);
    ParamList_Add(p, "Width", ParamType_GetInt32(), offsetof(TextBox, window.width), 7, nullptr);
    ParamList_Add(p, "Height", ParamType_GetInt32(), offsetof(TextBox, window.height), 7, nullptr);
    ParamList_Add(p, "Collect Items", ParamType_GetVarString(), offsetof(TextBox, collectScript.source), 7, nullptr);
    ParamList_Add(p, "Get Active Picture", ParamType_GetVarString(), offsetof(TextBox, activeScript.source), 7,
                  nullptr);
}

void TextBox_Unregister() {
    ParamList_Free(textbox_params);
    textbox_params = nullptr;
    TaskType_DeleteAndClear(&textbox_type);
}

uint16_t TextBox_GetTypeID() { return textbox_type; }
