// ASCII boxes: loading and wrapping a text file, scrolling it with the
// slide bar and drawing the shown lines.
#include "menus/asciibox.h"

#include <cstddef>
#include <cstring>

#include "core/file.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "menus/menumanager.h"
#include "menus/slidebar.h"
#include "render/qvertex.h"
#include "render/screen.h"
#include "render/textobj.h"

static uint16_t asciibox_type = QTASK_TYPE_UNDEFINED;
static ParamList* asciibox_params;

static const char asciibox_measureText[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

static bool AsciiBox_IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

/*
AsciiBox_WrapText: one pass over the words. The line so far with the next
word is measured on the measuring text (whose grid bounds the work of one
measure); a word that makes it too wide starts a new line unless it is the
first of its line. Carriage returns count as blanks, so files with either
line end wrap alike.
*/
int32_t AsciiBox_WrapText(TextObj* measure, const Sprite*, char* text, int32_t width) {
    if (text == nullptr) {
        return 0;
    }
    int32_t lines = 1;
    char* lineStart = text;
    bool firstWord = true;
    char* p = text;
    while (*p != '\0') {
        if (*p == '\n') {
            *p = '\0';
            lines++;
            lineStart = p + 1;
            firstWord = true;
            p++;
            continue;
        }
        if (AsciiBox_IsBlank(*p)) {
            p++;
            continue;
        }
        char* wordEnd = p;
        while (*wordEnd != '\0' && *wordEnd != '\n' && !AsciiBox_IsBlank(*wordEnd)) {
            wordEnd++;
        }
        if (measure != nullptr && !firstWord) {
            char saved = *wordEnd;
            *wordEnd = '\0';
            TextObj_SetText(measure, lineStart);
            int32_t measured = TextObj_GetWidth(measure);
            *wordEnd = saved;
            if (measured > width) {
                p[-1] = '\0';
                lines++;
                lineStart = p;
            }
        }
        firstWord = false;
        p = wordEnd;
    }
    return lines;
}

static void AsciiBox_FreeText(AsciiBox* b) {
    if (b->block != nullptr) {
        Mem_Free(b->block);
        b->block = nullptr;
    }
    b->firstShown = nullptr;
    b->lineCount = 0;
    b->firstIndex = 0;
}

/*
AsciiBox_Load: the whole file (up to ASCIIBOX_MAX_FILE) into a block with a
0 before and after it, wrapped at the box's width less 28. A member of a
loaded archive (the menu archive's read-me) is read where it lies, since the
file devices see loose files only; otherwise the file is loaded. Without a
manager, a font or a readable file the box shows no text.
*/
void AsciiBox_Load(AsciiBox* b) {
    AsciiBox_FreeText(b);
    if (b->window.manager == nullptr || b->font == nullptr || b->fileName[0] == '\0') {
        return;
    }
    size_t size = 0;
    ResourceNode* member = nullptr;
    char* data = nullptr;
    if (Resource_Find(b->fileName, &member) && member->data != nullptr) {
        data = static_cast<char*>(member->data);
        size = member->size;
    } else {
        member = nullptr;
        data = static_cast<char*>(File_Load(b->fileName, &size));
    }
    if (data == nullptr) {
        return;
    }
    size_t read = size < static_cast<size_t>(ASCIIBOX_MAX_FILE) ? size : static_cast<size_t>(ASCIIBOX_MAX_FILE);
    char* block = static_cast<char*>(Mem_Alloc(16, read + 2));
    std::memcpy(block + 1, data, read);
    if (member == nullptr) {
        File_Free(data);
    }
    block[0] = '\0';
    block[read + 1] = '\0';
    // A zero byte inside the file would end a line early; it reads as a blank.
    for (size_t i = 1; i <= read; i++) {
        if (block[i] == '\0') {
            block[i] = ' ';
        }
    }
    b->block = block;
    b->lineCount = AsciiBox_WrapText(b->measure, b->font, block + 1, b->window.width - 28);
    b->firstShown = block + 1;
    b->firstIndex = 0;
}

static void AsciiBox_OnCreate(QTask* task, void* data) {
    MenuWindow_OnCreate(task, data);
    AsciiBox* b = reinterpret_cast<AsciiBox*>(task);
    b->window.width = 100;
    b->window.height = 100;
    b->window.hAlign = ALIGNMODE_CENTRE;
    b->window.vAlign = 1;
    b->fontName[0] = '\0';
    b->fileName[0] = '\0';
    b->font = nullptr;
    b->measure = nullptr;
    b->block = nullptr;
    b->firstShown = nullptr;
    b->lineCount = 0;
    b->firstIndex = 0;
    b->lineHeight = 1;
    b->symbolsRegistered = 0;
    // The text scrolls up and down: the bar stands on the box's right edge.
    SlideBar* bar = SlideBar_New(nullptr);
    bar->horizontal = 0;
    b->slideBar = &bar->window.task;
}

static void AsciiBox_OnDelete(QTask* task, void*) {
    AsciiBox* b = reinterpret_cast<AsciiBox*>(task);
    if (b->slideBar != nullptr) {
        Task_Delete(b->slideBar);
        b->slideBar = nullptr;
    }
    if (b->measure != nullptr) {
        TextObj_Free(b->measure);
        b->measure = nullptr;
    }
    AsciiBox_FreeText(b);
    b->symbolsRegistered = 0;
}

// The font and its measuring text, the file, the slide bar, then the base layout.
static void AsciiBox_OnUpdateInternalData(QTask* task, void* data) {
    AsciiBox* b = reinterpret_cast<AsciiBox*>(task);
    if (b->measure != nullptr) {
        TextObj_Free(b->measure);
        b->measure = nullptr;
    }
    b->font = Resource_FindFont(b->window.manager, b->fontName);
    if (b->font != nullptr) {
        b->measure = TextObj_Create(b->font, 0.0f, 0.0f, asciibox_measureText);
        b->lineHeight = TextObj_GetHeight(b->measure) + 2;
    }
    AsciiBox_Load(b);
    if (b->slideBar != nullptr) {
        reinterpret_cast<MenuWindow*>(b->slideBar)->manager = b->window.manager;
        Task_SendEvent(b->slideBar, Param_GetUpdateInternalDataEvent(), data);
    }
    MenuWindow_OnUpdateInternalData(task, data);
}

static void AsciiBox_OnChangeLanguage(QTask* task, void*) {
    AsciiBox_Load(reinterpret_cast<AsciiBox*>(task));
    Task_SendEventToChildren(task, MenuWindow_GetChangeLanguageEvent(), nullptr);
}

// Moves the first shown line, one 0 separator at a time, to the slide bar's line.
static void AsciiBox_OnRun(QTask* task, void*) {
    AsciiBox* b = reinterpret_cast<AsciiBox*>(task);
    if (b->block != nullptr && b->slideBar != nullptr) {
        int32_t target = SlideBar_GetIndex(b->slideBar);
        if (target > b->lineCount - 1) {
            target = b->lineCount - 1;
        }
        if (target < 0) {
            target = 0;
        }
        while (b->firstIndex < target) {
            b->firstShown += std::strlen(b->firstShown) + 1;
            b->firstIndex++;
        }
        while (b->firstIndex > target) {
            const char* p = b->firstShown - 1;  // the 0 that ends the previous line
            do {
                p--;
            } while (*p != '\0');
            b->firstShown = p + 1;
            b->firstIndex--;
        }
    }
    if (b->slideBar != nullptr) {
        Task_SendEventNoArg(b->slideBar, QTASK_EVENT_RUN);
    }
    MenuWindow_OnRun(task, nullptr);
}

int32_t AsciiBox_ShownLines(const AsciiBox* b) {
    int32_t fit = (b->window.height - 4) / (b->lineHeight > 0 ? b->lineHeight : 1);
    int32_t left = b->lineCount - b->firstIndex;
    return fit < left ? fit : left;
}

/*
AsciiBox_OnDraw: the slide bar along the right edge with one option per
line, the children, the shown lines from 4 units inside the top-left
corner, then the box over the width less the slide bar's strip.
*/
static void AsciiBox_OnDraw(QTask* task, void*) {
    AsciiBox* b = reinterpret_cast<AsciiBox*>(task);
    int32_t fade = b->window.manager != nullptr ? b->window.manager->drawnFade : MENUMANAGER_FADE_FULL;
    float alpha = static_cast<float>(fade - 8) / 8.0f;
    if (alpha < 0.0f) {
        alpha = 0.0f;
    }
    if (b->slideBar != nullptr) {
        SlideBar_SetGeometry(b->slideBar, b->window.x + b->window.width - 19, b->window.y, b->window.height,
                             b->lineCount);
    }
    MenuWindow_OnDraw(task, nullptr);
    if (b->slideBar != nullptr) {
        Task_SendEventNoArg(b->slideBar, Screen_GetDrawEvent());
    }
    if (b->block != nullptr && b->measure != nullptr && b->firstShown != nullptr) {
        int32_t n = AsciiBox_ShownLines(b);
        const char* line = b->firstShown;
        float x = static_cast<float>(MenuWindow_ToScreenX(b->window.x + 4));
        float y = static_cast<float>(MenuWindow_ToScreenY(b->window.y + 4));
        TextObj_SetRGB(b->measure, 128.0f, 128.0f, 128.0f);
        TextObj_SetAlpha(b->measure, alpha);
        TextObj_SetFlags(b->measure, 0, TEXTOBJ_VERTEX_ALPHA);
        for (int32_t i = 0; i < n; i++) {
            TextObj_SetText(b->measure, line);
            TextObj_SetPosition(b->measure, x, y + static_cast<float>(i * b->lineHeight));
            TextObj_Draw(b->measure);
            line += std::strlen(line) + 1;
        }
    }
    int32_t width = b->window.width;
    b->window.width = width - 20;
    MenuWindow_DrawBox(&b->window, 0.5f, alpha, 0);
    b->window.width = width;
}

static void AsciiBox_OnRegisterSymbols(QTask* task, void*) { reinterpret_cast<AsciiBox*>(task)->symbolsRegistered = 1; }
static void AsciiBox_OnRemoveSymbols(QTask* task, void*) { reinterpret_cast<AsciiBox*>(task)->symbolsRegistered = 0; }
static void AsciiBox_PassInitData(QTask* task, void*) {
    Task_SendEventToChildren(task, MenuWindow_GetInitDataEvent(), nullptr);
}
static void AsciiBox_PassChangeData(QTask* task, void*) {
    Task_SendEventToChildren(task, MenuWindow_GetChangeDataEvent(), nullptr);
}
static void AsciiBox_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = asciibox_params; }

