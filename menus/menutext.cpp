// Menu texts and text selections.
#include "menus/menutext.h"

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

// Implements the text items of a menu and a container that lets number keys pick among them. A
// text takes its wording from the language table or from a script that hands one over through a
// collector, and evaluates its expressions on each run to learn whether it is visible and enabled.
// Its run handler turns a click, Enter or a pending flag into the click script, and its draw
// handler derives colour and alpha from the manager's fade. The container sets that pending flag
// on the chosen child before passing the run event on, so the key acts in the same step.
static uint16_t menutext_type = QTASK_TYPE_UNDEFINED;
static uint16_t menutextselection_type = QTASK_TYPE_UNDEFINED;
static ParamList* menutext_params;
static ParamList* menutextselection_params;

// Colours on the 0..128 scale: the four table entries, then entry 4 (the
// highlight colour, also the glow's base).
static const float menutext_colours[5][3] = {
    {0.0f, 0.0f, 0.0f},
    {128.0f, 128.0f, 128.0f},
    {51.2f, 76.8f, 128.0f},
    {128.0f, 96.0f, 0.0f},
    {115.2f, 115.2f, 128.0f},
};

// ---------------------------------------------------------------------------
// The collecting-text hand-over

static MenuTextCollector* menutext_collecting = nullptr;

// Makes this collector the receiver of texts from scripts. Collectors form a chain through
// previous, so an evaluation started inside another one gets its own receiver, and the outer one
// returns afterwards. The chain keeps the caller's pointer, so the collector must live until
// MenuText_EndCollect.
void MenuText_BeginCollect(MenuTextCollector* collector) {
    collector->previous = menutext_collecting;
    menutext_collecting = collector;
}

void MenuText_EndCollect(MenuTextCollector* collector) {
    // Only the innermost collector can be taken off, so collectors must be ended in the reverse
    // order of their start. Ending any other one changes nothing.
    if (menutext_collecting == collector) {
        menutext_collecting = collector->previous;
    }
}

// Hands a text and its id to the innermost collector. When nothing is being collected the call has
// no effect, and a null text arrives as an empty string, so receivers need no null check.
void MenuText_SetActiveText(const char* text, int32_t id) {
    if (menutext_collecting != nullptr && menutext_collecting->collect != nullptr) {
        menutext_collecting->collect(menutext_collecting->context, text != nullptr ? text : "", id);
    }
}

// ---------------------------------------------------------------------------
// MenuText

static MenuText* MenuText_Of(QTask* task) { return reinterpret_cast<MenuText*>(task); }

// Width from the widest line, height from the lines; nothing without a text object.
static void MenuText_Measure(MenuText* t) {
    if (t->text != nullptr) {
        t->window.width = TextObj_GetWidth(t->text);
        t->window.height = TextObj_GetHeight(t->text);
    }
}

// Receives a collected text: the text object takes it, the id is kept.
static void MenuText_Collected(void* context, const char* text, int32_t id) {
    MenuText* t = static_cast<MenuText*>(context);
    if (t->text != nullptr) {
        TextObj_SetText(t->text, text);
    }
    t->id = id;
    MenuText_Measure(t);
}

static void MenuText_Collect(MenuText* t) {
    if (!LevelExpression_IsValid(&t->collectExpression)) {
        return;
    }
    // The value of the expression is ignored; the text arrives through MenuText_Collected while
    // the expression runs. The collector is a local variable, which is enough because it is in the
    // chain only for the length of this one evaluation.
    MenuTextCollector collector{MenuText_Collected, t, nullptr};
    MenuText_BeginCollect(&collector);
    LevelExpression_Evaluate(&t->collectExpression, &t->window.task);
    MenuText_EndCollect(&collector);
}

