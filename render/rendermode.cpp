// Render modes and render methods: 8 mode slots of 128 handlers, the
// dispatch row of the current mode, the mode stack, draw-list batching and
// the per-frame scratch memory.
#include "render/rendermode.h"

#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"

struct RenderMethodName {
    const char* name;
    uint8_t inUse;
};

RenderMode RenderMode_Dispatch;

static RenderMode rendermode_modes[RENDERMODE_MAX_MODES];
static RenderMethodName rendermode_methods[RENDERMODE_MAX_METHODS];
static int32_t rendermode_current = -1;
static int32_t rendermode_stack[RENDERMODE_STACK_SIZE];
static int32_t rendermode_stackCount = RENDERMODE_STACK_SIZE;  // counts down on push
static RenderPrimitive* rendermode_lastImmediate;

static uint8_t* renderscratch_block;
static uint8_t* renderscratch_fill;
static uint32_t renderscratch_capacity;
static uint32_t renderscratch_highest;

/*
RenderMode_Reset: no modes, no methods, an empty stack and no current mode.
*/
void RenderMode_Reset() {
    std::memset(rendermode_modes, 0, sizeof(rendermode_modes));
    std::memset(&RenderMode_Dispatch, 0, sizeof(RenderMode_Dispatch));
    std::memset(rendermode_methods, 0, sizeof(rendermode_methods));
    rendermode_stackCount = RENDERMODE_STACK_SIZE;
    rendermode_current = -1;
    rendermode_lastImmediate = nullptr;
}

void RenderMode_Quit() { RenderMode_Reset(); }

int32_t RenderMode_Create(const char* name) {
    for (int32_t i = 0; i < RENDERMODE_MAX_MODES; i++) {
        if (!rendermode_modes[i].inUse) {
            rendermode_modes[i].name = name;
            rendermode_modes[i].inUse = 1;
            return i;
        }
    }
    PC_Fatal("RenderMode: Failed to create new rendermode '%s'", name);
}

void RenderMode_Free(int32_t mode) {
    if (mode >= 0 && mode < RENDERMODE_MAX_MODES) {
        rendermode_modes[mode].inUse = 0;
    }
}

/*
RenderMode_CreateMethod: names are not compared, so one name claimed twice
holds two ids.
*/
int32_t RenderMode_CreateMethod(const char* name) {
    for (int32_t i = 0; i < RENDERMODE_MAX_METHODS; i++) {
        if (!rendermode_methods[i].inUse) {
            rendermode_methods[i].name = name;
            rendermode_methods[i].inUse = 1;
            return i;
        }
    }
    PC_Fatal("RenderMode: Failed to create new method '%s'", name);
}

int32_t RenderMode_CreatePrimitive(const char* name) { return RenderMode_CreateMethod(name); }

void RenderMode_FreeMethod(int32_t id) {
    if (id >= 0 && id < RENDERMODE_MAX_METHODS) {
        rendermode_methods[id].inUse = 0;
    }
}

const char* RenderMode_GetMethodName(int32_t id) {
    if (id < 0 || id >= RENDERMODE_MAX_METHODS || !rendermode_methods[id].inUse) {
        return nullptr;
    }
    return rendermode_methods[id].name;
}

// Defends every row access against ids and modes outside the tables.
static bool RenderMode_Valid(int32_t mode, int32_t id) {
    return mode >= 0 && mode < RENDERMODE_MAX_MODES && id >= 0 && id < RENDERMODE_MAX_METHODS;
}

/*
RenderMode_SetMethod: the mode's own row only; a change to the current mode
takes effect at its next selection.
*/
void RenderMode_SetMethod(int32_t mode, int32_t id, RenderMethodFn handler) {
    if (RenderMode_Valid(mode, id)) {
        rendermode_modes[mode].handlers[id] = handler;
    }
}

void RenderMode_ForEach(RenderModeForEachFn callback, void* user) {
    for (int32_t i = 0; i < RENDERMODE_MAX_MODES; i++) {
        if (rendermode_modes[i].inUse) {
            RenderModeInfo info{i, rendermode_modes[i].name};
            callback(&info, user);
        }
    }
}

void RenderMode_SetMethodInMode(const RenderModeInfo* mode, void* user) {
    const RenderModeSetMethod* set = static_cast<const RenderModeSetMethod*>(user);
    RenderMode_SetMethod(mode->index, set->id, set->handler);
}

void RenderMode_SetMethodAll(int32_t id, RenderMethodFn handler) {
    RenderModeSetMethod set{id, handler};
    RenderMode_ForEach(RenderMode_SetMethodInMode, &set);
}

/*
RenderMode_Select: copies the mode's whole row into the dispatch row, only
when the mode changes.
*/
void RenderMode_Select(int32_t mode) {
    if (mode == rendermode_current || mode < 0 || mode >= RENDERMODE_MAX_MODES) {
        return;
    }
    RenderMode_Dispatch = rendermode_modes[mode];
    rendermode_current = mode;
}

void RenderMode_Deselect() { rendermode_current = -1; }

int32_t RenderMode_GetCurrent() { return rendermode_current; }

