// Test support for the graphics tests: the offscreen window driver, one
// window for the whole program, and a device at a given size.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gfx.h"
#include "platform/window.h"
#include "engine_start.h"

namespace tv {

// The window that the graphics tests draw into: the harness's one window
// of the process, on the offscreen driver unless SDL_VIDEODRIVER names another.
inline PlatWindow* GfxTestWindow() { return Engine_Window(); }

inline GfxPresentParams GfxTestParams(int width, int height) {
    GfxPresentParams params{};
    params.backBufferWidth = static_cast<uint32_t>(width);
    params.backBufferHeight = static_cast<uint32_t>(height);
    params.backBufferFormat = D3DFMT_X8R8G8B8;
    params.backBufferCount = 1;
    params.swapEffect = D3DSWAPEFFECT_DISCARD;
    params.deviceWindow = GfxTestWindow();
    params.windowed = 1;
    params.enableAutoDepthStencil = 1;
    params.autoDepthStencilFormat = D3DFMT_D24S8;
    params.presentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return params;
}

// The graphics object and a device of size x size on the test window.
inline ::testing::AssertionResult GfxTestDevice(int size, PlatGfx** gfx, PlatGfxDevice** device) {
    *gfx = Plat_GfxCreate(D3D_SDK_VERSION);
    if (*gfx == nullptr) {
        return ::testing::AssertionFailure() << "no graphics object";
    }
    GfxPresentParams params = GfxTestParams(size, size);
    if (Plat_GfxCreateDevice(*gfx, 0, D3DDEVTYPE_HAL, GfxTestWindow(), D3DCREATE_MIXED_VERTEXPROCESSING, &params,
                             device) != GFX_OK) {
        return ::testing::AssertionFailure() << Plat_GfxGetLastError();
    }
    return ::testing::AssertionSuccess();
}

// Ends the scene, presents it and reads the size x size front buffer back
// (0xAARRGGBB, top row first); empty when a step fails.
inline std::vector<uint32_t> GfxTestPresentAndRead(PlatGfxDevice* device, int size) {
    std::vector<uint32_t> pixels;
    PlatGfxSurface* surface = nullptr;
    if (Plat_GfxDeviceEndScene(device) != GFX_OK || Plat_GfxDevicePresent(device) != GFX_OK ||
        Plat_GfxDeviceCreateImageSurface(device, static_cast<uint32_t>(size), static_cast<uint32_t>(size),
                                         D3DFMT_A8R8G8B8, &surface) != GFX_OK) {
        return pixels;
    }
    GfxLockedRect rect{};
    if (Plat_GfxDeviceGetFrontBuffer(device, surface) == GFX_OK && Plat_GfxSurfaceLockRect(surface, &rect, 0) == GFX_OK) {
        pixels.assign(static_cast<uint32_t*>(rect.bits), static_cast<uint32_t*>(rect.bits) + size * size);
        Plat_GfxSurfaceUnlockRect(surface);
    }
    Plat_GfxSurfaceRelease(surface);
    return pixels;
}

}  // namespace tv
