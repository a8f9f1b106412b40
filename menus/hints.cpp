// Hints and fades: the level tips of the loading screen and the fade pass
// of the main 3D view.
#include "menus/hints.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "menus/language.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/textobj.h"

uint16_t HintsScreen_Type = QTASK_TYPE_UNDEFINED;
uint16_t FadeOutStart_Type = QTASK_TYPE_UNDEFINED;
uint16_t FadeOutEnd_Type = QTASK_TYPE_UNDEFINED;

static HintsScreen* hints_current;
static FadeOutTask* fadeout_openPass;

// Room for a language key "level%dtips/tip%d" and for one text row (a text
// object holds 256 characters a row).
constexpr int HINTS_KEY_SIZE = 64;
constexpr int HINTS_TEXT_SIZE = 256;

// Flags of FadeOut_Draw's rectangles: darken by the colour; add the colour.
constexpr uint32_t FADEOUT_DARKEN = 0x10;
constexpr uint32_t FADEOUT_ADD = 0x8;

// ---------------------------------------------------------------------------
// HintsScreen

static HintsScreen* HintsScreen_Of(QTask* task) { return reinterpret_cast<HintsScreen*>(task); }

// Create: empty fields; the newest hints screen is the current one.
static void HintsScreen_OnCreate(QTask* task, void*) {
    HintsScreen* h = HintsScreen_Of(task);
    h->heading = nullptr;
    for (TextObj*& tip : h->tips) {
        tip = nullptr;
    }
    h->font = nullptr;
    h->x = h->y = 0.0f;
    h->width = 0;
    h->height = 0.0f;
    hints_current = h;
}

/*
HintsScreen_OnDelete: the texts and the font reference go; the current
hints screen is forgotten only when it is this one, so that deleting an
older block never hides a newer one.
*/
static void HintsScreen_OnDelete(QTask* task, void*) {
    HintsScreen* h = HintsScreen_Of(task);
    TextObj_Free(h->heading);
    h->heading = nullptr;
    for (TextObj*& tip : h->tips) {
        TextObj_Free(tip);
        tip = nullptr;
    }
    Font_Release(h->font);
    h->font = nullptr;
    if (hints_current == h) {
        hints_current = nullptr;
    }
}

static void HintsScreen_OnDraw(QTask* task, void*) {
    HintsScreen* h = HintsScreen_Of(task);
    if (h->heading != nullptr) {
        TextObj_Draw(h->heading);
    }
    for (TextObj* tip : h->tips) {
        if (tip != nullptr) {
            TextObj_Draw(tip);
        }
    }
}

void HintsScreen_Register() {
    HintsScreen_Type = TaskType_Create(0, sizeof(HintsScreen), "HintsScreen", QTask_GetTypeID());
    TaskType_SetHandler(HintsScreen_Type, QTASK_EVENT_CREATE, HintsScreen_OnCreate);
    TaskType_SetHandler(HintsScreen_Type, QTASK_EVENT_RUN, QTask_Nothing);
    TaskType_SetHandler(HintsScreen_Type, QTASK_EVENT_DELETE, HintsScreen_OnDelete);
    TaskType_SetHandlerNoArg(HintsScreen_Type, Screen_GetDrawEvent(), HintsScreen_OnDraw);
}

void HintsScreen_Unregister() {
    TaskType_DeleteAndClear(&HintsScreen_Type);
    hints_current = nullptr;
}

/*
HintsScreen_Layout: the heading at (trunc x, trunc y), the first tip two
heading heights lower, each further tip one tip height below the one
before; the block's height is where the next row would go, less y.
*/
static void HintsScreen_Layout(HintsScreen* h) {
    float nextY = h->y;
    if (h->heading != nullptr) {
        TextObj_SetPosition(h->heading, static_cast<float>(static_cast<int32_t>(h->x)),
                            static_cast<float>(static_cast<int32_t>(h->y)));
        nextY = h->y + 2.0f * static_cast<float>(TextObj_GetHeight(h->heading));
    }
    for (TextObj* tip : h->tips) {
        if (tip != nullptr) {
            TextObj_SetPosition(tip, static_cast<float>(static_cast<int32_t>(h->x)),
                                static_cast<float>(static_cast<int32_t>(nextY)));
            nextY += static_cast<float>(TextObj_GetHeight(tip));
        }
    }
    h->height = nextY - h->y;
}