/*
MenuText_Evaluate: the visible, collect and enabled expressions, each only
when set. Only the enabled expression makes a text enabled (and with it
selectable): a click script alone leaves it selectable but inert.
*/
static void MenuText_Evaluate(MenuText* t) {
    QTask* task = &t->window.task;
    if (LevelExpression_IsValid(&t->visibleExpression)) {
        t->visible = static_cast<int32_t>(LevelExpression_Evaluate(&t->visibleExpression, task));
    }
    MenuText_Collect(t);
    if (LevelExpression_IsValid(&t->enabledExpression)) {
        t->enabled = static_cast<int32_t>(LevelExpression_Evaluate(&t->enabledExpression, task));
        t->window.selectable = static_cast<uint8_t>(t->enabled != 0);
    }
}

// A new text is visible but not enabled, and it is dimmed when disabled. Without an enabled
// expression it therefore stays at half alpha unless the dimming parameter is turned off.
static void MenuText_OnCreate(QTask* task, void* data) {
    MenuWindow_OnCreate(task, data);
    MenuText* t = MenuText_Of(task);
    t->window.x = 300;
    t->window.y = 230;
    t->window.hAlign = ALIGNMODE_CENTRE;
    t->window.vAlign = 1;
    t->textKey[0] = '\0';
    t->fontName[0] = '\0';
    t->clickSound[0] = '\0';
    t->text = nullptr;
    t->colourIndex = 0;
    LevelExpression_Init(&t->clickScript);
    LevelExpression_Init(&t->enabledExpression);
    LevelExpression_Init(&t->visibleExpression);
    LevelExpression_Init(&t->collectExpression);
    // The id is -1 until a collected text brings one.
    t->id = -1;
    t->symbolsRegistered = 0;
    t->glow = nullptr;
    t->dimmedWhenDisabled = 1;
    t->enabled = 0;
    t->visible = 1;
    t->clickPending = 0;
    t->font = nullptr;
    t->symbolName[0] = '\0';
}

static void MenuText_RemoveSymbols(QTask* task, void*) {
    MenuText* t = MenuText_Of(task);
    if (!t->symbolsRegistered) {
        return;
    }
    // The suffix needs little room: 63 characters of symbolName, 4 of ".nID" and the terminator
    // make 68 of the 72 bytes.
    char name[sizeof(t->symbolName) + 8];
    std::snprintf(name, sizeof(name), "%s.nID", t->symbolName);
    Script_RemoveSymbol(name);
    t->symbolsRegistered = 0;
}

// Publishes the id to scripts, so they can tell which collected entry this text shows. Any earlier
// symbol goes first, while symbolName still holds the name it was registered under.
static void MenuText_RegisterSymbols(QTask* task, void*) {
    MenuText* t = MenuText_Of(task);
    MenuText_RemoveSymbols(task, nullptr);
    QTask_GetUniqueName(task, t->symbolName, sizeof(t->symbolName));
    char name[sizeof(t->symbolName) + 8];
    std::snprintf(name, sizeof(name), "%s.nID", t->symbolName);
    Script_RegisterTaskIntVariable(name, &t->id);
    t->symbolsRegistered = 1;
}

// Clears the pointer after freeing, so it may be called again and the draw and measure code sees
// that there is no text.
static void MenuText_FreeText(MenuText* t) {
    if (t->text != nullptr) {
        TextObj_Free(t->text);
        t->text = nullptr;
    }
}

static void MenuText_OnDelete(QTask* task, void*) {
    MenuText* t = MenuText_Of(task);
    // The text object is freed here because this task created it; the font and the glow were only
    // looked up through the manager and are left alone.
    MenuText_FreeText(t);
    MenuText_RemoveSymbols(task, nullptr);
    LevelExpression_Free(&t->clickScript);
    LevelExpression_Free(&t->enabledExpression);
    LevelExpression_Free(&t->visibleExpression);
    LevelExpression_Free(&t->collectExpression);
}

