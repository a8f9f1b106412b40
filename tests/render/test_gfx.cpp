// The graphics device over OpenGL: clear, present and the front-buffer read,
// buffers with their lock modes, draws, faults from the test hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx_test.h"

namespace {

class GfxDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(tv::GfxTestWindow(), nullptr);
        *Plat_GfxGetTestHooks() = GfxTestHooks{};
        gfx = Plat_GfxCreate(D3D_SDK_VERSION);
        ASSERT_NE(gfx, nullptr);
    }
    void TearDown() override {
        if (device != nullptr) {
            Plat_GfxDeviceRelease(device);
        }
        Plat_GfxRelease(gfx);
        *Plat_GfxGetTestHooks() = GfxTestHooks{};
    }
    void Open(int width, int height, int samples = 0) {
        GfxPresentParams params = tv::GfxTestParams(width, height);
        params.multiSampleType = samples;
        ASSERT_EQ(Plat_GfxCreateDevice(gfx, 0, D3DDEVTYPE_HAL, tv::GfxTestWindow(), D3DCREATE_MIXED_VERTEXPROCESSING,
                                       &params, &device),
                  GFX_OK)
            << Plat_GfxGetLastError();
    }
    // The front buffer as 32-bit pixels, top row first.
    std::vector<uint32_t> Front(int width, int height) {
        PlatGfxSurface* surface = nullptr;
        EXPECT_EQ(Plat_GfxDeviceCreateImageSurface(device, width, height, D3DFMT_A8R8G8B8, &surface), GFX_OK);
        EXPECT_EQ(Plat_GfxDeviceGetFrontBuffer(device, surface), GFX_OK);
        GfxLockedRect rect{};
        EXPECT_EQ(Plat_GfxSurfaceLockRect(surface, &rect, D3DLOCK_NO_DIRTY_UPDATE), GFX_OK);
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; y++) {
            std::memcpy(&pixels[static_cast<size_t>(y) * width], static_cast<uint8_t*>(rect.bits) + y * rect.pitch,
                        static_cast<size_t>(width) * 4);
        }
        Plat_GfxSurfaceUnlockRect(surface);
        Plat_GfxSurfaceRelease(surface);
        return pixels;
    }
    PlatGfx* gfx = nullptr;
    PlatGfxDevice* device = nullptr;
};

TEST_F(GfxDevice, ClearPresentAndReadBackEveryPixel) {
    for (int samples : {0, 4}) {
        SCOPED_TRACE(samples);
        Open(64, 48, samples);
        ASSERT_EQ(Plat_GfxDeviceBeginScene(device), GFX_OK);
        ASSERT_EQ(Plat_GfxDeviceClear(device, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0x00AA8484u, 1.0f, 0),
                  GFX_OK);
        ASSERT_EQ(Plat_GfxDeviceEndScene(device), GFX_OK);
        ASSERT_EQ(Plat_GfxDevicePresent(device), GFX_OK);
        for (uint32_t pixel : Front(64, 48)) {
            ASSERT_EQ(pixel & 0xFFFFFFu, 0xAA8484u);
        }
        Plat_GfxDeviceRelease(device);
        device = nullptr;
    }
}

