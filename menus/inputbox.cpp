// Input boxes.
#include "menus/inputbox.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/flowclock.h"
#include "core/input.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "app/flow.h"
#include "menus/menumanager.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "sound/soundinst.h"

// Implements a one-line text field as a menu window type whose handlers are hooked up in
// InputBox_Register. Creation sets the defaults, and the internal-data update then compiles the
// three scripts and builds the text object. Each run step either watches for a click or Enter, or,
// while editing, drains the keyboard queue into InputBox_HandleKey. The init-data event fills the
// text through the get-data script and the change-data event runs the set-data script. The static
// filling pointer links InputBox_SetText, which takes no box, to the box being filled.
static uint16_t inputbox_type = QTASK_TYPE_UNDEFINED;
// Built in InputBox_Register, handed out by InputBox_OnGetParameterList and freed in
// InputBox_Unregister.
static ParamList* inputbox_params;
// The box whose get-data script runs (the filling input box), else NULL.
static InputBox* inputbox_filling = nullptr;

// The cast holds only while window stays the first member of InputBox, with the task at its start.
static InputBox* InputBox_Of(QTask* task) { return reinterpret_cast<InputBox*>(task); }

static void InputBox_PlaySound(const char* name) {
    if (!Sound_IsSoundOff()) {
        Sound_PlaySample(nullptr, 0, name);
    }
}

static void InputBox_OnCreate(QTask* task, void* data) {
    // The base handler runs first so that the values set below have the last word.
    MenuWindow_OnCreate(task, data);
    InputBox* b = InputBox_Of(task);
    // Height is not in the parameter list built in InputBox_Register, unlike the width, so it is
    // set here.
    b->window.height = 15;
    b->window.hAlign = ALIGNMODE_CENTRE;
    b->window.vAlign = 1;
    b->window.selectable = 1;
    b->text[0] = '\0';
    LevelExpression_Init(&b->getData);
    LevelExpression_Init(&b->setData);
    LevelExpression_Init(&b->modifyScript);
    b->symbolsRegistered = 0;
    b->editing = 0;
    b->hideInput = 0;
    b->digitsOnly = 0;
    b->font = nullptr;
    b->textObject = nullptr;
    b->caret = 0;
    // With this default InputBox_Capacity gives 19 typed characters.
    b->maxLength = 20;
    b->symbolName[0] = '\0';
}

static void InputBox_RemoveSymbols(QTask* task, void*) {
    InputBox* b = InputBox_Of(task);
    // The flag makes a repeated call harmless: removal is reached from its own event, from
    // InputBox_RegisterSymbols and from InputBox_OnDelete.
    if (!b->symbolsRegistered) {
        return;
    }
    // The longest symbolName is 63 characters; ".zData" adds 6 and the terminator 1, so 70 of the
    // 72 bytes are used.
    char name[sizeof(b->symbolName) + 8];
    std::snprintf(name, sizeof(name), "%s.zData", b->symbolName);
    Script_RemoveSymbol(name);
    b->symbolsRegistered = 0;
}

static void InputBox_RegisterSymbols(QTask* task, void*) {
    InputBox* b = InputBox_Of(task);
    // Must come before symbolName is rewritten, since the old symbol is found by the name stored
    // there.
    InputBox_RemoveSymbols(task, nullptr);
    QTask_GetUniqueName(task, b->symbolName, sizeof(b->symbolName));
    char name[sizeof(b->symbolName) + 8];
    std::snprintf(name, sizeof(name), "%s.zData", b->symbolName);
    Script_RegisterStringVariable(name, b->text, INPUTBOX_TEXT_SIZE);
    b->symbolsRegistered = 1;
}

static void InputBox_FreeTextObject(InputBox* b) {
    if (b->textObject != nullptr) {
        TextObj_Free(b->textObject);
        b->textObject = nullptr;
    }
}

static void InputBox_OnDelete(QTask* task, void*) {
    InputBox* b = InputBox_Of(task);
    // Without this, a box deleted while its get-data script runs would leave InputBox_SetText
    // writing into freed memory.
    if (inputbox_filling == b) {
        inputbox_filling = nullptr;
    }
    InputBox_FreeTextObject(b);
    LevelExpression_Free(&b->getData);
    LevelExpression_Free(&b->setData);
    LevelExpression_Free(&b->modifyScript);
    InputBox_RemoveSymbols(task, nullptr);
}