/*
HintsScreen_New: a level has tips when the language has a heading for it
("level%dtips/heading"); its tips are "level%dtips/tip1" .. "tip3", each
shown as "- tip" where it exists. The heading shows in capitals.
*/
QTask* HintsScreen_New(const char* fontName, QTask* parent, float x, float y, int levelNumber) {
    if (fontName == nullptr || HintsScreen_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    Sprite* font = Font_Get(fontName);
    if (font == nullptr) {
        // Font_Get counts the reference even when it fails.
        Font_ReleaseByName(fontName);
        return nullptr;
    }
    char key[HINTS_KEY_SIZE];
    std::snprintf(key, sizeof(key), "level%dtips/heading", levelNumber);
    const char* heading = Language_FindText(key);
    if (heading == nullptr) {
        Font_Release(font);
        return nullptr;
    }
    HintsScreen* h = HintsScreen_Of(Task_Create(HintsScreen_Type, parent, nullptr));
    h->x = x;
    h->y = y;
    h->font = font;

    char text[HINTS_TEXT_SIZE];
    std::snprintf(text, sizeof(text), "%s", heading);
    for (char* c = text; *c != '\0'; c++) {
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    h->heading = TextObj_Create(font, x, y, text);
    h->width = TextObj_GetWidth(h->heading);
    for (int tip = 0; tip < HINTS_TIP_COUNT; tip++) {
        std::snprintf(key, sizeof(key), "level%dtips/tip%d", levelNumber, tip + 1);
        const char* tipText = Language_FindText(key);
        if (tipText == nullptr) {
            continue;
        }
        std::snprintf(text, sizeof(text), "- %s", tipText);
        h->tips[tip] = TextObj_Create(font, x, y, text);
        h->width = std::max(h->width, TextObj_GetWidth(h->tips[tip]));
    }
    HintsScreen_Layout(h);
    return &h->task;
}

void HintsScreen_SetPosition(float x, float y) {
    if (hints_current == nullptr) {
        return;
    }
    hints_current->x = x;
    hints_current->y = y;
    HintsScreen_Layout(hints_current);
}

int HintsScreen_GetPosition(float* x, float* y) {
    if (hints_current == nullptr) {
        return 0;
    }
    *x = hints_current->x;
    *y = hints_current->y;
    return 1;
}

int HintsScreen_GetSize(float* width, float* height) {
    if (hints_current == nullptr) {
        return 0;
    }
    *width = static_cast<float>(hints_current->width);
    *height = hints_current->height;
    return 1;
}

HintsScreen* HintsScreen_GetCurrent() { return hints_current; }
uint16_t HintsScreen_GetTypeID() { return HintsScreen_Type; }

// The shutdown list's step: the type goes.
void HintsScreen_DeleteType() { HintsScreen_Unregister(); }

// ---------------------------------------------------------------------------
// Fades

static FadeOutTask* FadeOut_Of(QTask* task) { return reinterpret_cast<FadeOutTask*>(task); }

void FadeOut_Init(QTask* task) {
    FadeOutTask* f = FadeOut_Of(task);
    f->red = f->green = f->blue = 0;
    f->level = 255;
    std::memset(&f->viewport, 0, sizeof(f->viewport));
    Viewport_Setup(&f->viewport, 1);
}

void FadeOut_FreeViewport(QTask* task) { Viewport_Free(&FadeOut_Of(task)->viewport); }

/*
FadeOutStart_OnDelete: the viewport goes; a pass left open by this task
(its end never drew) is closed, so that no tint reaches freed memory.
*/
static void FadeOutStart_OnDelete(QTask* task, void*) {
    if (fadeout_openPass == FadeOut_Of(task)) {
        fadeout_openPass = nullptr;
    }
    FadeOut_FreeViewport(task);
}

// FadeOutStart draw: a fresh pass over the renderer's current viewport (the 3D view).
static void FadeOutStart_OnDraw(QTask* task, void*) {
    FadeOutTask* f = FadeOut_Of(task);
    f->level = 255;
    f->red = f->green = f->blue = 0;
    fadeout_openPass = f;
    const Viewport* current = Viewport_GetCurrent();
    if (current != nullptr) {
        ViewportRect rect{current->clip.window.x, current->clip.window.y, current->clip.window.width,
                          current->clip.window.height};
        Viewport_SetRect(&f->viewport, &rect);
    }
}

// FadeOutEnd draw: the open pass is drawn, each tint component at most 255, and closed.
static void FadeOutEnd_OnDraw(QTask*, void*) {
    FadeOutTask* pass = fadeout_openPass;
    if (pass == nullptr) {
        return;
    }
    fadeout_openPass = nullptr;
    FadeOut_Draw(pass->level, pass, std::min(pass->red, 255), std::min(pass->green, 255), std::min(pass->blue, 255));
}

void FadeOut_Register() {
    FadeOutStart_Type = TaskType_Create(0, sizeof(FadeOutTask), "FadeOutStart", QTask_GetTypeID());
    TaskType_SetHandler(FadeOutStart_Type, QTASK_EVENT_DELETE, FadeOutStart_OnDelete);
    TaskType_SetHandlerNoArg(FadeOutStart_Type, Screen_GetDrawEvent(), FadeOutStart_OnDraw);
    FadeOutEnd_Type = TaskType_Create(0, sizeof(FadeOutTask), "FadeOutEnd", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(FadeOutEnd_Type, Screen_GetDrawEvent(), FadeOutEnd_OnDraw);
}

void FadeOut_Unregister() {
    TaskType_DeleteAndClear(&FadeOutEnd_Type);
    TaskType_DeleteAndClear(&FadeOutStart_Type);
    fadeout_openPass = nullptr;
}

QTask* FadeOutStart_New(QTask* parent) {
    QTask* task = Task_Create(FadeOutStart_Type, parent, nullptr);
    FadeOut_Init(task);
    return task;
}

// The end task keeps no state of its own: its fields stay empty.
QTask* FadeOutEnd_New(QTask* parent) {
    QTask* task = Task_Create(FadeOutEnd_Type, parent, nullptr);
    FadeOutTask* f = FadeOut_Of(task);
    f->red = f->green = f->blue = 0;
    f->level = 255;
    std::memset(&f->viewport, 0, sizeof(f->viewport));
    return task;
}

void FadeOut_AddTint(int32_t r, int32_t g, int32_t b, int32_t factor) {
    FadeOutTask* pass = fadeout_openPass;
    if (pass == nullptr) {
        return;
    }
    pass->level = (pass->level * factor) >> 8;
    pass->red += r;
    pass->green += g;
    pass->blue += b;
}

FadeOutTask* FadeOut_GetOpenPass() { return fadeout_openPass; }

/*
FadeOut_Draw: the darkening is (255 - level) / 2 on the 0..128 colour
scale, so the darkest level takes away all but a sliver; a level outside
0..255 (a tint factor above 256 or below 0) counts as the nearest end
rather than wrapping into a huge colour.
*/
void FadeOut_Draw(int32_t level, FadeOutTask* fade, int32_t r, int32_t g, int32_t b) {
    level = std::clamp(level, 0, 255);
    uint32_t c = static_cast<uint32_t>(255 - level) / 2;
    if ((c == 0 && r == 0 && g == 0 && b == 0) || fade == nullptr) {
        return;
    }
    Viewport_Submit(&fade->viewport, 1);
    const ClipWindowPrimitive& w = fade->viewport.clip.window;
    if (c > 0) {
        float shade = static_cast<float>(c);
        Draw2D_Rect(w.x, w.y, w.width, w.height, shade, shade, shade, FADEOUT_DARKEN, 0);
    }
    if (r != 0 || g != 0 || b != 0) {
        Draw2D_Rect(w.x, w.y, w.width, w.height, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                    FADEOUT_ADD, 0);
    }
}