// A pretransformed triangle strip over the top half: the read-back must
// show it at the top, so rows are not upside down.
TEST_F(GfxDevice, PretransformedDrawLandsTopDown) {
    Open(32, 32);
    struct Vertex {
        float x, y, z, rhw;
        uint32_t diffuse;
    };
    const Vertex quad[4] = {{0, 0, 0.5f, 1, 0xFF00FF00u}, {32, 0, 0.5f, 1, 0xFF00FF00u},
                            {0, 16, 0.5f, 1, 0xFF00FF00u}, {32, 16, 0.5f, 1, 0xFF00FF00u}};
    Plat_GfxDeviceBeginScene(device);
    Plat_GfxDeviceClear(device, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x000000FFu, 1.0f, 0);
    Plat_GfxDeviceSetRenderState(device, D3DRS_CULLMODE, 1);
    Plat_GfxDeviceSetVertexShader(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(Plat_GfxDeviceDrawPrimitiveUP(device, D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), GFX_OK);
    Plat_GfxDeviceEndScene(device);
    ASSERT_EQ(Plat_GfxDevicePresent(device), GFX_OK);
    std::vector<uint32_t> front = Front(32, 32);
    EXPECT_EQ(front[5 * 32 + 5] & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(front[27 * 32 + 5] & 0xFFFFFFu, 0x0000FFu);
}

// A frame at the window's own size, single-sampled and without a gamma
// ramp, is drawn into the window and presented without a copy; otherwise
// Present copies it once. Either way the front buffer and the frame's own
// buffer read back what was drawn, the right way up, and a frame kept
// offscreen (or drawn into the window again) after the first present shows
// the next frame.
TEST_F(GfxDevice, WindowSizedFramesArePresentedWithoutACopy) {
    struct Case {
        const char* name;
        int width, height, samples;
        int32_t offscreen;        // the hook that keeps frames offscreen
        uint32_t copiesPerFrame;  // full-frame copies at each Present
    };
    // The window is shared with earlier tests, which may have resized it.
    int ww = 0, wh = 0;
    Plat_GetDrawableSize(tv::GfxTestWindow(), &ww, &wh);
    ASSERT_GT(ww, 64);
    ASSERT_GT(wh, 48);
    const Case cases[] = {
        {"the window's size", ww, wh, 0, 0, 0},
        {"kept offscreen", ww, wh, 0, 1, 1},
        {"smaller than the window", 64, 48, 0, 0, 1},
        {"multisampled", ww, wh, 4, 0, 2},
    };
    struct Vertex {
        float x, y, z, rhw;
        uint32_t diffuse;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plat_GfxGetTestHooks()->offscreenFrame = c.offscreen;
        Open(c.width, c.height, c.samples);
        const float w = float(c.width), half = float(c.height / 2);
        for (uint32_t colour : {0xFF00FF00u, 0xFFFF0000u}) {
            const Vertex quad[4] = {{0, 0, 0.5f, 1, colour}, {w, 0, 0.5f, 1, colour}, {0, half, 0.5f, 1, colour},
                                    {w, half, 0.5f, 1, colour}};
            const uint32_t copies = Plat_GfxGetTestHooks()->presentCopies;
            ASSERT_EQ(Plat_GfxDeviceBeginScene(device), GFX_OK);
            Plat_GfxDeviceClear(device, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0x000000FFu, 1.0f, 0);
            Plat_GfxDeviceSetRenderState(device, D3DRS_CULLMODE, 1);
            Plat_GfxDeviceSetVertexShader(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            ASSERT_EQ(Plat_GfxDeviceDrawPrimitiveUP(device, D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), GFX_OK);
            Plat_GfxDeviceEndScene(device);
            if (c.samples == 0) {
                // The frame's own buffer, read before it is presented.
                PlatGfxSurface* frame = nullptr;
                ASSERT_EQ(Plat_GfxDeviceGetRenderTarget(device, &frame), GFX_OK);
                std::vector<uint32_t> drawn(size_t(c.width) * c.height);
                ASSERT_EQ(Plat_GfxSurfaceReadPixels(frame, drawn.data()), GFX_OK);
                Plat_GfxSurfaceRelease(frame);
                EXPECT_EQ(drawn[5 * c.width + 5] & 0xFFFFFFu, colour & 0xFFFFFFu);
                EXPECT_EQ(drawn[size_t(c.height - 5) * c.width + 5] & 0xFFFFFFu, 0x0000FFu);
            }
            ASSERT_EQ(Plat_GfxDevicePresent(device), GFX_OK);
            EXPECT_EQ(Plat_GfxGetTestHooks()->presentCopies - copies, c.copiesPerFrame);
            std::vector<uint32_t> front = Front(c.width, c.height);
            EXPECT_EQ(front[5 * c.width + 5] & 0xFFFFFFu, colour & 0xFFFFFFu);
            EXPECT_EQ(front[size_t(c.height - 5) * c.width + c.width - 5] & 0xFFFFFFu, 0x0000FFu);
        }
        Plat_GfxDeviceRelease(device);
        device = nullptr;
        Plat_GfxGetTestHooks()->offscreenFrame = 0;
    }
}

// A frame drawn into the window moves offscreen at the Present after the
// hook asks for it, and back at the Present after it is cleared: each next
// frame shows whole either way.
TEST_F(GfxDevice, TheFrameFollowsTheWindowFromOnePresentToTheNext) {
    int ww = 0, wh = 0;
    Plat_GetDrawableSize(tv::GfxTestWindow(), &ww, &wh);
    Open(ww, wh);
    const uint32_t colours[3] = {0x00112233u, 0x00445566u, 0x00778899u};
    const int32_t offscreen[3] = {0, 1, 0};
    const uint32_t copies[3] = {0, 1, 0};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        const uint32_t before = Plat_GfxGetTestHooks()->presentCopies;
        ASSERT_EQ(Plat_GfxDeviceBeginScene(device), GFX_OK);
        Plat_GfxDeviceClear(device, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colours[k], 1.0f, 0);
        Plat_GfxDeviceEndScene(device);
        ASSERT_EQ(Plat_GfxDevicePresent(device), GFX_OK);
        EXPECT_EQ(Plat_GfxGetTestHooks()->presentCopies - before, copies[k]);
        for (uint32_t pixel : Front(ww, wh)) {
            ASSERT_EQ(pixel & 0xFFFFFFu, colours[k]);
        }
        // Set now, the hook takes effect at this Present's end: the next frame is made its way.
        Plat_GfxGetTestHooks()->offscreenFrame = k + 1 < 3 ? offscreen[k + 1] : 0;
        ASSERT_EQ(Plat_GfxDeviceBeginScene(device), GFX_OK);
        Plat_GfxDeviceEndScene(device);
        ASSERT_EQ(Plat_GfxDevicePresent(device), GFX_OK);
    }
}

// The frame grab (the front buffer read back) shows the same picture
// whichever way the frame reached the window: drawn into it, kept offscreen
// and copied, multisampled and resolved, or fullscreen through a gamma
// ramp, which changes what the screen shows but not the picture grabbed.
// Multisampled edges blend their samples, so there the pixels along the
// shapes' edges are left out; a shaded colour may round one step apart.
TEST_F(GfxDevice, FrameGrabsShowTheSamePictureInEveryPresentPath) {
    struct Vertex {
        float x, y, z, rhw;
        uint32_t diffuse;
    };
    struct Case {
        const char* name;
        int samples;
        int32_t offscreen;
        bool fullscreen;
        bool invertingRamp;
    };
    const Case cases[] = {
        {"drawn into the window", 0, 0, false, false},
        {"kept offscreen", 0, 1, false, false},
        {"multisampled", 4, 0, false, false},
        {"fullscreen through an inverting gamma ramp", 0, 0, true, true},
        {"fullscreen, multisampled, through an inverting gamma ramp", 4, 0, true, true},
    };
    int ww = 0, wh = 0;
    Plat_GetDrawableSize(tv::GfxTestWindow(), &ww, &wh);
    ASSERT_GT(ww, 64);
    ASSERT_GT(wh, 48);
    const float w = float(ww), h = float(wh);
    // Two flat rectangles, one overlapping the other, and a band shaded from
    // red to blue across the frame: x0, y0, x1, y1, left colour, right colour.
    struct Shape {
        float x0, y0, x1, y1;
        uint32_t left, right;
    };
    const Shape shapes[] = {
        {w / 8, h / 8, w / 2, h / 2, 0xFFFF0000u, 0xFFFF0000u},
        {w * 3 / 8, h / 4, w * 7 / 8, h * 3 / 4, 0xFF00FF00u, 0xFF00FF00u},
        {0, h * 13 / 16, w, h * 15 / 16, 0xFFFF0000u, 0xFF0000FFu},
    };
    auto nearAnEdge = [&](int x, int y) {
        for (const Shape& s : shapes) {
            for (float edge : {s.x0, s.x1}) {
                if (std::abs(float(x) + 0.5f - edge) < 1.5f) return true;
            }
            for (float edge : {s.y0, s.y1}) {
                if (std::abs(float(y) + 0.5f - edge) < 1.5f) return true;
            }
        }
        return false;
    };
    // The rasteriser may round a shaded colour one step apart from one kind
    // of target to another.
    auto nearlyEqual = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
        }
        return true;
    };
    std::vector<uint32_t> reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plat_GfxGetTestHooks()->offscreenFrame = c.offscreen;
        GfxPresentParams params = tv::GfxTestParams(ww, wh);
        params.multiSampleType = c.samples;
        params.windowed = c.fullscreen ? 0 : 1;
        ASSERT_EQ(Plat_GfxCreateDevice(gfx, 0, D3DDEVTYPE_HAL, tv::GfxTestWindow(), D3DCREATE_MIXED_VERTEXPROCESSING,
                                       &params, &device),
                  GFX_OK)
            << Plat_GfxGetLastError();
        if (c.invertingRamp) {
            GfxGammaRamp ramp{};
            for (int i = 0; i < 256; i++) {
                ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t((255 - i) * 257);
            }
            ASSERT_EQ(Plat_GfxDeviceSetGammaRamp(device, 0, &ramp), GFX_OK);
        }
        // Two frames: the first Present may move the frame to where the window now allows.
        uint32_t copies = 0;
        for (int frame = 0; frame < 2; frame++) {
            copies = Plat_GfxGetTestHooks()->presentCopies;
            ASSERT_EQ(Plat_GfxDeviceBeginScene(device), GFX_OK);
            Plat_GfxDeviceClear(device, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0x00202040u, 1.0f, 0);
            Plat_GfxDeviceSetRenderState(device, D3DRS_CULLMODE, 1);
            Plat_GfxDeviceSetVertexShader(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            for (const Shape& s : shapes) {
                const Vertex quad[4] = {{s.x0, s.y0, 0.5f, 1, s.left}, {s.x1, s.y0, 0.5f, 1, s.right},
                                        {s.x0, s.y1, 0.5f, 1, s.left}, {s.x1, s.y1, 0.5f, 1, s.right}};
                ASSERT_EQ(Plat_GfxDeviceDrawPrimitiveUP(device, D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), GFX_OK);
            }
            Plat_GfxDeviceEndScene(device);
            ASSERT_EQ(Plat_GfxDevicePresent(device), GFX_OK);
        }
        // Only the frame drawn into the window reaches it without a copy.
        const bool direct = c.samples == 0 && c.offscreen == 0 && !c.fullscreen;
        EXPECT_EQ(Plat_GfxGetTestHooks()->presentCopies == copies, direct);
        std::vector<uint32_t> grabbed = Front(ww, wh);
        for (uint32_t& pixel : grabbed) {
            pixel &= 0xFFFFFFu;
        }
        Plat_GfxDeviceRelease(device);
        device = nullptr;
        Plat_GfxGetTestHooks()->offscreenFrame = 0;
        if (reference.empty()) {
            // The picture itself: the shapes where they were drawn, the clear colour around them.
            reference = grabbed;
            EXPECT_EQ(reference[size_t(wh / 4) * ww + ww / 4], 0xFF0000u);
            EXPECT_EQ(reference[size_t(wh / 2) * ww + ww * 3 / 4], 0x00FF00u);
            EXPECT_EQ(reference[size_t(wh / 3) * ww + ww * 7 / 16], 0x00FF00u);  // the later shape over the earlier
            EXPECT_EQ(reference[5 * size_t(ww) + 5], 0x202040u);
            const uint32_t leftEnd = reference[size_t(wh * 7 / 8) * ww + 1];
            const uint32_t rightEnd = reference[size_t(wh * 7 / 8) * ww + ww - 2];
            EXPECT_GT(leftEnd >> 16, 0xF0u) << std::hex << leftEnd;
            EXPECT_GT(rightEnd & 0xFFu, 0xF0u) << std::hex << rightEnd;
            continue;
        }
        int differing = 0;
        for (int y = 0; y < wh && differing < 10; y++) {
            for (int x = 0; x < ww && differing < 10; x++) {
                const size_t at = size_t(y) * ww + x;
                if (!nearlyEqual(grabbed[at], reference[at]) && (c.samples == 0 || !nearAnEdge(x, y))) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << grabbed[at] << " where "
                                  << reference[at] << " was drawn";
                    differing++;
                }
            }
        }
    }
    // The window is shared with the tests that follow: windowed again, at its size.
    Plat_SetWindowStyle(tv::GfxTestWindow(), 0, 0);
    int afterWidth = 0, afterHeight = 0;
    Plat_GetDrawableSize(tv::GfxTestWindow(), &afterWidth, &afterHeight);
    EXPECT_EQ(afterWidth, ww);
    EXPECT_EQ(afterHeight, wh);
}