static void InputBox_OnUpdateInternalData(QTask* task, void* data) {
    InputBox* b = InputBox_Of(task);
    LevelExpression_Compile(&b->getData, task);
    LevelExpression_Compile(&b->setData, task);
    LevelExpression_Compile(&b->modifyScript, task);
    // The old text object goes before a new one is made, so a repeated update does not leak it.
    // Without a manager or font the pointer stays NULL, and InputBox_OnDraw then skips the text.
    InputBox_FreeTextObject(b);
    MenuWindow_OnUpdateInternalData(task, data);
    if (b->window.manager != nullptr) {
        b->font = Resource_FindFont(b->window.manager, "font1.fnt");
        if (b->font != nullptr) {
            b->textObject = TextObj_Create(b->font, 0.0f, 0.0f, "");
            TextObj_SetFlags(b->textObject, 0xFFFFFFFFu, 0);
        }
    }
}

bool InputBox_Accepts(int32_t code, int digitsOnly) {
    // Printable ASCII only: typed bytes from 0x80 have no defined class.
    if (code < 32 || code > 126 || code == '"') {
        return false;
    }
    if (digitsOnly) {
        return (code >= '0' && code <= '9') || code == '.';
    }
    return true;
}

// The number of characters the text may hold: the length less one, within the text field.
static int32_t InputBox_Capacity(const InputBox* b) {
    // A maxLength of 20 gives 19, 300 is cut to 256 and gives 255, and zero or a negative value
    // gives 0, so nothing can be typed. The one held back leaves room for the terminator.
    int32_t limit = b->maxLength < INPUTBOX_TEXT_SIZE ? b->maxLength : INPUTBOX_TEXT_SIZE;
    return limit > 0 ? limit - 1 : 0;
}

// Editing ends: the manager takes the keys again; Enter also runs the modify script.
static void InputBox_EndEditing(InputBox* b, bool enter) {
    b->editing = 0;
    if (b->window.manager != nullptr) {
        b->window.manager->action = MENUACTION_INTERACTIVE;
    }
    // A Return code left here would make the next InputBox_OnRun start editing again.
    b->window.inputCode = 0;
    // The script runs last, when the box has already left the editing state and the manager has
    // its action back.
    if (enter && LevelExpression_IsValid(&b->modifyScript)) {
        LevelExpression_Evaluate(&b->modifyScript, &b->window.task);
    }
}

/*
InputBox_HandleKey: the editing keys move the caret or remove a character
(with a key sound only when one was removed); Enter and Escape end the
editing with the text as typed; a printable character is inserted at the
caret while there is room, with one of the seven key sounds.
*/
void InputBox_HandleKey(InputBox* b, int32_t code) {
    int32_t length = static_cast<int32_t>(std::strlen(b->text));
    // The text can change between keys, for example through InputBox_SetText, so the caret is
    // brought back into 0 to length before the moves below use it as an offset.
    if (b->caret > length) {
        b->caret = length;
    }
    if (b->caret < 0) {
        b->caret = 0;
    }
    switch (code) {
        case KEYCHAR_HOME:
            b->caret = 0;
            return;
        case KEYCHAR_END:
            b->caret = length;
            return;
        case KEYCHAR_LEFT:
            if (b->caret > 0) {
                b->caret--;
            }
            return;
        case KEYCHAR_RIGHT:
            if (b->caret < length) {
                b->caret++;
            }
            return;
        case KEYCHAR_BACKSPACE:
            if (b->caret > 0) {
                // The count includes the terminator. With "abcd" and the caret at 2, three bytes
                // ("cd" and the zero) move to index 1, giving "acd" with the caret at 1.
                std::memmove(b->text + b->caret - 1, b->text + b->caret, static_cast<size_t>(length - b->caret + 1));
                b->caret--;
                InputBox_PlaySound("menu_k01");
            }
            return;
        case KEYCHAR_DELETE:
            if (b->caret < length) {
                // With "abcd" and the caret at 1, three bytes from index 2 move to index 1, giving
                // "acd"; the caret stays where it is.
                std::memmove(b->text + b->caret, b->text + b->caret + 1, static_cast<size_t>(length - b->caret));
                InputBox_PlaySound("menu_k01");
            }
            return;
        case KEYCHAR_ESCAPE:
            InputBox_EndEditing(b, false);
            return;
        case KEYCHAR_RETURN:
            InputBox_EndEditing(b, true);
            return;
        default:
            break;
    }
    // A text already at or over the capacity is kept but cannot grow; only the removing keys
    // change it.
    if (length >= InputBox_Capacity(b) || !InputBox_Accepts(code, b->digitsOnly)) {
        return;
    }
    // Opens a gap by moving the tail and its terminator one place right. Typing b into "acd" at
    // caret 1 moves three bytes to index 2 and gives "abcd" with the caret at 2.
    std::memmove(b->text + b->caret + 1, b->text + b->caret, static_cast<size_t>(length - b->caret + 1));
    b->text[b->caret] = static_cast<char>(code);
    b->caret++;
    char sound[16];
    // The remainder picks a sound from 1 to 7, the same one each time for a given character: 'a'
    // is 97, 97 % 7 is 6, so it plays "menu_k07".
    std::snprintf(sound, sizeof(sound), "menu_k0%.1d", code % 7 + 1);
    InputBox_PlaySound(sound);
}

