// The intro screen (see introscreen.h).
#include "menus/introscreen.h"

#include <cstdio>
#include <cstring>

#include "app/flow.h"
#include "core/app.h"
#include "core/file.h"
#include "core/input.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "game/loadingscreen.h"
#include "game/video.h"
#include "menus/config.h"
#include "menus/language.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/screen.h"
#include "render/textobj.h"

uint16_t IntroScreen_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The DirectInput code of Escape.
constexpr int INTROSCREEN_KEY_ESCAPE = 0x01;
// The minimised flag rides in the high word of an activation message's parameter.
constexpr uintptr_t INTROSCREEN_MINIMISED_ABOVE = 0xFFFFu;
// The display the logos are shown in: the menus' 640 by 480 at 16 bits.
constexpr int32_t INTROSCREEN_WIDTH = 640;
constexpr int32_t INTROSCREEN_HEIGHT = 480;
constexpr int32_t INTROSCREEN_BITS = 16;
// The flow's list holds the two logos, the congratulations picture and the end splash.
constexpr int32_t INTROSCREEN_FIRST_ITEM[3] = {0, 2, 3};
constexpr int32_t INTROSCREEN_ITEM_COUNT[3] = {2, 1, 1};

IntroScreen* introscreen_current;
int32_t introscreen_requestedEvent;

IntroScreen* IntroScreen_Of(QTask* task) { return reinterpret_cast<IntroScreen*>(task); }

// The screen's size in pixels: the display mode's, 640 by 480 without one.
void IntroScreen_GetScreenSize(float* width, float* height) {
    const DisplayMode* mode = Display_IsModeSet() ? Display_GetMode() : nullptr;
    *width = static_cast<float>(mode != nullptr && mode->width > 0 ? mode->width : INTROSCREEN_WIDTH);
    *height = static_cast<float>(mode != nullptr && mode->height > 0 ? mode->height : INTROSCREEN_HEIGHT);
}

// A name that is a resource or a file of the game folder.
bool IntroScreen_Exists(const char* name) { return Resource_Exists(name) || File_Exists(name); }

// Frees the picture and stops a playing video: the item is over.
void IntroScreen_EndItem(IntroScreen* intro) {
    if (intro->picture != nullptr) {
        TextObj_FreeWithFont(intro->picture);
        intro->picture = nullptr;
    }
    if (intro->videoPlaying) {
        Video_Stop();
        intro->videoPlaying = 0;
    }
}

/*
IntroScreen_StartItem: the next item of the list, a video when its name
holds ".avi", else a picture loaded with its own sprite. An item that does
not start leaves neither, which ends the intro in the same step.
*/
void IntroScreen_StartItem(IntroScreen* intro) {
    const char* item = intro->items[intro->nextItem];
    intro->nextItem++;
    char name[INTROSCREEN_NAME_SIZE];
    if (item == nullptr || !IntroScreen_MakeName(item, name, sizeof(name))) {
        return;
    }
    if (std::strstr(name, ".avi") != nullptr) {
        intro->videoPlaying = Video_Play(name);
        return;
    }
    // A missing picture ends the intro without a report.
    intro->picture = IntroScreen_Exists(name) ? TextObj_CreateWithFont(name) : nullptr;
    intro->stepCount = 0;
    intro->brightness = 0;
}

