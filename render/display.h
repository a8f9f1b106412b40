// The display front: the display methods that every render mode answers,
// display modes, frames, screenshots, the three display callback lists and
// the screen-grab frame writer.
#pragma once

#include <cstdint>

#include "render/rendermode.h"

constexpr int DISPLAY_MAX_MODES = 1000;
constexpr int DISPLAY_CALLBACKS = 32;
constexpr int DISPLAY_TEXT = 128;

// A display mode: requests, the current mode and the enumerated list.
struct DisplayMode {
    int32_t width;
    int32_t height;
    int32_t flagWord;     // 1 in every record the program builds
    int32_t bits;
    uint8_t lockable;     // 1: no multisampling and a lockable back buffer
    uint8_t flagA;        // 1 in every record the program builds
    uint8_t flagB;        // 1 likewise; takes part in the same-mode test
    int32_t renderMode;   // the mode that runs this display mode
    char adapterId[DISPLAY_TEXT];
    char adapterDescription[DISPLAY_TEXT];
    int32_t refreshRate;  // written by the back end
};

// The display method ids, created by Display_Init in this order.
struct DisplayMethods {
    int32_t open;
    int32_t close;
    int32_t setMode;
    int32_t unsetMode;
    int32_t restore;
    int32_t vsync;
    int32_t swapBuffers;
    int32_t clear;
    int32_t enumerate;
    int32_t getGfxCaps;
    int32_t clipWindow;
    int32_t blit;
    int32_t snapshot;
};
extern DisplayMethods Display_Methods;

// The argument of the Enum method.
struct DisplayEnumCall {
    int32_t kind;
    int32_t* result;
    void* argument;
};
// One adapter of the adapter enumeration.
struct DisplayAdapter {
    char driver[DISPLAY_TEXT];
    char description[DISPLAY_TEXT];
};
// The argument that Direct3D's Enum fills: adapters, their counter, room.
struct DisplayAdapterEnum {
    DisplayAdapter* adapters;
    int32_t* count;
    int32_t maximum;
};

// The record of SnapshotPrimitive: the buffer gets width x height pixels
// of 3 bytes (blue, green, red), top row first.
struct SnapshotPrimitive {
    RenderPrimitive header;
    uint8_t* buffer;
};

using DisplayCallbackFn = void (*)();
struct DisplayCallback {
    DisplayCallback* next;
    DisplayCallbackFn function;  // NULL: the pool node is free
};
extern DisplayCallback* Display_ModeChangeList;
extern DisplayCallback* Display_FrameEndList;
extern DisplayCallback* Display_FrameFlushList;

void Display_Init();
void Display_Close();
int Display_IsInitialised();
void Display_SetMode(DisplayMode* request);
void Display_UnsetMode(void* argument);
void Display_FindClosestMode(DisplayMode* request);
using DisplayModeFn = void (*)(const DisplayMode* mode);
int Display_EnumMatching(const DisplayMode* pattern, int mask, DisplayModeFn callback);
int32_t Display_Enum(int32_t kind, void* argument);
DisplayMode* Display_GetMode();
float Display_GetAspectRatio();
int Display_IsModeSet();
void Display_SetClearColour(int red, int green, int blue);
void Display_GetClearColour(int* red, int* green, int* blue);
void Display_Clear();
void Display_VSync();
void Display_Present();
void Display_SwapBuffers();
void Display_FlushFrame();
void Display_Snapshot(uint8_t* buffer);
uint32_t Display_GetFrameCount();

// The enumerated modes that the back end's Enum fills.
DisplayMode* Display_GetModeList();
int32_t* Display_GetModeCount();

void Display_InitCallbacks();
void Display_RegisterCallback(DisplayCallback** list, DisplayCallbackFn function);
int Display_UnregisterCallback(DisplayCallback** list, DisplayCallbackFn function);
void Display_RunCallbacks(DisplayCallback* list);
void Display_RegisterModeChangeCallback(DisplayCallbackFn function);
int Display_UnregisterModeChangeCallback(DisplayCallbackFn function);
void Display_RegisterFrameEndCallback(DisplayCallbackFn function);
int Display_UnregisterFrameEndCallback(DisplayCallbackFn function);
void Display_RegisterFrameFlushCallback(DisplayCallbackFn function);
int Display_UnregisterFrameFlushCallback(DisplayCallbackFn function);

// The screen-grab frame writer.
uint16_t ScreenGrab_GetTypeID();
int ScreenGrab_IsGrabbing();
// A sequence or single grab starts: the next frame opens a new block of 100000.
void ScreenGrab_StartNumbering();
// The capture state of a fresh start: frame number 0.
void ScreenGrab_ResetNumbering();
void ScreenGrab_WriteFrame(const char* folder);
// Writes width x height 24-bit pixels (top row first) as an uncompressed
// Targa file; 0 when the file cannot be written.
int ScreenGrab_WriteTarga(const char* path, const uint8_t* pixels, int32_t width, int32_t height);