static void InputBox_OnRun(QTask* task, void*) {
    InputBox* b = InputBox_Of(task);
    MenuWindow* w = &b->window;
    MenuManager* m = w->manager;
    // Editing does not carry over into a first run of the manager.
    if (m != nullptr && m->firstRun) {
        b->editing = 0;
        w->inputCode = 0;
    }
    if (!b->editing) {
        MenuWindow_GetMouseState(w, w->x, w->y, w->width, w->height, nullptr, nullptr);
        if (w->clicked || w->inputCode == KEYCHAR_RETURN) {
            if (m != nullptr) {
                // InputBox_EndEditing undoes this by setting the action back to
                // MENUACTION_INTERACTIVE.
                m->action = MENUACTION_NOMOUSE;
            }
            b->editing = 1;
            b->caret = static_cast<int32_t>(std::strlen(b->text));
            InputBox_PlaySound("menu_k01");
        }
        // Cleared whether used or not, so a code is acted on in one step at most.
        w->inputCode = 0;
    } else {
        // Editing is tested again before each further pop: once Enter or Escape ends it, the
        // remaining codes stay in the queue instead of being taken and lost.
        for (int32_t code = Keyboard_PopChar(); code != 0 && b->editing; code = b->editing ? Keyboard_PopChar() : 0) {
            InputBox_HandleKey(b, code);
        }
    }
    MenuWindow_OnRun(task, nullptr);
}

/*
InputBox_OnDraw: the children, the text (or one star per character), the
blinking caret while editing (half a second on, half off), and the box.
*/
static void InputBox_OnDraw(QTask* task, void*) {
    MenuWindow_OnDraw(task, nullptr);
    InputBox* b = InputBox_Of(task);
    MenuWindow* w = &b->window;
    int32_t fade = w->manager != nullptr ? w->manager->drawnFade : MENUMANAGER_FADE_FULL;
    // The box stays invisible up to a fade of 8 and then brightens evenly: 12 gives 0.5 and 16
    // gives 1.
    float a = static_cast<float>(fade - 8) / 8.0f;
    if (a < 0.0f) {
        a = 0.0f;
    }
    if (b->textObject != nullptr) {
        char shown[INPUTBOX_TEXT_SIZE];
        const char* text = b->text;
        if (b->hideInput) {
            size_t n = std::strlen(b->text);
            std::memset(shown, '*', n);
            shown[n] = '\0';
            text = shown;
        }
        TextObj_SetText(b->textObject, text);
        TextObj_SetPosition(b->textObject, static_cast<float>(MenuWindow_ToScreenX(w->x + 2)),
                            static_cast<float>(MenuWindow_ToScreenY(w->y + 2)));
        TextObj_SetAlpha(b->textObject, a);
        TextObj_SetFlags(b->textObject, 0, TEXTOBJ_VERTEX_ALPHA);
        TextObj_Draw(b->textObject);
    }
    int frequency = Flow_GetFrequency();
    // The step count becomes half seconds, and the odd ones show the caret. At a frequency of 30,
    // steps 0 to 14 hide it and 15 to 29 show it. The test for a positive frequency must precede
    // the division.
    if (b->editing && b->font != nullptr && frequency > 0 && (Flow_GetStepCount() * 2 / frequency) % 2 == 1) {
        // One byte more than the text field: up to 255 characters before the caret, the added
        // letter and the terminator make 257.
        char upToCaret[INPUTBOX_TEXT_SIZE + 1];
        int32_t length = static_cast<int32_t>(std::strlen(b->text));
        int32_t caret = b->caret < 0 ? 0 : (b->caret > length ? length : b->caret);
        if (b->hideInput) {
            std::memset(upToCaret, '*', static_cast<size_t>(caret));
        } else {
            std::memcpy(upToCaret, b->text, static_cast<size_t>(caret));
        }
        // The added letter gives the caret a place of its own even at the end of the text. The
        // line covers the last 6 pixels of the measured width, and hidden input is measured in
        // stars to match what is drawn.
        upToCaret[caret] = 'a';
        upToCaret[caret + 1] = '\0';
        int32_t width = Font_GetStringWidth(b->font, upToCaret);
        static const float white[3] = {128.0f, 128.0f, 128.0f};
        float y = static_cast<float>(MenuWindow_ToScreenY(w->y + 12));
        Draw2D_Line(static_cast<float>(MenuWindow_ToScreenX(w->x + 2 + width - 6)), y, 1.0f,
                    static_cast<float>(MenuWindow_ToScreenX(w->x + 2 + width)), y, 1.0f, white, white, a, 1.0f,
                    QVERTEX_VERTEX_ALPHA, 0);
    }
    // Drawn last because a viewport's queue paints the newest record first, which puts the box
    // beneath the text and caret.
    MenuWindow_DrawBox(w, 0.5f, a, w->highlighted);
}

