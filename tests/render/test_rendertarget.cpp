// The graphics device's render targets and cube textures: drawing into a
// target of its own size and depth, copies into texture levels and cube
// faces with their rows kept top first, the surfaces' pixels read and
// loaded, the targets' references and the calls the device refuses.
#include <gtest/gtest.h>

#include <vector>

#include "gfx_test.h"

namespace {

// The tests draw into render targets of various sizes, copy or load pixels into textures and cube
// faces, and read them back to compare single pixels by row and column. Each test gets a fresh 32
// x 32 device from the fixture, whose helpers paint a two-coloured picture and fetch a surface's
// pixels. The two colours differ between top and bottom, so a picture stored upside down shows at
// once. Surfaces obtained from the device or a texture carry a reference that the test releases
// itself, while the device holds its own on the target that is set.
struct RtVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
};

class GfxRenderTarget : public ::testing::Test {
protected:
    // The test hooks go back to their defaults before the device is made, so settings left by an
    // earlier test cannot affect its creation.
    void SetUp() override {
        ASSERT_NE(tv::GfxTestWindow(), nullptr);
        *Plat_GfxGetTestHooks() = GfxTestHooks{};
        ASSERT_TRUE(tv::GfxTestDevice(32, &gfx, &device));
    }
    void TearDown() override {
        // The device stays null when the set-up stopped early, and TearDown still runs then. It is
        // released before the object it was created from.
        if (device != nullptr) {
            Plat_GfxDeviceRelease(device);
        }
        Plat_GfxRelease(gfx);
    }
    // Clears the current target to `background` and draws a pretransformed
    // quad of `colour` over its top half (width x height pixels).
    void DrawTopHalf(int width, int height, uint32_t background, uint32_t colour) {
        // Depth is cleared to 1.0, so the quad at depth 0.5 passes an ordinary less-or-equal depth
        // test.
        Plat_GfxDeviceClear(device, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
        float w = static_cast<float>(width);
        float h = static_cast<float>(height) / 2;
        // The corners run top left, top right, bottom left, bottom right, which a strip turns into
        // two triangles. For a height of 64 the quad ends at y 32, leaving rows 32 to 63 in the
        // background colour.
        const RtVertex quad[4] = {{0, 0, 0.5f, 1, colour}, {w, 0, 0.5f, 1, colour}, {0, h, 0.5f, 1, colour},
                                  {w, h, 0.5f, 1, colour}};
        Plat_GfxDeviceSetRenderState(device, D3DRS_CULLMODE, D3DCULL_NONE);
        Plat_GfxDeviceSetRenderState(device, D3DRS_LIGHTING, 0);
        // The format code must match RtVertex: four floats of position and rhw, then one 32-bit
        // colour. Pretransformed positions are target pixels, so no matrices need setting.
        Plat_GfxDeviceSetVertexShader(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        // Stage 0 passes the vertex colour through alone, so a bound texture cannot tint the
        // result.
        Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        ASSERT_EQ(Plat_GfxDeviceDrawPrimitiveUP(device, D3DPT_TRIANGLESTRIP, 2, quad, sizeof(RtVertex)), GFX_OK);
    }
    // Returns the surface's pixels row by row, so the pixel at column x of row y is at y * width +
    // x. Failures are reported with EXPECT because the ASSERT macros cannot be used in a function
    // that returns a value.
    std::vector<uint32_t> Read(PlatGfxSurface* surface) {
        GfxSurfaceDesc desc{};
        EXPECT_EQ(Plat_GfxSurfaceGetDesc(surface, &desc), GFX_OK);
        std::vector<uint32_t> pixels(static_cast<size_t>(desc.width) * desc.height);
        EXPECT_EQ(Plat_GfxSurfaceReadPixels(surface, pixels.data()), GFX_OK);
        return pixels;
    }
    PlatGfx* gfx = nullptr;
    PlatGfxDevice* device = nullptr;
};

// A 64 x 64 target on a 32 x 32 frame: the picture lands in the texture top
// half first, and the frame drawn before is still there afterwards.
TEST_F(GfxRenderTarget, TargetLargerThanTheFrameCopiesIntoATextureTopFirst) {
    Plat_GfxDeviceBeginScene(device);
    // The frame is painted red first; the check after the present looks for this colour.
    Plat_GfxDeviceClear(device, D3DCLEAR_TARGET, 0x00FF0000u, 1.0f, 0);
    PlatGfxSurface* frame = nullptr;
    PlatGfxSurface* frameDepth = nullptr;
    // The frame's own surfaces are kept from the start, because they are needed to switch back to
    // the frame later.
    ASSERT_EQ(Plat_GfxDeviceGetRenderTarget(device, &frame), GFX_OK);
    ASSERT_EQ(Plat_GfxDeviceGetDepthStencilSurface(device, &frameDepth), GFX_OK);
    PlatGfxSurface* target = nullptr;
    PlatGfxSurface* depth = nullptr;
    ASSERT_EQ(Plat_GfxDeviceCreateRenderTarget(device, 64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, &target),
              GFX_OK);
    ASSERT_EQ(Plat_GfxDeviceCreateDepthStencilSurface(device, 64, 64, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, &depth),
              GFX_OK);
    ASSERT_EQ(Plat_GfxDeviceSetRenderTarget(device, target, depth), GFX_OK);
    GfxViewport viewport{};
    // Setting a target also sets the viewport to its full size, here growing it from 32 to 64.
    Plat_GfxDeviceGetViewport(device, &viewport);
    EXPECT_EQ(viewport.width, 64u);  // the whole target
    EXPECT_EQ(viewport.height, 64u);
    // Green goes over the top 32 rows, blue stays below.
    DrawTopHalf(64, 64, 0x000000FFu, 0x0000FF00u);

    PlatGfxTexture* texture = nullptr;
    ASSERT_EQ(Plat_GfxDeviceCreateTexture(device, 64, 64, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), GFX_OK);
    PlatGfxSurface* level = nullptr;
    ASSERT_EQ(Plat_GfxTextureGetSurfaceLevel(texture, 0, &level), GFX_OK);
    // No rectangle list and a count of 0 copy the whole surface, which works here because both are
    // 64 x 64.
    ASSERT_EQ(Plat_GfxDeviceCopyRects(device, target, nullptr, 0, level, nullptr), GFX_OK);
    std::vector<uint32_t> texels(64 * 64);
    ASSERT_EQ(Plat_GfxTextureReadLevel(texture, 0, texels.data()), GFX_OK);
    // Row 4 lies in the green half and row 60 in the blue one. The mask drops the top byte, which
    // carries no colour in an X8R8G8B8 pixel.
    EXPECT_EQ(texels[4 * 64 + 10] & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(texels[60 * 64 + 10] & 0xFFFFFFu, 0x0000FFu);
    // The target itself reads back the same way.
    std::vector<uint32_t> picture = Read(target);
    EXPECT_EQ(picture[4 * 64 + 10] & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(picture[60 * 64 + 10] & 0xFFFFFFu, 0x0000FFu);

    // Going back to the frame shrinks the viewport to 32 again.
    ASSERT_EQ(Plat_GfxDeviceSetRenderTarget(device, frame, frameDepth), GFX_OK);
    Plat_GfxDeviceGetViewport(device, &viewport);
    EXPECT_EQ(viewport.width, 32u);
    std::vector<uint32_t> front = tv::GfxTestPresentAndRead(device, 32);
    ASSERT_EQ(front.size(), 32u * 32u);
    // Still red in the middle: neither the drawing into the larger target nor its clear touched
    // the frame.
    EXPECT_EQ(front[16 * 32 + 16] & 0xFFFFFFu, 0xFF0000u);
    // Each surface fetched or created above holds one reference of this test, including the two of
    // the frame.
    for (PlatGfxSurface* surface : {frame, frameDepth, target, depth, level}) {
        Plat_GfxSurfaceRelease(surface);
    }
    Plat_GfxTextureRelease(texture);
}

// Each face of a cube gets its own picture; the faces' pixels loaded and
// read back keep their rows and columns.
TEST_F(GfxRenderTarget, CubeFacesTakeCopiesAndLoadsOfTheirOwn) {
    PlatGfxTexture* cube = nullptr;
    ASSERT_EQ(Plat_GfxDeviceCreateCubeTexture(device, 16, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube), GFX_OK);
    EXPECT_EQ(Plat_GfxTextureIsCube(cube), 1);
    PlatGfxSurface* target = nullptr;
    ASSERT_EQ(Plat_GfxDeviceCreateRenderTarget(device, 16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, &target),
              GFX_OK);
    Plat_GfxDeviceBeginScene(device);
    ASSERT_EQ(Plat_GfxDeviceSetRenderTarget(device, target, nullptr), GFX_OK);
    for (uint32_t face = 0; face < GFX_CUBE_FACES; face++) {
        // Each face gets a grey of its own, from 0x101010 for face 0 to 0x606060 for face 5, over
        // a black lower half. One target serves them all, as each copy is taken before the next
        // drawing.
        DrawTopHalf(16, 16, 0, 0x00101010u * (face + 1));
        PlatGfxSurface* surface = nullptr;
        ASSERT_EQ(Plat_GfxCubeTextureGetCubeMapSurface(cube, face, 0, &surface), GFX_OK);
        ASSERT_EQ(Plat_GfxDeviceCopyRects(device, target, nullptr, 0, surface, nullptr), GFX_OK);
        Plat_GfxSurfaceRelease(surface);
    }
    // The faces are read only after all copies are done, so a copy that landed on another face
    // would show here.
    for (uint32_t face = 0; face < GFX_CUBE_FACES; face++) {
        SCOPED_TRACE(face);
        PlatGfxSurface* surface = nullptr;
        ASSERT_EQ(Plat_GfxCubeTextureGetCubeMapSurface(cube, face, 0, &surface), GFX_OK);
        std::vector<uint32_t> pixels = Read(surface);
        // Row 2 is in the painted top half (rows 0 to 7), row 14 in the black one.
        EXPECT_EQ(pixels[2 * 16 + 3] & 0xFFFFFFu, 0x00101010u * (face + 1));
        EXPECT_EQ(pixels[14 * 16 + 3] & 0xFFFFFFu, 0u);
        Plat_GfxSurfaceRelease(surface);
    }
    // A gradient loaded into face 3 reads back as given.
    std::vector<uint32_t> gradient(16 * 16);
    for (uint32_t i = 0; i < gradient.size(); i++) {
        // Red holds the column and green the row: pixel 35 is column 3 of row 2 and becomes
        // 0xFF030240. Swapped or flipped rows and columns would therefore change the values, and
        // the comparison below covers all 32 bits.
        gradient[i] = 0xFF000000u | (i % 16) << 16 | (i / 16) << 8 | 0x40;
    }
    PlatGfxSurface* surface = nullptr;
    ASSERT_EQ(Plat_GfxCubeTextureGetCubeMapSurface(cube, 3, 0, &surface), GFX_OK);
    // The third argument is the length of a source row in bytes: 16 pixels of 4 bytes.
    ASSERT_EQ(Plat_GfxSurfaceLoadPixels(surface, gradient.data(), 16 * 4, 16, 16), GFX_OK);
    EXPECT_EQ(Read(surface), gradient);
    Plat_GfxSurfaceRelease(surface);
    Plat_GfxDeviceSetRenderTarget(device, nullptr, nullptr);
    Plat_GfxSurfaceRelease(target);
    Plat_GfxTextureRelease(cube);
}

// The device holds the targets it draws into: released while set, they stay
// usable and GetRenderTarget gives them back.
TEST_F(GfxRenderTarget, TargetsReleasedWhileSetStayInUse) {
    PlatGfxSurface* frameSurface = nullptr;
    // Fetched before the target changes, as this surface is the only way back to the frame.
    ASSERT_EQ(Plat_GfxDeviceGetRenderTarget(device, &frameSurface), GFX_OK);
    PlatGfxSurface* target = nullptr;
    ASSERT_EQ(Plat_GfxDeviceCreateRenderTarget(device, 8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, &target),
              GFX_OK);
    ASSERT_EQ(Plat_GfxDeviceSetRenderTarget(device, target, nullptr), GFX_OK);
    // Release returns the references left: the test gives up its own, and the one the device took
    // remains.
    EXPECT_EQ(Plat_GfxSurfaceRelease(target), 1u);
    PlatGfxSurface* current = nullptr;
    ASSERT_EQ(Plat_GfxDeviceGetRenderTarget(device, &current), GFX_OK);
    EXPECT_EQ(current, target);
    PlatGfxSurface* noDepth = nullptr;
    // Setting a target with a null depth surface leaves no depth surface at all, rather than
    // keeping the frame's.
    EXPECT_EQ(Plat_GfxDeviceGetDepthStencilSurface(device, &noDepth), D3DERR_NOTFOUND);
    Plat_GfxDeviceBeginScene(device);
    // The quad covers rows 0 to 3 of 8, so row 1 has its colour and row 7 the white background.
    DrawTopHalf(8, 8, 0x00FFFFFFu, 0x00800000u);
    std::vector<uint32_t> pixels = Read(current);
    EXPECT_EQ(pixels[1 * 8 + 1] & 0xFFFFFFu, 0x800000u);
    EXPECT_EQ(pixels[7 * 8 + 1] & 0xFFFFFFu, 0xFFFFFFu);
    // This gives back only the reference that the getter added; the device still has its own.
    Plat_GfxSurfaceRelease(current);
    // NULL keeps the target; the frame's own surface gives the frame back.
    EXPECT_EQ(Plat_GfxDeviceSetRenderTarget(device, nullptr, nullptr), GFX_OK);
    PlatGfxSurface* frame = nullptr;
    Plat_GfxDeviceGetRenderTarget(device, &frame);
    ASSERT_NE(frame, nullptr);
    GfxSurfaceDesc desc{};
    Plat_GfxSurfaceGetDesc(frame, &desc);
    // The width tells the two apart: 8 is the small target, 32 would be the frame.
    EXPECT_EQ(desc.width, 8u);
    Plat_GfxSurfaceRelease(frame);
    EXPECT_EQ(Plat_GfxDeviceSetRenderTarget(device, frameSurface, nullptr), GFX_OK);
    // The frame is set again by now, so the test's reference is no longer needed.
    Plat_GfxSurfaceRelease(frameSurface);
    // The device let go of the target: the frame (32 x 32) is drawn again.
    Plat_GfxDeviceGetRenderTarget(device, &frame);
    Plat_GfxSurfaceGetDesc(frame, &desc);
    EXPECT_EQ(desc.width, 32u);
    Plat_GfxSurfaceRelease(frame);
}

TEST_F(GfxRenderTarget, RefusedCalls) {
    PlatGfxSurface* target = nullptr;
    PlatGfxSurface* smallDepth = nullptr;
    PlatGfxSurface* refused = nullptr;
    // The sizes are chosen to clash: a 16 x 16 colour target against an 8 x 8 depth surface and an
    // 8 x 8 texture level.
    ASSERT_EQ(Plat_GfxDeviceCreateRenderTarget(device, 16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, &target),
              GFX_OK);
    ASSERT_EQ(Plat_GfxDeviceCreateDepthStencilSurface(device, 8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &smallDepth),
              GFX_OK);
    PlatGfxTexture* flat = nullptr;
    PlatGfxTexture* cube = nullptr;
    ASSERT_EQ(Plat_GfxDeviceCreateTexture(device, 8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &flat), GFX_OK);
    ASSERT_EQ(Plat_GfxDeviceCreateCubeTexture(device, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube), GFX_OK);
    PlatGfxSurface* level = nullptr;
    ASSERT_EQ(Plat_GfxTextureGetSurfaceLevel(flat, 0, &level), GFX_OK);

    // Formats and sizes the device does not make.
    EXPECT_NE(Plat_GfxDeviceCreateRenderTarget(device, 16, 16, D3DFMT_R5G6B5, 0, 0, &refused), GFX_OK);
    EXPECT_NE(Plat_GfxDeviceCreateRenderTarget(device, 0, 16, D3DFMT_X8R8G8B8, 0, 0, &refused), GFX_OK);
    EXPECT_NE(Plat_GfxDeviceCreateRenderTarget(device, 1u << 20, 16, D3DFMT_X8R8G8B8, 0, 0, &refused), GFX_OK);
    EXPECT_NE(Plat_GfxDeviceCreateDepthStencilSurface(device, 16, 16, D3DFMT_X8R8G8B8, 0, &refused), GFX_OK);
    // The refused creations leave the output pointer null, so there is nothing to release.
    EXPECT_EQ(refused, nullptr);
    // Faces and levels that do not exist; a flat texture has no faces, a cube no flat level.
    EXPECT_NE(Plat_GfxCubeTextureGetCubeMapSurface(cube, 6, 0, &refused), GFX_OK);
    EXPECT_NE(Plat_GfxCubeTextureGetCubeMapSurface(cube, 0, 1, &refused), GFX_OK);
    EXPECT_NE(Plat_GfxCubeTextureGetCubeMapSurface(flat, 0, 0, &refused), GFX_OK);
    EXPECT_NE(Plat_GfxTextureGetSurfaceLevel(cube, 0, &refused), GFX_OK);
    GfxLockedRect locked{};
    EXPECT_NE(Plat_GfxTextureLockRect(cube, 0, &locked, 0), GFX_OK);
    // A depth surface smaller than the target; a depth surface as the colour target.
    EXPECT_NE(Plat_GfxDeviceSetRenderTarget(device, target, smallDepth), GFX_OK);
    EXPECT_NE(Plat_GfxDeviceSetRenderTarget(device, smallDepth, nullptr), GFX_OK);
    // A viewport outside the current target (the frame is 32 x 32).
    GfxViewport wide{0, 0, 33, 8, 0, 1};
    EXPECT_NE(Plat_GfxDeviceSetViewport(device, &wide), GFX_OK);
    // Copies that would leave either surface.
    const GfxRect outside{8, 8, 17, 12};
    const GfxRect inside{0, 0, 8, 8};
    const GfxPoint past{4, 4};
    EXPECT_NE(Plat_GfxDeviceCopyRects(device, target, &outside, 1, level, nullptr), GFX_OK);
    EXPECT_NE(Plat_GfxDeviceCopyRects(device, target, &inside, 1, level, &past), GFX_OK);
    EXPECT_NE(Plat_GfxDeviceCopyRects(device, target, nullptr, 0, level, nullptr), GFX_OK);  // 16 x 16 into 8 x 8
    // The same rectangle without the offset fits both surfaces and is accepted, so the refusal
    // above came from the placement.
    EXPECT_EQ(Plat_GfxDeviceCopyRects(device, target, &inside, 1, level, nullptr), GFX_OK);
    for (PlatGfxSurface* surface : {target, smallDepth, level}) {
        Plat_GfxSurfaceRelease(surface);
    }
    Plat_GfxTextureRelease(flat);
    Plat_GfxTextureRelease(cube);
}

// A cube texture on a stage is sampled with the stage's coordinates as the
// direction (the largest component picks the face), and a programmable
// shader's specular colour reaches the stages' specular argument; a flat
// texture set afterwards on the same stage is sampled flat again.
TEST_F(GfxRenderTarget, CubeTexturesAreSampledByDirectionAndSpecularReachesTheStages) {
    // The shader takes the texture coordinates from constant 0 and the specular colour from
    // constant 1, so each case changes only constants. Diffuse is white, which leaves the sampled
    // texel unchanged when multiplied, and the position is passed on as clip coordinates.
    static const char* SHADER =
        "void main() {\n"
        "    ff_diffuse = vec4(1.0);\n"
        "    ff_specular = c[1];\n"
        "    ff_tex0 = c[0];\n"
        "    ff_tex1 = vec4(0.0);\n"
        "    ff_tex2 = vec4(0.0);\n"
        "    ff_fog = 1.0;\n"
        "    ff_emit(vec4(v0.xy, 0.5, 1.0));\n"
        "}\n";
    // One element of three floats, matching the rows of the quad below.
    const GfxVertexElement element{0, 0, D3DVSDT_FLOAT3, 0};
    uint32_t handle = 0;
    ASSERT_EQ(Plat_GfxDeviceCreateVertexShader(device, &element, 1, SHADER, &handle), GFX_OK);
    // In face order +X, -X, +Y, -Y, +Z, -Z. The channel gives the axis and the strength the sign,
    // so a wrongly chosen face can be told from the colour read.
    const uint32_t faceColours[GFX_CUBE_FACES] = {0xFF400000u, 0xFF800000u, 0xFF004000u,
                                                  0xFF008000u, 0xFF000040u, 0xFF000080u};
    PlatGfxTexture* cube = nullptr;
    ASSERT_EQ(Plat_GfxDeviceCreateCubeTexture(device, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube), GFX_OK);
    for (uint32_t face = 0; face < GFX_CUBE_FACES; face++) {
        // A single colour fills the face, so the exact texel hit within it does not matter. The
        // row length passed below is 4 pixels of 4 bytes.
        std::vector<uint32_t> pixels(16, faceColours[face]);
        PlatGfxSurface* surface = nullptr;
        ASSERT_EQ(Plat_GfxCubeTextureGetCubeMapSurface(cube, face, 0, &surface), GFX_OK);
        ASSERT_EQ(Plat_GfxSurfaceLoadPixels(surface, pixels.data(), 16, 4, 4), GFX_OK);
        Plat_GfxSurfaceRelease(surface);
    }
    PlatGfxTexture* flat = nullptr;
    ASSERT_EQ(Plat_GfxDeviceCreateTexture(device, 4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &flat), GFX_OK);
    // The flat colour matches none of the faces, so a stage still sampling the cube would be
    // noticed.
    std::vector<uint32_t> flatPixels(16, 0xFF203040u);
    ASSERT_EQ(Plat_GfxTextureLoadLevel(flat, 0, flatPixels.data(), 16, 4, 4), GFX_OK);

    // These corners span clip space from -1 to 1, so the strip covers the whole frame.
    const float quad[4][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    Plat_GfxDeviceSetRenderState(device, D3DRS_CULLMODE, D3DCULL_NONE);
    // With depth testing and fog off, only the texture stages decide the colour.
    Plat_GfxDeviceSetRenderState(device, D3DRS_ZENABLE, 0);
    Plat_GfxDeviceSetRenderState(device, D3DRS_FOGENABLE, 0);
    Plat_GfxDeviceSetVertexShader(device, handle);
    // Stage 0 multiplies texel and diffuse, stage 1 adds the specular colour to that, and the
    // disabled stage 2 ends the chain.
    Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    Plat_GfxDeviceSetTextureStageState(device, 1, D3DTSS_COLOROP, D3DTOP_ADD);
    Plat_GfxDeviceSetTextureStageState(device, 1, D3DTSS_COLORARG1, D3DTA_SPECULAR);
    Plat_GfxDeviceSetTextureStageState(device, 1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    Plat_GfxDeviceSetTextureStageState(device, 2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    struct Case {
        float direction[3];
        float specular;
        bool useCube;
        uint32_t expected;
    };
    // In each cube case one component is clearly the largest in size, and its sign picks the face.
    // With specular 0.5 the -Z face gives 0x000080 plus about 0x808080: red and green become 0x80,
    // while blue would pass 0xFF and stops there, hence 0x8080FF.
    const Case cases[] = {
        {{1.0f, 0.2f, -0.3f}, 0.0f, true, 0x400000u},   // +X
        {{-1.0f, 0.2f, 0.3f}, 0.0f, true, 0x800000u},   // -X
        {{0.1f, 1.0f, 0.3f}, 0.0f, true, 0x004000u},    // +Y
        {{0.1f, -1.0f, 0.3f}, 0.0f, true, 0x008000u},   // -Y
        {{0.1f, 0.2f, 1.0f}, 0.0f, true, 0x000040u},    // +Z
        {{0.1f, 0.2f, -1.0f}, 0.5f, true, 0x8080FFu},  // -Z plus half white specular
        {{0.5f, 0.5f, 0.0f}, 0.0f, false, 0x203040u},   // a flat texture again
    };
    Plat_GfxDeviceBeginScene(device);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const float direction[4] = {c.direction[0], c.direction[1], c.direction[2], 1.0f};
        const float specular[4] = {c.specular, c.specular, c.specular, 0.0f};
        Plat_GfxDeviceSetVertexShaderConstant(device, 0, direction, 1);
        Plat_GfxDeviceSetVertexShaderConstant(device, 1, specular, 1);
        // Cube and flat texture share stage 0, so the last case makes the stage switch back from
        // sampling by direction.
        Plat_GfxDeviceSetTexture(device, 0, c.useCube ? cube : flat);
        // Clearing to black first keeps the colour of the previous case from being taken for this
        // one's.
        Plat_GfxDeviceClear(device, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // The stride is one row of the quad, 12 bytes, as the shader's single element expects.
        ASSERT_EQ(Plat_GfxDeviceDrawPrimitiveUP(device, D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), GFX_OK);
        PlatGfxSurface* frame = nullptr;
        ASSERT_EQ(Plat_GfxDeviceGetRenderTarget(device, &frame), GFX_OK);
        std::vector<uint32_t> pixels = Read(frame);
        Plat_GfxSurfaceRelease(frame);
        const uint32_t got = pixels[16 * 32 + 16] & 0xFFFFFFu;
        // The channels are compared one by one, each with a margin of 2 for rounding: half
        // specular falls between 127 and 128. Comparing the packed value would let a small error
        // in red count as a huge one.
        for (int shift = 0; shift < 24; shift += 8) {
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((c.expected >> shift) & 0xFF), 2)
                << std::hex << got;
        }
    }
    Plat_GfxDeviceEndScene(device);
    // The texture is taken off the stage and a fixed vertex format replaces the shader before they
    // are released and deleted, so the device is not left set to a deleted shader.
    Plat_GfxDeviceSetTexture(device, 0, nullptr);
    Plat_GfxDeviceSetVertexShader(device, D3DFVF_XYZ);
    Plat_GfxDeviceDeleteVertexShader(device, handle);
    Plat_GfxTextureRelease(flat);
    Plat_GfxTextureRelease(cube);
}

}  // namespace
