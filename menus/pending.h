// Services of menus, HUD and options that the engine core calls before the menus subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "core/list.h"

struct QTask;

// --- Registration -----------------------------------------------------------------
extern uint16_t MissionScoreSettings_Type;
extern uint16_t MissionTimer_Type;
extern uint16_t MissionScoreScreen_Type;
extern uint16_t IntroScreen_Type;
extern uint16_t DrawActionItem_Event;
extern uint16_t ActionMenuScreen_Type;
extern uint16_t TextScroller_Type;
extern uint16_t StatusDisplay_Event;
extern uint16_t StatusScreen_Type;
extern uint16_t GameScreen_Type;
extern uint16_t HintsScreen_Type;
extern uint16_t EditVariable_Type;
extern uint16_t MenuText_Type;
extern uint16_t SlideBar_Type;
extern uint16_t ToggleBox_Type;
extern uint16_t InputBox_Type;
extern uint16_t ColumnView_Type;
extern uint16_t ColumnViewColumn_Type;
extern uint16_t MenuStatsScreen_Type;
void MissionScoreSettings_Register();
void MissionTimer_Register();
void MissionScoreScreen_Register();
void IntroScreen_Register();
void ActionMenuScreen_Register();
void TextScroller_Register();
void StatusScreen_Register();
void GameScreen_Register();
void HintsScreen_Register();
void EditVariable_Register();
void MenuText_Register();
void SlideBar_Register();
void ToggleBox_Register();
void InputBox_Register();
void ColumnView_Register();
void ColumnViewColumn_Register();
void MenuStatsScreen_Register();
void ColumnViewColumn_Unregister();
void ColumnView_Unregister();
void EditVariable_Unregister();
void GameScreen_Unregister();
void InputBox_Unregister();
void MenuStatsScreen_Unregister();
void MenuText_Unregister();
void MissionScoreSettings_Unregister();
void MissionTimer_Unregister();
void SlideBar_Unregister();
void ToggleBox_Unregister();

// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.
void HintsScreen_DeleteType();
void StatusScreen_DeleteEventAndType();
void StatusScreen_RemoveNetstats();
void StatusScreen_RemoveAlias();
void TextScroller_DeleteType();
void DrawActionItem_DeleteEvent();
void ActionMenuScreen_DeleteType();
void IntroScreen_DeleteType();
void MissionScoreScreen_DeleteType();

// --- Slide bar operations ---------------------------------------------------------------
// What the list and text widgets use of the slide bar until the slide bar
// itself is built: a value record without arrows, knob, run or draw.
// SlideBar_New makes a vertical bar with 3 options; SlideBar_SetGeometry
// places it, takes the height and the number of options; the index is
// int((n - 1) x value + 0.5) with n options, else 0; SlideBar_SetIndex sets
// value = (index + 0.5) / n.
QTask* SlideBar_New(QTask* parent);
void SlideBar_SetGeometry(QTask* bar, int32_t x, int32_t y, int32_t height, int32_t options);
int32_t SlideBar_GetIndex(const QTask* bar);
void SlideBar_SetIndex(QTask* bar, int32_t index);
int32_t SlideBar_GetOptions(const QTask* bar);

// --- Screen fades ----------------------------------------------------------------------
// The screen fade task type "FadeOut" of the render-object start-up, and its removal.
extern uint16_t FadeOut_Type;
void FadeOut_Register();
void FadeOut_Unregister();