TEST_F(GfxDevice, VertexBufferLocksWriteWhereAsked) {
    Open(16, 16);
    PlatGfxVertexBuffer* buffer = nullptr;
    ASSERT_EQ(Plat_GfxDeviceCreateVertexBuffer(device, 28 * 8, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0x144,
                                               D3DPOOL_DEFAULT, &buffer),
              GFX_OK);
    void* data = nullptr;
    ASSERT_EQ(Plat_GfxVertexBufferLock(buffer, 0, 28 * 4, &data, D3DLOCK_DISCARD), GFX_OK);
    ASSERT_NE(data, nullptr);
    // A second lock before the unlock is refused.
    void* again = nullptr;
    EXPECT_NE(Plat_GfxVertexBufferLock(buffer, 0, 28, &again, 0), GFX_OK);
    EXPECT_EQ(Plat_GfxVertexBufferUnlock(buffer), GFX_OK);
    ASSERT_EQ(Plat_GfxVertexBufferLock(buffer, 28 * 4, 28 * 4, &data, D3DLOCK_NOOVERWRITE), GFX_OK);
    EXPECT_EQ(Plat_GfxVertexBufferUnlock(buffer), GFX_OK);
    // Past the end of the buffer.
    EXPECT_NE(Plat_GfxVertexBufferLock(buffer, 28 * 6, 28 * 4, &data, D3DLOCK_NOOVERWRITE), GFX_OK);
    Plat_GfxVertexBufferRelease(buffer);
}

