// Render modes and render methods: every drawing goes through a named
// method id of the current render mode, one indexed call through the
// dispatch row. Queued primitive records live in per-frame scratch memory.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int RENDERMODE_MAX_MODES = 8;
constexpr int RENDERMODE_MAX_METHODS = 128;
constexpr int RENDERMODE_STACK_SIZE = 8;
constexpr uint32_t RENDERSCRATCH_SIZE = 524288;

// A method handler: takes the primitive record or the method's argument.
using RenderMethodFn = int (*)(void* argument);

struct RenderMode {
    const char* name;
    RenderMethodFn handlers[RENDERMODE_MAX_METHODS];
    uint8_t inUse;
};

// A queued primitive: the method's own payload follows these two fields.
struct RenderPrimitive {
    RenderPrimitive* next;
    int32_t method;  // -1: none
};

// What RenderMode_ForEach hands its callback.
struct RenderModeInfo {
    int32_t index;
    const char* name;
};
using RenderModeForEachFn = void (*)(const RenderModeInfo* mode, void* user);

// The row of the current mode: method calls read their handler here.
extern RenderMode RenderMode_Dispatch;

void RenderMode_Reset();
// Undoes the start-up's reset: no modes, no methods, no current mode, as
// before the start-up ran (the state RenderMode_Reset leaves).
void RenderMode_Quit();
int32_t RenderMode_Create(const char* name);
void RenderMode_Free(int32_t mode);
int32_t RenderMode_CreateMethod(const char* name);
int32_t RenderMode_CreatePrimitive(const char* name);
void RenderMode_FreeMethod(int32_t id);
// The name a method id was claimed with (NULL when free or out of range).
const char* RenderMode_GetMethodName(int32_t id);
void RenderMode_SetMethod(int32_t mode, int32_t id, RenderMethodFn handler);
void RenderMode_ForEach(RenderModeForEachFn callback, void* user);
// The ForEach callback that stores a handler in every mode; `user` points
// at a RenderModeSetMethod.
struct RenderModeSetMethod {
    int32_t id;
    RenderMethodFn handler;
};
void RenderMode_SetMethodInMode(const RenderModeInfo* mode, void* user);
void RenderMode_SetMethodAll(int32_t id, RenderMethodFn handler);
void RenderMode_Select(int32_t mode);
void RenderMode_Deselect();
int32_t RenderMode_GetCurrent();
void RenderMode_Push(int32_t mode);
int32_t RenderMode_Pop();
// The handler of method `id` in mode `mode` (NULL when unset).
RenderMethodFn RenderMode_GetHandler(int32_t mode, int32_t id);
int RenderMode_CallMethod(int32_t mode, int32_t id, void* argument);
void RenderMode_CallMethodIfSet(int32_t mode, int32_t id, void* record);

// Calls method `id` of the current mode: the one operation drawing rests on.
inline int RenderMode_Call(int32_t id, void* argument) { return RenderMode_Dispatch.handlers[id](argument); }

void RenderMode_RunDrawList(RenderPrimitive* first);
void RenderMode_RunPrimitive(RenderPrimitive* record);
// A record that lies in [begin, begin + size) is forgotten as the last one
// run: its memory is about to go (a freed viewport), and the next run with
// no record must not call through it.
void RenderMode_ForgetPrimitive(const void* begin, size_t size);

void RenderScratch_Init(uint32_t size);
void RenderScratch_Quit();
void RenderScratch_Reset();
// `size` bytes of this frame's scratch memory, rounded up to pointer
// alignment; NULL once the block is full, until the next reset.
void* RenderScratch_Alloc(uint32_t size);
// The highest fill seen, in bytes.
uint32_t RenderScratch_GetHighest();