/*
RenderMode_Push: callers pair every push with a pop; a ninth push would
write below the stack, so it is a fatal error.
*/
void RenderMode_Push(int32_t mode) {
    if (rendermode_stackCount == 0) {
        PC_Fatal("RenderMode: Mode stack overflow (limit %d entries)", RENDERMODE_STACK_SIZE);
    }
    rendermode_stack[--rendermode_stackCount] = rendermode_current;
    RenderMode_Select(mode);
}

int32_t RenderMode_Pop() {
    if (rendermode_stackCount == RENDERMODE_STACK_SIZE) {
        PC_Fatal("RenderMode: Mode stack underflow (pop of an empty stack of %d entries)", RENDERMODE_STACK_SIZE);
    }
    int32_t mode = rendermode_stack[rendermode_stackCount++];
    if (mode == -1) {
        rendermode_current = -1;
    } else {
        RenderMode_Select(mode);
    }
    return mode;
}

RenderMethodFn RenderMode_GetHandler(int32_t mode, int32_t id) {
    return RenderMode_Valid(mode, id) ? rendermode_modes[mode].handlers[id] : nullptr;
}

int RenderMode_CallMethod(int32_t mode, int32_t id, void* argument) {
    RenderMethodFn handler = RenderMode_GetHandler(mode, id);
    return handler != nullptr ? handler(argument) : 0;
}

void RenderMode_CallMethodIfSet(int32_t mode, int32_t id, void* record) {
    RenderMethodFn handler = RenderMode_GetHandler(mode, id);
    if (handler != nullptr) {
        handler(record);
    }
}

// Calls a method of the current mode; an id outside the table or without a
// handler in this mode does nothing rather than jump through NULL.
static void RenderMode_CallCurrent(int32_t id, void* record) {
    if (id >= 0 && id < RENDERMODE_MAX_METHODS && RenderMode_Dispatch.handlers[id] != nullptr) {
        RenderMode_Dispatch.handlers[id](record);
    }
}

/*
RenderMode_RunDrawList: consecutive records of one method form a batch,
ended by a call with NULL.
*/
void RenderMode_RunDrawList(RenderPrimitive* first) {
    if (first == nullptr) {
        return;
    }
    RenderPrimitive* prev = first;
    for (RenderPrimitive* r = first; r != nullptr; r = r->next) {
        if (r->method == -1) {
            continue;
        }
        if (r->method != prev->method && prev->method != -1) {
            RenderMode_CallCurrent(prev->method, nullptr);
        }
        RenderMode_CallCurrent(r->method, r);
        prev = r;
    }
    if (prev->method != -1) {
        RenderMode_CallCurrent(prev->method, nullptr);
    }
}

void RenderMode_ForgetPrimitive(const void* begin, size_t size) {
    const char* at = reinterpret_cast<const char*>(rendermode_lastImmediate);
    const char* from = static_cast<const char*>(begin);
    if (at != nullptr && from != nullptr && at >= from && at < from + size) {
        rendermode_lastImmediate = nullptr;
    }
}

void RenderMode_RunPrimitive(RenderPrimitive* record) {
    if (record != nullptr) {
        RenderMode_CallCurrent(record->method, record);
        rendermode_lastImmediate = record;
    } else if (rendermode_lastImmediate != nullptr) {
        RenderMode_CallCurrent(rendermode_lastImmediate->method, nullptr);
    }
}

void RenderScratch_Init(uint32_t size) {
    RenderScratch_Quit();
    renderscratch_block = static_cast<uint8_t*>(Mem_Alloc(16, size));
    renderscratch_fill = renderscratch_block;
    renderscratch_capacity = size;
    renderscratch_highest = 0;
}

void RenderScratch_Quit() {
    if (renderscratch_block != nullptr) {
        Mem_Free(renderscratch_block);
    }
    renderscratch_block = nullptr;
    renderscratch_fill = nullptr;
    renderscratch_capacity = 0;
}

void RenderScratch_Reset() { renderscratch_fill = renderscratch_block; }

/*
RenderScratch_Alloc: records hold pointers, so sizes are rounded up to
pointer alignment. The fill keeps advancing past the end, so that the block
stays full until the next reset.
*/
void* RenderScratch_Alloc(uint32_t size) {
    if (renderscratch_block == nullptr) {
        return nullptr;
    }
    uint64_t rounded = (static_cast<uint64_t>(size) + alignof(void*) - 1) & ~static_cast<uint64_t>(alignof(void*) - 1);
    uint64_t used = static_cast<uint64_t>(renderscratch_fill - renderscratch_block);
    if (used + rounded > renderscratch_capacity) {
        renderscratch_fill = renderscratch_block + renderscratch_capacity;
        renderscratch_highest = renderscratch_capacity;
        return nullptr;
    }
    void* record = renderscratch_fill;
    renderscratch_fill += rounded;
    if (used + rounded > renderscratch_highest) {
        renderscratch_highest = static_cast<uint32_t>(used + rounded);
    }
    return record;
}

uint32_t RenderScratch_GetHighest() { return renderscratch_highest; }