/*
MenuText_OnUpdateInternalData: the font and glow from the manager's lists,
a new text object with the language text of the active profile's language,
the four expressions, and the first evaluation of them. A font the manager
does not hold leaves the text without a text object: it takes no room and
draws nothing but keeps its click behaviour.
*/
static void MenuText_OnUpdateInternalData(QTask* task, void* data) {
    MenuText* t = MenuText_Of(task);
    MenuWindow* w = &t->window;
    // The size starts at zero, so a text that gets no text object below takes no room in the
    // line-up.
    w->width = 0;
    w->height = 0;
    if (w->manager != nullptr) {
        t->font = Resource_FindFont(w->manager, t->fontName);
        t->glow = Resource_FindSprite(w->manager, "glow.spr");
        // The update can run more than once for the same task, so the previous text object is
        // freed before a new one is made.
        MenuText_FreeText(t);
        if (t->font != nullptr) {
            const char* text = Language_LookupText(t->textKey, Config_GetActiveLanguage(), 1);
            t->text = TextObj_Create(t->font, static_cast<float>(MenuWindow_ToScreenX(w->x)),
                                     static_cast<float>(MenuWindow_ToScreenY(w->y)), text != nullptr ? text : "");
            TextObj_SetFlags(t->text, 0xFFFFFFFFu, 0);
            MenuText_Measure(t);
        }
    }
    LevelExpression_Compile(&t->clickScript, task);
    LevelExpression_Compile(&t->enabledExpression, task);
    LevelExpression_Compile(&t->visibleExpression, task);
    LevelExpression_Compile(&t->collectExpression, task);
    // A click script alone makes the text selectable. The evaluation that follows may overrule
    // this: with an enabled expression that yields 0, selectable goes back to 0. This test
    // therefore has to stay before it.
    if (t->clickScript.source != nullptr && t->clickScript.source[0] != '\0') {
        w->selectable = 1;
    }
    MenuText_Evaluate(t);
    // The base handler comes last, when the size and the selectable flag already have their final
    // values.
    MenuWindow_OnUpdateInternalData(task, data);
}

static void MenuText_PlayClick(const MenuText* t) {
    if (!Sound_IsSoundOff()) {
        // A text without a sound of its own uses the common "menu_sel" sample.
        Sound_PlaySample(nullptr, 0, t->clickSound[0] != '\0' ? t->clickSound : "menu_sel");
    }
}

/*
MenuText_OnRun: the expressions again; an enabled text with a click script
follows the pointer and reacts to a click, Enter or its number key.
*/
static void MenuText_OnRun(QTask* task, void*) {
    MenuText* t = MenuText_Of(task);
    MenuWindow* w = &t->window;
    // The state is evaluated before any input is looked at, so a text that was disabled since the
    // last step does not react in this one.
    MenuText_Evaluate(t);
    // This checks the source text, while the click below checks the compiled script. A script that
    // did not compile still lets the text follow the pointer, but a click then runs nothing and
    // plays no sound.
    bool hasClick = t->clickScript.source != nullptr && t->clickScript.source[0] != '\0';
    if (hasClick && t->enabled) {
        MenuWindow_GetMouseState(w, w->x, w->y, w->width, w->height, nullptr, nullptr);
        // Unlike MenuFrame, which reacts only when the pointer enters, a text claims the selection
        // on each run while the pointer is over it.
        if (w->hovered) {
            MenuManager_SetActiveItem(w->manager, w);
        }
        // Three ways lead to the same click: the mouse, Enter passed in by the manager or by a
        // selectable frame around the text, and the flag set by MenuTextSelection_OnRun. The flag
        // is cleared before the script runs, so one key press gives one click.
        if (w->clicked || w->inputCode == KEYCHAR_RETURN || t->clickPending) {
            t->clickPending = 0;
            if (LevelExpression_IsValid(&t->clickScript)) {
                LevelExpression_Evaluate(&t->clickScript, task);
                MenuText_PlayClick(t);
            }
        }
    }
    // The key is dropped whether or not it was used, so it cannot act in a later step when the
    // text has become enabled.
    w->inputCode = 0;
    MenuWindow_OnRun(task, nullptr);
}