TEST_F(GfxDevice, TexturesHaveTheirLevels) {
    Open(16, 16);
    PlatGfxTexture* texture = nullptr;
    ASSERT_EQ(Plat_GfxDeviceCreateTexture(device, 64, 16, 0, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, &texture), GFX_OK);
    EXPECT_EQ(Plat_GfxTextureGetLevelCount(texture), 7u);
    GfxLockedRect rect{};
    ASSERT_EQ(Plat_GfxTextureLockRect(texture, 2, &rect, 0), GFX_OK);
    EXPECT_EQ(rect.pitch, 16 * 2);
    EXPECT_EQ(Plat_GfxTextureUnlockRect(texture, 2), GFX_OK);
    Plat_GfxTextureRelease(texture);
    // An unknown format is refused, not drawn as garbage.
    EXPECT_EQ(Plat_GfxDeviceCreateTexture(device, 8, 8, 1, 0, D3DFMT_A8R3G3B2, D3DPOOL_MANAGED, &texture),
              D3DERR_NOTAVAILABLE);
}

TEST_F(GfxDevice, LostPresentsStayLostUntilAResetSucceeds) {
    Open(32, 32);
    Plat_GfxGetTestHooks()->losePresents = 1;
    Plat_GfxGetTestHooks()->failResets = 1;
    EXPECT_EQ(Plat_GfxDevicePresent(device), D3DERR_DEVICELOST);
    EXPECT_EQ(Plat_GfxDevicePresent(device), D3DERR_DEVICELOST);
    GfxPresentParams params = tv::GfxTestParams(48, 40);
    EXPECT_NE(Plat_GfxDeviceReset(device, &params), GFX_OK);
    EXPECT_EQ(Plat_GfxDevicePresent(device), D3DERR_DEVICELOST);
    EXPECT_EQ(Plat_GfxDeviceReset(device, &params), GFX_OK);
    EXPECT_EQ(Plat_GfxDevicePresent(device), GFX_OK);
    GfxDisplayMode mode{};
    Plat_GfxDeviceGetDisplayMode(device, &mode);
    EXPECT_EQ(mode.width, 48u);
    EXPECT_EQ(mode.height, 40u);
}