void IntroScreen_Create(QTask* task, void* data) {
    IntroScreen* intro = IntroScreen_Of(task);
    const IntroScreenData* creation = static_cast<const IntroScreenData*>(data);
    intro->items = creation != nullptr ? creation->pictures : nullptr;
    intro->itemCount = creation != nullptr && creation->pictures != nullptr && creation->pictureCount > 0
                           ? creation->pictureCount
                           : 0;
    intro->mode = creation != nullptr ? creation->mode : INTROSCREEN_MODE_LOGOS;
    intro->nextItem = 0;
    intro->stepCount = 0;
    intro->brightness = 0;
    intro->skip = 0;
    intro->videoPlaying = 0;
    intro->picture = nullptr;
    // The logos are shown in the menus' display; the congratulations keep the game's.
    if (intro->mode != INTROSCREEN_MODE_CONGRATULATIONS && App_GetWindow() != nullptr) {
        DisplayMode mode{};
        mode.width = INTROSCREEN_WIDTH;
        mode.height = INTROSCREEN_HEIGHT;
        mode.flagWord = 1;
        mode.bits = INTROSCREEN_BITS;
        mode.flagA = 1;
        mode.flagB = 1;
        mode.renderMode = Direct3D_GetModeIndex();
        if (const PlayerProfile* profile = Config_GetActivePlayerProfile()) {
            // The display's texts are shorter than the profile's: a longer name is cut there.
            constexpr int room = DISPLAY_TEXT - 1;
            std::snprintf(mode.adapterId, sizeof(mode.adapterId), "%.*s", room, profile->deviceName);
            std::snprintf(mode.adapterDescription, sizeof(mode.adapterDescription), "%.*s", room,
                          profile->deviceDescription);
        }
        Display_SetMode(&mode);
    }
    Viewport_Setup(&intro->viewport, 1);
    float width;
    float height;
    IntroScreen_GetScreenSize(&width, &height);
    ViewportRect rect{0.0f, 0.0f, width, height};
    Viewport_SetRect(&intro->viewport, &rect);
    introscreen_current = intro;
    App_RegisterWinProcCallback(IntroScreen_WinProcCallback);
}

/*
IntroScreen_Run: one step. The current item fades in over 30 steps, holds
and fades out over 30 steps; a video lasts until the player says it ended.
When an item is over the next starts; Escape, a minimised window or the end
of the list asks the flow for the mode's event and deletes the intro.
*/
void IntroScreen_Run(QTask* task, void*) {
    IntroScreen* intro = IntroScreen_Of(task);
    const int32_t d = intro->mode == INTROSCREEN_MODE_LOGOS ? INTROSCREEN_LOGO_STEPS : INTROSCREEN_LONG_STEPS;
    bool finished = false;
    if (intro->videoPlaying) {
        Video_PollEvent();
        if (!Video_IsPlaying()) {
            finished = true;
        }
    }
    if (intro->picture != nullptr) {
        const int32_t n = intro->stepCount;
        int32_t brightness = INTROSCREEN_FULL_BRIGHTNESS;
        if (n < INTROSCREEN_FADE_STEPS) {
            brightness = n * INTROSCREEN_FULL_BRIGHTNESS / INTROSCREEN_FADE_STEPS;
        } else if (n >= d) {
            brightness = (d - n + INTROSCREEN_FADE_STEPS) * INTROSCREEN_FULL_BRIGHTNESS / INTROSCREEN_FADE_STEPS;
        }
        if (brightness < 0) {
            finished = true;
        } else {
            intro->brightness = brightness;
            const float level = static_cast<float>(brightness);
            TextObj_SetRGB(intro->picture, level, level, level);
        }
        intro->stepCount++;
    }
    if (!Keyboard_IsDown(INTROSCREEN_KEY_ESCAPE) && !intro->skip) {
        if (finished || (intro->picture == nullptr && !intro->videoPlaying)) {
            IntroScreen_EndItem(intro);
            if (intro->nextItem < intro->itemCount) {
                IntroScreen_StartItem(intro);
            }
        }
        if (intro->videoPlaying || intro->picture != nullptr) {
            return;
        }
    }
    introscreen_requestedEvent = intro->mode == INTROSCREEN_MODE_END ? FLOW_EVENT_EXIT : FLOW_EVENT_MAINMENU;
    Flow_SetRequestedEvent(introscreen_requestedEvent);
    Task_Delete(task);
}