void MenuText_GetStyle(const MenuText* t, int32_t fade, MenuTextStyle* style) {
    // The text appears in the second half of the fade, after the page frame has opened: fade 8 or
    // less gives alpha 0, 12 gives 0.5 and 16 gives 1. The subtraction goes negative early in the
    // fade, hence the clamp.
    float a = static_cast<float>(fade - 8) / 8.0f;
    if (a < 0.0f) {
        a = 0.0f;
    }
    // The highlight waits for the fade to be complete, so a selected text fades in with its normal
    // colour first.
    style->highlight = fade == MENUMANAGER_FADE_FULL && t->window.highlighted;
    // The mask keeps the index within the first four table entries whatever the parameter holds: 6
    // gives entry 2. Entry 4 can be reached only through the highlight.
    const float* colour = style->highlight ? menutext_colours[4] : menutext_colours[t->colourIndex & 3];
    style->red = colour[0];
    style->green = colour[1];
    style->blue = colour[2];
    // The alpha is halved once, even when both reasons apply. A disabled, dimmed text at fade 12
    // gets 0.5 * 0.5 = 0.25.
    if ((t->colourIndex & MENUTEXT_HALF_ALPHA) != 0 || (!t->enabled && t->dimmedWhenDisabled)) {
        a *= 0.5f;
    }
    style->alpha = a;
}

/*
MenuText_OnDraw: nothing at all while invisible; else the children, then
the text in its colour (the highlight colour with a glow behind it once a
fade-in has ended).
*/
static void MenuText_OnDraw(QTask* task, void*) {
    MenuText* t = MenuText_Of(task);
    if (!t->visible) {
        return;
    }
    MenuWindow_OnDraw(task, nullptr);
    if (t->text == nullptr) {
        return;
    }
    int32_t fade = t->window.manager != nullptr ? t->window.manager->drawnFade : MENUMANAGER_FADE_FULL;
    MenuTextStyle style;
    MenuText_GetStyle(t, fade, &style);
    float sx = static_cast<float>(MenuWindow_ToScreenX(t->window.x));
    float sy = static_cast<float>(MenuWindow_ToScreenY(t->window.y));
    // Colour, alpha and position are set again on each draw, because the fade, the highlight and
    // the window's place may all have changed since the text object was created.
    TextObj_SetRGB(t->text, style.red, style.green, style.blue);
    TextObj_SetAlpha(t->text, style.alpha);
    TextObj_SetFlags(t->text, 0, TEXTOBJ_VERTEX_ALPHA);
    TextObj_SetPosition(t->text, sx, sy);
    TextObj_Draw(t->text);
    if (style.highlight && t->glow != nullptr) {
        float w = static_cast<float>(t->window.width), h = static_cast<float>(t->window.height);
        // The glow reaches past the text by 40 percent of its width on either side and 20 percent
        // of its height above and below. A text of 100 by 20 at (200, 100) gets a glow from (160,
        // 96) to (340, 124).
        float x0 = sx - 0.4f * w, x1 = sx + 1.4f * w, y0 = sy - 0.2f * h, y1 = sy + 1.2f * h;
        const float points[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
        const float* g = menutext_colours[4];
        Draw2D_SpriteQuad(t->glow, points, g[0] * 0.2f, g[1] * 0.2f, g[2] * 0.2f, 0, 8, 0);
    }
}

// MenuText_OnChangeLanguage: the text in the manager's chosen language, collected again.
static void MenuText_OnChangeLanguage(QTask* task, void*) {
    MenuText* t = MenuText_Of(task);
    if (t->window.manager != nullptr && t->text != nullptr) {
        // The language comes from the manager here, while the update handler takes it from the
        // active profile. The new text is measured at once, because its width usually differs.
        const char* text = Language_LookupText(t->textKey, t->window.manager->language, 1);
        TextObj_SetText(t->text, text != nullptr ? text : "");
        MenuText_Measure(t);
    }
    // Collecting comes after the language text has been set, so a collected text replaces it, in
    // the same order as in the update handler.
    MenuText_Collect(t);
    Task_SendEventToChildren(task, MenuWindow_GetChangeLanguageEvent(), nullptr);
}

static void MenuTextSelection_Register();
static void MenuTextSelection_Unregister();

static void MenuText_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = menutext_params; }