TEST_F(GfxDevice, CreationFaultsAndSecondDevice) {
    GfxPresentParams params = tv::GfxTestParams(32, 32);
    Plat_GfxGetTestHooks()->failContext = 1;
    EXPECT_NE(Plat_GfxCreateDevice(gfx, 0, D3DDEVTYPE_HAL, tv::GfxTestWindow(), 0, &params, &device), GFX_OK);
    EXPECT_NE(std::string(Plat_GfxGetLastError()).find("3.3 core"), std::string::npos);
    EXPECT_EQ(device, nullptr);
    Plat_GfxGetTestHooks()->failContext = 0;
    Open(32, 32);
    PlatGfxDevice* second = nullptr;
    EXPECT_EQ(Plat_GfxCreateDevice(gfx, 0, D3DDEVTYPE_HAL, tv::GfxTestWindow(), 0, &params, &second),
              D3DERR_INVALIDCALL);
}

TEST(GfxAdapter, OneAdapterWhoseDriverNameIsItsIdentifier) {
    PlatGfx* gfx = Plat_GfxCreate(D3D_SDK_VERSION);
    ASSERT_EQ(Plat_GfxGetAdapterCount(gfx), 1u);
    GfxAdapterIdentifier id{};
    ASSERT_EQ(Plat_GfxGetAdapterIdentifier(gfx, 0, D3DENUM_NO_WHQL_LEVEL, &id), GFX_OK);
    char text[64];
    std::snprintf(text, sizeof(text), "{%08X-", id.deviceIdentifier.data1);
    EXPECT_EQ(std::string(id.driver).rfind(text, 0), 0u);
    EXPECT_GT(Plat_GfxGetAdapterModeCount(gfx, 0), 0u);
    EXPECT_EQ(Plat_GfxCheckDeviceFormat(gfx, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                        D3DFMT_D24S8),
              GFX_OK);
    EXPECT_NE(Plat_GfxCheckDeviceMultiSampleType(gfx, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, 64), GFX_OK);
    EXPECT_EQ(Plat_GfxCreate(120), nullptr);
    Plat_GfxRelease(gfx);
}

}  // namespace