void AsciiBox_Register() {
    asciibox_type = TaskType_Create(0, sizeof(AsciiBox), "AsciiBox", MenuWindow_GetTypeID());
    uint16_t t = asciibox_type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, AsciiBox_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, AsciiBox_OnDelete);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_RUN, AsciiBox_OnRun);
    TaskType_SetHandlerNoArg(t, Screen_GetDrawEvent(), AsciiBox_OnDraw);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), AsciiBox_OnUpdateInternalData);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), AsciiBox_OnGetParameterList);
    TaskType_SetHandler(t, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetInitDataEvent(), AsciiBox_PassInitData);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetChangeDataEvent(), AsciiBox_PassChangeData);
    TaskType_SetHandlerNoArg(t, MenuWindow_GetChangeLanguageEvent(), AsciiBox_OnChangeLanguage);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), AsciiBox_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), AsciiBox_OnRemoveSymbols);
    TaskType_SetHandler(t, QTask_GetLevelQTaskRangeEvent(), LevelQTaskID_GetRangeDefault);
    ParamList* p = ParamList_Create(4);
    asciibox_params = p;
    ParamList_Add(p, "Font Resource", ParamType_GetString32(), offsetof(AsciiBox, fontName), 7, nullptr);
    ParamList_Add(p, "Text File", ParamType_GetString32(), offsetof(AsciiBox, fileName), 7, nullptr);
    ParamList_Add(p, "Width", ParamType_GetInt32(), offsetof(AsciiBox, window.width), 7, nullptr);
    ParamList_Add(p, "Height", ParamType_GetInt32(), offsetof(AsciiBox, window.height), 7, nullptr);
}

void AsciiBox_Unregister() {
    ParamList_Free(asciibox_params);
    asciibox_params = nullptr;
    TaskType_DeleteAndClear(&asciibox_type);
}

uint16_t AsciiBox_GetTypeID() { return asciibox_type; }