void MenuText_Register() {
    menutext_type = TaskType_Create(0, sizeof(MenuText), "MenuText", MenuWindow_GetTypeID());
    TaskType_SetHandler(menutext_type, QTASK_EVENT_CREATE, MenuText_OnCreate);
    TaskType_SetHandlerNoArg(menutext_type, QTASK_EVENT_DELETE, MenuText_OnDelete);
    TaskType_SetHandlerNoArg(menutext_type, QTASK_EVENT_RUN, MenuText_OnRun);
    TaskType_SetHandlerNoArg(menutext_type, Screen_GetDrawEvent(), MenuText_OnDraw);
    TaskType_SetHandler(menutext_type, Param_GetUpdateInternalDataEvent(), MenuText_OnUpdateInternalData);
    TaskType_SetHandler(menutext_type, Param_GetParameterListEvent(), MenuText_OnGetParameterList);
    TaskType_SetHandlerNoArg(menutext_type, MenuWindow_GetChangeLanguageEvent(), MenuText_OnChangeLanguage);
    TaskType_SetHandler(menutext_type, QTask_GetRegisterLevelScriptSymbolsEvent(), MenuText_RegisterSymbols);
    TaskType_SetHandler(menutext_type, QTask_GetRemoveLevelScriptSymbolsEvent(), MenuText_RemoveSymbols);
    TaskType_SetHandler(menutext_type, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    ParamList* p = ParamList_Create(10);
    menutext_params = p;
    ParamList_Add(p, "Text Resource", ParamType_GetString32(), offsetof(MenuText, textKey), 7, nullptr);
    ParamList_Add(p, "Font Resource", ParamType_GetString32(), offsetof(MenuText, fontName), 7, nullptr);
    ParamList_Add(p, "ColourIndex", ParamType_GetInt32(), offsetof(MenuText, colourIndex), 7, nullptr);
    ParamList_Add(p, "AlignmentMode", ParamType_GetInt32(), offsetof(MenuText, window.hAlign), 7, nullptr);
    ParamList_Add(p, "isEnabled Expression", ParamType_GetVarString(), offsetof(MenuText, enabledExpression.source),
                  7, nullptr);
    ParamList_Add(p, "isVisible Expression", ParamType_GetVarString(), offsetof(MenuText, visibleExpression.source),
                  7, nullptr);
    ParamList_Add(p, "On Click Script", ParamType_GetVarString(), offsetof(MenuText, clickScript.source), 7, nullptr);
    ParamList_Add(p, "Click Sound Resource", ParamType_GetString32(), offsetof(MenuText, clickSound), 7, nullptr);
    ParamList_Add(p, "Is Item Dimmed When Disabled", ParamType_GetBool8(), offsetof(MenuText, dimmedWhenDisabled), 7,
                  nullptr);
    ParamList_Add(p, "Collect text Expression", ParamType_GetVarString(),
                  offsetof(MenuText, collectExpression.source), 7, nullptr);
    // The selection type is registered and unregistered together with the text type, so callers
    // need only the MenuText pair. MenuText_Unregister takes them down in the reverse order.
    MenuTextSelection_Register();
}

void MenuText_Unregister() {
    MenuTextSelection_Unregister();
    ParamList_Free(menutext_params);
    menutext_params = nullptr;
    TaskType_DeleteAndClear(&menutext_type);
}

uint16_t MenuText_GetTypeID() { return menutext_type; }

// ---------------------------------------------------------------------------
// MenuTextSelection

bool MenuTextSelection_Is(const QTask* task) {
    // Before registration the type id is not a usable index, so it is compared with the limit
    // before the type check. Derived types count as well.
    return task != nullptr && menutextselection_type < QTASK_MAX_TYPES &&
           TaskType_IsA(task->type, menutextselection_type);
}

// True only in the step in which the key goes down, so holding a digit does not click again and
// again.
static bool MenuTextSelection_WentDown(int code) { return Keyboard_IsDown(code) && !Keyboard_WasDown(code); }

/*
MenuTextSelection_ChosenIndex: '1' to '9' choose 0 to 8 and '0' chooses 9,
on the top row or the keypad; of several keys that went down this step,
the last in the order 1, 2, ..., 9, 0 counts.
*/
int MenuTextSelection_ChosenIndex() {
    // Key codes of the digits 1..9, 0: the top row and the keypad.
    static constexpr uint8_t topRow[10] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B};
    static constexpr uint8_t keypad[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52};
    // The loop does not stop at the first hit, so a later key replaces an earlier one: with 3 and
    // 7 pressed in the same step the result is 6. Without a digit it stays -1. The position in
    // both tables is the result itself, so their order must match.
    int chosen = -1;
    for (int i = 0; i < 10; i++) {
        if (MenuTextSelection_WentDown(topRow[i]) || MenuTextSelection_WentDown(keypad[i])) {
            chosen = i;
        }
    }
    return chosen;
}