// InputBox_OnInitData: the text emptied, then filled by the get-data script's natives.
static void InputBox_OnInitData(QTask* task, void*) {
    InputBox* b = InputBox_Of(task);
    b->text[0] = '\0';
    if (LevelExpression_IsValid(&b->getData)) {
        // Saving the outer box lets one get-data script set off another box's filling and still
        // reach its own box afterwards.
        InputBox* previous = inputbox_filling;
        inputbox_filling = b;
        LevelExpression_Evaluate(&b->getData, task);
        inputbox_filling = previous;
    }
    Task_SendEventToChildren(task, MenuWindow_GetInitDataEvent(), nullptr);
}

static void InputBox_OnChangeData(QTask* task, void*) {
    InputBox* b = InputBox_Of(task);
    if (LevelExpression_IsValid(&b->setData)) {
        LevelExpression_Evaluate(&b->setData, task);
    }
    Task_SendEventToChildren(task, MenuWindow_GetChangeDataEvent(), nullptr);
}

void InputBox_SetText(const char* text) {
    if (inputbox_filling == nullptr || text == nullptr) {
        return;
    }
    // Cuts at 255 characters and always terminates. maxLength is not applied here, so a script can
    // set a longer text than the user could type.
    std::snprintf(inputbox_filling->text, sizeof(inputbox_filling->text), "%s", text);
}

static void InputBox_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = inputbox_params; }

void InputBox_Register() {
    // The parent type and the event numbers are fetched here, so the modules that own them must be
    // registered first.
    inputbox_type = TaskType_Create(0, sizeof(InputBox), "InputBox", MenuWindow_GetTypeID());
    TaskType_SetHandler(inputbox_type, QTASK_EVENT_CREATE, InputBox_OnCreate);
    TaskType_SetHandlerNoArg(inputbox_type, QTASK_EVENT_DELETE, InputBox_OnDelete);
    TaskType_SetHandlerNoArg(inputbox_type, QTASK_EVENT_RUN, InputBox_OnRun);
    TaskType_SetHandlerNoArg(inputbox_type, Screen_GetDrawEvent(), InputBox_OnDraw);
    TaskType_SetHandler(inputbox_type, Param_GetUpdateInternalDataEvent(), InputBox_OnUpdateInternalData);
    TaskType_SetHandler(inputbox_type, Param_GetParameterListEvent(), InputBox_OnGetParameterList);
    TaskType_SetHandlerNoArg(inputbox_type, MenuWindow_GetInitDataEvent(), InputBox_OnInitData);
    TaskType_SetHandlerNoArg(inputbox_type, MenuWindow_GetChangeDataEvent(), InputBox_OnChangeData);
    TaskType_SetHandler(inputbox_type, QTask_GetRegisterLevelScriptSymbolsEvent(), InputBox_RegisterSymbols);
    TaskType_SetHandler(inputbox_type, QTask_GetRemoveLevelScriptSymbolsEvent(), InputBox_RemoveSymbols);
    TaskType_SetHandler(inputbox_type, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    // Seven matches the number of parameters added below; keep the two in step.
    ParamList* p = ParamList_Create(7);
    inputbox_params = p;
    ParamList_Add(p, "Width", ParamType_GetInt32(), offsetof(InputBox, window.width), 7, nullptr);
    ParamList_Add(p, "String Length", ParamType_GetInt32(), offsetof(InputBox, maxLength), 7, nullptr);
    // The three script parameters fill only the source text; InputBox_OnUpdateInternalData has to
    // run afterwards to compile it.
    ParamList_Add(p, "Get Data Script", ParamType_GetVarString(), offsetof(InputBox, getData.source), 7, nullptr);
    ParamList_Add(p, "Set Data Script", ParamType_GetVarString(), offsetof(InputBox, setData.source), 7, nullptr);
    ParamList_Add(p, "On Modify Script", ParamType_GetVarString(), offsetof(InputBox, modifyScript.source), 7,
                  nullptr);
    ParamList_Add(p, "Hide Input", ParamType_GetBool8(), offsetof(InputBox, hideInput), 7, nullptr);
    ParamList_Add(p, "Numeric Input", ParamType_GetBool8(), offsetof(InputBox, digitsOnly), 7, nullptr);
}

void InputBox_Unregister() {
    ParamList_Free(inputbox_params);
    inputbox_params = nullptr;
    TaskType_DeleteAndClear(&inputbox_type);
}

uint16_t InputBox_GetTypeID() { return inputbox_type; }