/*
IntroScreen_Draw: the picture stretched over the whole screen (none while a
video plays: the player draws its frame over the screen), and the final
score table over it when the game keeps one. A viewport's draw queue paints
the record queued last first, so the table is queued before the picture it
lies on; queued after it, the picture covered it.
*/
void IntroScreen_Draw(QTask* task, void* data) {
    IntroScreen* intro = IntroScreen_Of(task);
    float width;
    float height;
    IntroScreen_GetScreenSize(&width, &height);
    ViewportRect rect{0.0f, 0.0f, width, height};
    Viewport_SetRect(&intro->viewport, &rect);
    Viewport_Submit(&intro->viewport, 1);
    if (QTask* score = Game_GetMissionScoreScreen()) {
        Task_SendEvent(score, Screen_GetDrawEvent(), data);
    }
    if (intro->picture != nullptr && !Video_IsPlaying()) {
        Draw2D_TileMap(intro->picture, 0.0f, 0.0f, width, height, 0);
    }
}

void IntroScreen_Delete(QTask* task, void*) {
    IntroScreen* intro = IntroScreen_Of(task);
    Game_DeleteMissionScoreScreen();
    Viewport_Free(&intro->viewport);
    if (intro->picture != nullptr) {
        TextObj_FreeWithFont(intro->picture);
        intro->picture = nullptr;
    }
    if (intro->videoPlaying) {
        Video_Stop();
        Video_Release();
        intro->videoPlaying = 0;
    }
    App_UnregisterWinProcCallback(IntroScreen_WinProcCallback);
    if (introscreen_current == intro) {
        introscreen_current = nullptr;
    }
}

}  // namespace

intptr_t IntroScreen_WinProcCallback(PlatWindow*, uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == WM_ACTIVATE && wParam > INTROSCREEN_MINIMISED_ABOVE && introscreen_current != nullptr) {
        introscreen_current->skip = 1;
    }
    return 1;
}

int IntroScreen_MakeName(const char* item, char* out, size_t size) {
    if (item == nullptr || out == nullptr || size == 0) {
        return 0;
    }
    const char* language = Language_GetName(Language_GetCurrent());
    int length = std::snprintf(out, size, "%s%s/%s", INTROSCREEN_FOLDER, language, item);
    if (language[0] != '\0' && length > 0 && static_cast<size_t>(length) < size && IntroScreen_Exists(out)) {
        return 1;
    }
    length = std::snprintf(out, size, "%s%s", INTROSCREEN_FOLDER, item);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

IntroScreen* IntroScreen_GetCurrent() { return introscreen_current; }

int IntroScreen_TakeRequestedFlowEvent() {
    const int event = introscreen_requestedEvent;
    introscreen_requestedEvent = 0;
    return event;
}

IntroScreen* IntroScreen_New(QTask* parent, int32_t mode) {
    if (mode < INTROSCREEN_MODE_LOGOS || mode > INTROSCREEN_MODE_END) {
        PC_Fatal("Invalid introscreen mode");
    }
    IntroScreenData data{INTROSCREEN_ITEM_COUNT[mode], Flow_GetIntroPictures() + INTROSCREEN_FIRST_ITEM[mode], mode};
    return IntroScreen_Of(Task_Create(IntroScreen_Type, parent, &data));
}

void IntroScreen_Register() {
    IntroScreen_Type = TaskType_Create(0, sizeof(IntroScreen), "IntroScreen", QTask_GetTypeID());
    TaskType_SetHandler(IntroScreen_Type, QTASK_EVENT_CREATE, IntroScreen_Create);
    TaskType_SetHandlerNoArg(IntroScreen_Type, QTASK_EVENT_RUN, IntroScreen_Run);
    TaskType_SetHandlerNoArg(IntroScreen_Type, QTASK_EVENT_DELETE, IntroScreen_Delete);
    if (Screen_GetDrawEvent() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(IntroScreen_Type, Screen_GetDrawEvent(), IntroScreen_Draw);
    }
}

void IntroScreen_Unregister() { TaskType_DeleteAndClear(&IntroScreen_Type); }
void IntroScreen_DeleteType() { IntroScreen_Unregister(); }
