// The intro screen: a short list of full-screen pictures (or videos) shown
// one after another with a fade in and out, after which it asks the flow
// for the next flow event. The start-up intro shows the two logos before
// the main menu; after the last mission the congratulations picture shows
// with the final score table over it. Escape skips the rest, and so does
// minimising the window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qtask.h"
#include "render/viewport.h"

struct TextObj;
struct PlatWindow;

// The pictures live here, the language's own folder first.
constexpr const char* INTROSCREEN_FOLDER = "LOCAL:screens/intro/";
// Steps a picture is held in mode 0 and in modes 1 and 2 (30 steps a second).
constexpr int32_t INTROSCREEN_LOGO_STEPS = 90;
constexpr int32_t INTROSCREEN_LONG_STEPS = 1230;
// Steps of the fade in and of the fade out.
constexpr int32_t INTROSCREEN_FADE_STEPS = 30;
// The picture's full colour level.
constexpr int32_t INTROSCREEN_FULL_BRIGHTNESS = 128;
// Room for a picture's file name; a longer name is refused, never cut.
constexpr int INTROSCREEN_NAME_SIZE = 260;

enum IntroScreenMode : int32_t {
    INTROSCREEN_MODE_LOGOS = 0,
    INTROSCREEN_MODE_CONGRATULATIONS = 1,
    INTROSCREEN_MODE_END = 2,
};

struct IntroScreen {
    QTask task;
    const char* const* items;  // the pictures or videos to show
    int32_t nextItem;          // index of the next item to start
    int32_t itemCount;
    int32_t skip;              // set by the window-message callback; ends the intro
    int32_t videoPlaying;      // non-zero while a video plays
    Viewport viewport;         // the whole screen
    TextObj* picture;          // the picture being shown, with its own sprite
    int32_t brightness;        // 0..128, the picture's colour level this step
    int32_t stepCount;         // steps since the picture appeared
    int32_t mode;              // an IntroScreenMode
};

extern uint16_t IntroScreen_Type;
void IntroScreen_Register();
void IntroScreen_Unregister();
// The shutdown list's step: the type goes.
void IntroScreen_DeleteType();

// An intro screen of mode 0, 1 or 2 under the parent with that mode's
// pictures; any other mode is fatal.
IntroScreen* IntroScreen_New(QTask* parent, int32_t mode);
// The flow event the last intro screen asked for (0: none since the last call), cleared as it is read.
int IntroScreen_TakeRequestedFlowEvent();
// The intro screen that exists (only one does at a time), or NULL.
IntroScreen* IntroScreen_GetCurrent();
// The file an item is read from: under the current language's folder when
// it is there, else directly under the intro folder. 0 when the name does
// not fit the buffer.
int IntroScreen_MakeName(const char* item, char* out, size_t size);
// The window-message callback: an activation message with the minimised flag ends the intro.
intptr_t IntroScreen_WinProcCallback(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
