// The device's fixed-function pipeline: render, texture-stage, light and
// material states kept as the renderer sets them, the OpenGL state they map
// to, and one generated GLSL program per combination of the states that
// shape the shaders, made on first use and kept for the device's life.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gfx.h"
#include "platform/gfx/gl.h"

struct GfxFF;

// Made once the device's context is current; sets the device's start states.
GfxFF* GfxFF_Create();
// With the context still current (NULL context: only the memory goes).
void GfxFF_Destroy(GfxFF* ff, int contextAlive);

// The device record's pipeline (device.cpp keeps it).
GfxFF* Gfx_DeviceFF(PlatGfxDevice* device);

GfxResult GfxFF_SetRenderState(GfxFF* ff, uint32_t state, uint32_t value);
uint32_t GfxFF_GetRenderState(const GfxFF* ff, uint32_t state);
// Puts the depth, colour and stencil write masks back after a clear.
void GfxFF_RestoreMasks(GfxFF* ff);
// Puts back the OpenGL state that a pass outside the pipeline changed.
void GfxFF_RestoreState(GfxFF* ff);
// The 1x1 white texture that stands for "no texture" in a stage.
GLuint GfxFF_WhiteTexture(const GfxFF* ff);
// Unbinds (1) or rebinds (0) the stages' samplers around passes of the
// device's own that sample with their textures' parameters.
void GfxFF_SuspendSamplers(GfxFF* ff, int suspend);

// What one draw needs besides the states.
struct GfxFFDraw {
    uint32_t shader;             // FVF code or programmable handle
    uint32_t stride;             // bytes per vertex
    uintptr_t base;              // offset of the first vertex in the bound array buffer
    const GfxMatrix* transforms;  // view, projection, texture 0-7, world
    const GfxViewport* viewport;
    const GLuint* streamBuffers;    // GFX_STREAMS: the buffers of streams 1 and up (0: none)
    const uint32_t* streamStrides;
    uint32_t cubeStages;            // one bit per drawn stage holding a cube texture
};
// Points the vertex inputs into the bound array buffer and makes the
// program of the current states current with its uniforms; false when the
// vertex layout cannot be drawn.
bool GfxFF_Prepare(GfxFF* ff, const GfxFFDraw& draw);

// Compiles a programmable vertex shader's text alone (all sixteen inputs
// declared); 1 when it compiles, else 0 with the compiler's log.
int GfxFF_CheckVertexText(const char* text, char* log, size_t logSize);

// The device's warnings and fatal errors (Plat_GfxSetReportHandlers).
void Gfx_Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Gfx_Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
