// Slide bars: a slider with two arrow buttons and a knob, continuous or
// with a fixed number of options, bound to a value through get-data,
// set-data and modify-data scripts like the toggle box. A held arrow
// repeats; the wheel moves the bar once an arrow or a drag made it the
// manager's focus task. List boxes use vertical slide bars as scroll bars.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "menus/menuwindow.h"

struct MenuButton;
struct Sprite;

// Steps a held arrow waits before it repeats, and between repeats.
constexpr int32_t SLIDEBAR_REPEAT_FIRST = 30;
constexpr int32_t SLIDEBAR_REPEAT_NEXT = 4;

struct SlideBar {
    MenuWindow window;
    char spriteName[64];
    Sprite* knob;
    MenuButton* decrease;  // created without a parent, deleted with the slide bar
    MenuButton* increase;
    double value;  // 0..1, script variable "%s.vValue"
    float step;
    int32_t size;
    int32_t index;  // script variable "%s.nValue"
    uint8_t horizontal;
    uint8_t symbolsRegistered;
    uint8_t enabled;
    LevelExpression enabledExpression;
    LevelExpression getData;
    LevelExpression setData;
    LevelExpression modifyData;
    LevelExpression speedExpression;
    LevelExpression optionsExpression;
    int32_t options;  // 0 for a continuous slider
    uint8_t arrowHeld;
    int32_t repeatCount;
    char symbolName[64];
};

void SlideBar_Register();
void SlideBar_Unregister();
uint16_t SlideBar_GetTypeID();
// A vertical scroll bar of "slidevert" sprites, track 50 long, 3 options.
SlideBar* SlideBar_New(QTask* parent);
// Places the bar, takes the height and fits the track between the arrows.
void SlideBar_SetGeometry(SlideBar* bar, int32_t x, int32_t y, int32_t height, int32_t options);
int32_t SlideBar_GetIndex(const SlideBar* bar);
void SlideBar_SetIndex(SlideBar* bar, int32_t index);
int32_t SlideBar_GetOptions(const SlideBar* bar);
// The same for a bar held as a task; another task is left alone (index and options 0).
void SlideBar_SetGeometry(QTask* bar, int32_t x, int32_t y, int32_t height, int32_t options);
int32_t SlideBar_GetIndex(const QTask* bar);
void SlideBar_SetIndex(QTask* bar, int32_t index);
int32_t SlideBar_GetOptions(const QTask* bar);
