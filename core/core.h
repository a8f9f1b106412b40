// The engine core's shared facts: the output channels the start-up makes,
// the editor's state bytes and the parent of free-standing effects. The
// start-up itself is the program's (app/startup.h); it stores the channel
// ids here for every module to read.
#pragma once

#include <cstdint>

// The render channels ("RenderInfo Log", "RenderInfo") and the sound
// channels ("SoundInfo Log", "SoundInfo"); 0 while not made.
int32_t RenderInfo_GetLogChannel();
int32_t RenderInfo_GetChannel();
int32_t SoundInfo_GetLogChannel();
int32_t SoundInfo_GetChannel();
int32_t Core_GetDefaultChannel();
int32_t Core_GetTelnetChannel();

// Set by the start-up as it makes (and frees) the channels.
struct CoreChannels {
    int32_t defaultChannel;
    int32_t renderInfoLog;
    int32_t renderInfo;
    int32_t soundInfoLog;
    int32_t soundInfo;
    int32_t telnet;
};
CoreChannels* Core_GetChannels();

// The editor's two state bytes, read by the sound editor types: editor
// active and editor playing. Both stay 0 in a game.
struct EditorState {
    uint8_t active;
    uint8_t playing;
};
EditorState* EditorState_Get();

// The engine's task under which free-standing sounds and simulation
// containers are created: the one set, else the current level (NULL: neither).
struct QTask;
QTask* Core_GetEffectsParent();
void Core_SetEffectsParent(QTask* task);
