// The Flow root task: the root of the task tree, the frame scheduler that
// runs fixed simulation steps at GAME_FREQUENCY and draws frames between
// them, and the flow events (quit, intro, main menu, game, restart, join...)
// carried out at the end of a turn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/flowclock.h"
#include "core/qtask.h"

struct LoadingScreen;

constexpr int FLOW_DRAWLIST_CAPACITY = 255;
// Steps that may run between two drawing turns before a frame is forced.
constexpr int FLOW_MAX_STEPS_BETWEEN_DRAWS = 10;

enum : int32_t {
    FLOW_EVENT_NONE = 0,
    FLOW_EVENT_QUIT = 1,
    FLOW_EVENT_INTRO = 2,
    FLOW_EVENT_MAINMENU = 3,
    FLOW_EVENT_GAME = 4,
    FLOW_EVENT_RESTART_GAME = 5,
    FLOW_EVENT_MP_FAILED = 6,
    FLOW_EVENT_MP_FAILED2 = 7,
    FLOW_EVENT_CREDITS = 8,
    FLOW_EVENT_INTRO2 = 9,
    FLOW_EVENT_JOIN = 10,
    FLOW_EVENT_EXIT = 11,
};

// The Flow task instance.
struct FlowTask {
    QTask header;
    QTask* screen;
    QTask* inputPort;
    QTask* netManager;
    int32_t state;
    int32_t requestedEvent;
    uint32_t startTime;
    int32_t stepCount;
    int32_t frameCount;
    int32_t frequency;
    int32_t stepsSinceDraw;
    uint32_t lastDrawDuration;
    int32_t drawsSinceStep;
    uint8_t drawnSinceStep;
    uint8_t interpolationAllowed;
    uint8_t interpolating;
    QTask* detachedTree;
    uint32_t timeOffset;
    LoadingScreen* loadingScreen;
};

// Creation data of an `IntroScreen` task.
struct IntroScreenData {
    int32_t pictureCount;
    const char* const* pictures;
    int32_t mode;
};

// --- Registration ---------------------------------------------------------------
void Flow_Init();
void Flow_Unregister();

// --- Handlers --------------------------------------------------------------------
void Flow_CreateHandler(QTask* task, void* data);
void Flow_RunHandler(QTask* task, void* data);
void Flow_DeleteHandler(QTask* task, void* data);

// --- Timing --------------------------------------------------------------------------
void Flow_SetFrequency(int stepsPerSecond);

// The clock itself, its pauses and seams: core/flowclock.h.

// --- Accessors --------------------------------------------------------------------------
uint16_t Flow_GetTypeID();
FlowTask* Flow_GetRoot();
// The time at which the flow runs its next step: on the flow's own rate, or
// while a video plays on the clip's frames. Tools and tests that move the
// clock themselves ask here.
uint32_t Flow_GetDueTime(const FlowTask* flow);
// Defines the player's input port 0 from the active profile (at start-up and at each level load).
void Flow_DefinePlayerPort();
int Flow_GetFrequency();
QTask* Flow_GetScreen();
QTask* Flow_GetInputPort();
QTask* Flow_GetNetManager();
int Flow_HasNetManager();
int Flow_GetState();
void Flow_SetRequestedEvent(int event);
int Flow_GetRequestedEvent();
int Flow_GetFrameCount();
QTaskList* Flow_GetDrawList();
uint16_t Flow_GetDrawInterpolateEvent();
void Flow_SetInterpolation(int flag);
int Flow_IsInterpolating();
void Flow_SetStartProfile(int index);
int Flow_GetStartProfile();
void Flow_RunNetManager();
void Flow_RunNetworkInterrupt();
// 1 while the flow-event flag holds drawing back.
int Flow_GetEventFlag();
int Flow_GetPublishedStepCount();
int Flow_IsScreenshot();
// Reads and clears the credits flag (the script native's effect).
int Flow_IsPlayCredits();
// The intro picture table.
const char* const* Flow_GetIntroPictures();
// Carries out one flow event as the end of a turn does.
void Flow_DoEvent(FlowTask* flow, int event);
// Called with each flow event as Flow_DoEvent begins to carry it out (NULL:
// none); the tool's play command prints them.
using FlowEventHook = void (*)(int event, void* user);
void Flow_SetEventHook(FlowEventHook hook, void* user);
// The refusal text of a connect answer: "[code] " and the language text of
// the code's key.
void Flow_FormatRefusal(int code, char* out, size_t size);
// A client's failed wait for the server's map during a network game start.
void Flow_ServerMapWaitFailed(FlowTask* flow);