static bool MenuText_Is(const QTask* task) {
    return task != nullptr && menutext_type < QTASK_MAX_TYPES && TaskType_IsA(task->type, menutext_type);
}

// MenuTextSelection_OnRun: the chosen text (counting texts only) acts as clicked when it is enabled and visible.
static void MenuTextSelection_OnRun(QTask* task, void*) {
    int chosen = MenuTextSelection_ChosenIndex();
    if (chosen >= 0) {
        int index = 0;
        for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
            // Only texts are counted, and disabled or invisible ones count too, so the number of
            // an entry does not shift when another is switched off. With a disabled first text,
            // key 2 still picks the second.
            if (!MenuText_Is(child)) {
                continue;
            }
            if (index++ == chosen) {
                MenuText* t = MenuText_Of(child);
                // enabled and visible hold the values of the child's last evaluation, as its own
                // run handler has not been called yet in this step.
                if (t->enabled && t->visible) {
                    t->clickPending = 1;
                }
                break;
            }
        }
    }
    // The children run after the flag is set, so the chosen text handles its click in this very
    // step.
    Task_SendEventToChildren(task, QTASK_EVENT_RUN, nullptr);
}

// The selection is a plain task, not a MenuWindow, so it has no window handlers to fall back on.
// Draw, language and position events reach its texts only because these small handlers pass them
// on.
static void MenuTextSelection_OnDraw(QTask* task, void*) {
    Task_SendEventToChildren(task, Screen_GetDrawEvent(), nullptr);
}

static void MenuTextSelection_OnChangeLanguage(QTask* task, void*) {
    Task_SendEventToChildren(task, MenuWindow_GetChangeLanguageEvent(), nullptr);
}

// The selection's texts take part in the parent's line-up directly.
static void MenuTextSelection_OnSetPos(QTask* task, void* data) {
    Task_SendEventToChildren(task, MenuWindow_GetSetPosEvent(), data);
}

static void MenuTextSelection_OnGetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = menutextselection_params;
}

// The type uses the size of a bare QTask and has no create or delete handler, because it keeps no
// data of its own; a new field would need its own struct here. The parameter list is empty but
// still exists, so a request for it gets a valid pointer.
static void MenuTextSelection_Register() {
    menutextselection_type = TaskType_Create(0, sizeof(QTask), "MenuTextSelection", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(menutextselection_type, QTASK_EVENT_RUN, MenuTextSelection_OnRun);
    TaskType_SetHandlerNoArg(menutextselection_type, Screen_GetDrawEvent(), MenuTextSelection_OnDraw);
    TaskType_SetHandlerNoArg(menutextselection_type, MenuWindow_GetChangeLanguageEvent(),
                             MenuTextSelection_OnChangeLanguage);
    TaskType_SetHandler(menutextselection_type, MenuWindow_GetSetPosEvent(), MenuTextSelection_OnSetPos);
    TaskType_SetHandler(menutextselection_type, Param_GetParameterListEvent(), MenuTextSelection_OnGetParameterList);
    TaskType_SetHandler(menutextselection_type, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    menutextselection_params = ParamList_Create(0);
}

static void MenuTextSelection_Unregister() {
    ParamList_Free(menutextselection_params);
    menutextselection_params = nullptr;
    TaskType_DeleteAndClear(&menutextselection_type);
}

uint16_t MenuTextSelection_GetTypeID() { return menutextselection_type; }
