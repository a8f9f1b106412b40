// Core start-up and output channels: everything below the task system is
// brought up in one fixed order and taken down again.
#pragma once

#include <cstdint>

void Core_Init();
void Core_Quit();

// The engine start-up of the render-object initialisation: Core_Init,
// Script_Init and QTask_Init in this order; Engine_Quit undoes it.
void Engine_Init();
void Engine_Quit();

// The render channels ("RenderInfo Log", "RenderInfo") and the sound
// channels ("SoundInfo Log", "SoundInfo").
void RenderInfo_Init();
void RenderInfo_Quit();
int32_t RenderInfo_GetLogChannel();
int32_t RenderInfo_GetChannel();
// Clears the current channel and pops the console stack.
void RenderInfo_ClearFrame();
int32_t SoundInfo_GetLogChannel();
int32_t SoundInfo_GetChannel();
int32_t Core_GetDefaultChannel();
int32_t Core_GetTelnetChannel();

// The editor's two state bytes, read by the sound editor types: editor
// active and editor playing. Both stay 0 in a game.
struct EditorState {
    uint8_t active;
    uint8_t playing;
};
EditorState* EditorState_Get();

// The tool's start-up: the engine core without a window. Returns true when up.
bool Core_Start();
void Core_Stop();

// The engine's task under which free-standing sounds and simulation
// containers are created (NULL: none set).
struct QTask;
QTask* Core_GetEffectsParent();
void Core_SetEffectsParent(QTask* task);
