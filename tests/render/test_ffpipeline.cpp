// The device's fixed-function pipeline: each case draws one primitive into a
// 64x64 frame and probes pixels of the front buffer (texture stages, alpha
// test, blending, lights, fog, texture-coordinate generation, stencil,
// culling), and the state handling around it (unknown values, the program
// cache, programmable shaders).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx_test.h"

namespace {

// Each case sets device state through small fixture helpers, then goes through Begin, one or more
// draws and End, in that order. End presents the frame and copies the front buffer into `front`,
// which Pixel and Near read, so a probe is meaningful only after End. Device state stays set from
// one draw to the next, so loops change only what differs between their cases and lean on what was
// set before them. SetUp obtains the device and TearDown releases it, so tests share no device
// state; the warning list and the test hooks are globals and are reset by hand.
constexpr int SIZE = 64;

// The fields must stay in the order the vertex format fixes: position (0x002), diffuse (0x040),
// then one texture set (0x100). That makes 24 bytes, which Draw passes as the stride through
// sizeof.
struct XyzDiffuseTex {  // 0x142
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
// The normal (0x010) sits between the position and the texture set, 32 bytes in all. Used where
// lighting or generated texture coordinates need a normal.
struct XyzNormalTex {  // 0x112
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
// The 2 in the third hex digit is the number of texture sets, so two (u, v) pairs follow the
// position directly: 28 bytes.
struct XyzTex2 {  // 0x202
    float x, y, z;
    float u0, v0, u1, v1;
};
// Positions with rhw (0x004) are already in screen pixels, so the world, view and projection
// transforms do not touch them. 20 bytes a vertex.
struct RhwDiffuse {  // 0x044
    float x, y, z, rhw;
    uint32_t diffuse;
};

// Leaves w at 1, so the scale acts on x, y and z alone and is not undone by the perspective
// divide.
GfxMatrix Scale(float s) { return GfxMatrix{{{s, 0, 0, 0}, {0, s, 0, 0}, {0, 0, s, 0}, {0, 0, 0, 1}}}; }

// Perspective with the renderer's conventions: x and y by the tangents 1,
// clip depth 0..w between near 1 and far 100.
GfxMatrix Perspective() {
    // Vectors are rows multiplied from the left, so z comes out as q * z - q * n and w as z. At z
    // = 1 that gives 0 / 1 = 0; at z = 100, with q = 100 / 99, it gives 100 / 100 = 1.
    const float n = 1.0f, f = 100.0f, q = f / (f - n);
    return GfxMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, q, 1}, {0, 0, -q * n, 0}}};
}

// The texture transform of the normal ramp: u = camera-space normal z + 1.
GfxMatrix NormalRampMatrix() {
    // The input is the row (nx, ny, nz, 1): m[2][0] picks nz and m[3][0] adds 1. For nz = -0.5, u
    // is 0.5. The other columns are zero, so v stays 0, which is enough for a texture one texel
    // high.
    GfxMatrix m{};
    m.m[2][0] = 1.0f;
    m.m[3][0] = 1.0f;
    return m;
}

// Render and stage states take a uint32_t even where the value is a float, such as fog distances
// and the mipmap bias. The bits have to be copied; a cast would turn 1.5 into the integer 1.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// Global because the report handler is a plain function that gets only the text and has no way to
// reach the fixture. SetUp empties it, so counts start at zero in each test.
std::vector<std::string> g_warnings;
void CountWarning(const char* text) { g_warnings.push_back(text); }
// A type of its own, so that a catch for it takes the device's fatal reports and no other
// exception.
struct GfxFatalText {
    std::string text;
};
// Leaves by throwing: the failing device call is abandoned and the test can catch the text instead
// of the process ending.
[[noreturn]] void ThrowFatal(const char* text) { throw GfxFatalText{text}; }

class FFPipeline : public ::testing::Test {
protected:
    // The hooks are zeroed and the handlers installed before the device is made, so that reports
    // from its creation are recorded and the compile count starts at 0.
    void SetUp() override {
        ASSERT_NE(tv::GfxTestWindow(), nullptr);
        *Plat_GfxGetTestHooks() = GfxTestHooks{};
        g_warnings.clear();
        Plat_GfxSetReportHandlers(CountWarning, ThrowFatal);
        ASSERT_TRUE(tv::GfxTestDevice(SIZE, &gfx, &device));
        // The common start of every case: no depth test, no culling, no
        // lights, identity transforms.
        Rs(D3DRS_ZENABLE, 0);
        Rs(D3DRS_CULLMODE, D3DCULL_NONE);
        Rs(D3DRS_LIGHTING, 0);
    }
    // Releases go from the dependent to the owner: textures, then the device, then the object it
    // came from. The handlers come off after that, so reports made during release still reach this
    // file.
    void TearDown() override {
        for (PlatGfxTexture* texture : textures) {
            Plat_GfxTextureRelease(texture);
        }
        Plat_GfxDeviceRelease(device);
        Plat_GfxRelease(gfx);
        Plat_GfxSetReportHandlers(nullptr, nullptr);
        *Plat_GfxGetTestHooks() = GfxTestHooks{};
    }
    // An ASSERT inside a helper returns from the helper only. After a failure the test is marked
    // as failed, but the calling case runs on.
    void Rs(uint32_t state, uint32_t value) { ASSERT_EQ(Plat_GfxDeviceSetRenderState(device, state, value), GFX_OK); }
    void Tss(uint32_t stage, uint32_t state, uint32_t value) {
        ASSERT_EQ(Plat_GfxDeviceSetTextureStageState(device, stage, state, value), GFX_OK);
    }
    void Transform(uint32_t state, const GfxMatrix& m) { ASSERT_EQ(Plat_GfxDeviceSetTransform(device, state, &m), GFX_OK); }
    // A texture of one colour, or of a row of texels from a function.
    PlatGfxTexture* Texture(uint32_t width, uint32_t (*texel)(uint32_t), uint32_t colour = 0) {
        PlatGfxTexture* texture = nullptr;
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function that returns a pointer.
        EXPECT_EQ(Plat_GfxDeviceCreateTexture(device, width, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
                  GFX_OK);
        GfxLockedRect rect{};
        EXPECT_EQ(Plat_GfxTextureLockRect(texture, 0, &rect, 0), GFX_OK);
        // The texture is one row high, so texels are written one after another and the pitch of
        // the locked rectangle is not needed. `colour` counts only when `texel` is null.
        for (uint32_t x = 0; x < width; x++) {
            static_cast<uint32_t*>(rect.bits)[x] = texel != nullptr ? texel(x) : colour;
        }
        EXPECT_EQ(Plat_GfxTextureUnlockRect(texture, 0), GFX_OK);
        // The fixture owns the texture from here on and TearDown releases it; callers must not. A
        // loop that calls this for each case keeps all its textures until the test ends.
        textures.push_back(texture);
        return texture;
    }
    // Depth is cleared to the far value 1 and the stencil to 0. The stencil case counts up and
    // down from that 0, and its occluder must pass the depth test against that 1.
    void Begin(uint32_t clear) {
        ASSERT_EQ(Plat_GfxDeviceBeginScene(device), GFX_OK);
        ASSERT_EQ(Plat_GfxDeviceClear(device, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, clear, 1.0f, 0),
                  GFX_OK);
    }
    template <typename V>
    void Draw(uint32_t fvf, int32_t type, uint32_t count, const V* vertices) {
        // The same call takes a vertex format code or the handle of a programmable shader, which
        // is why the shader test can pass its handle as `fvf`. `count` is in primitives: a strip
        // of 2 reads 4 vertices.
        ASSERT_EQ(Plat_GfxDeviceSetVertexShader(device, fvf), GFX_OK);
        ASSERT_EQ(Plat_GfxDeviceDrawPrimitiveUP(device, type, count, vertices, sizeof(V)), GFX_OK);
    }
    // The whole frame as a strip of two triangles in clip space.
    void DrawQuad(uint32_t diffuse, float z = 0.5f) {
        // With identity transforms, x and y from -1 to 1 cover the frame. The corners go top-left,
        // top-right, bottom-left, bottom-right, the order a strip needs for its two triangles to
        // fill the rectangle.
        const XyzDiffuseTex quad[4] = {{-1, 1, z, diffuse, 0.25f, 0.5f},
                                       {1, 1, z, diffuse, 0.75f, 0.5f},
                                       {-1, -1, z, diffuse, 0.25f, 0.5f},
                                       {1, -1, z, diffuse, 0.75f, 0.5f}};
        Draw(0x142, D3DPT_TRIANGLESTRIP, 2, quad);
    }
    // The size is checked here because Pixel indexes `front` without a bounds check of its own.
    void End() {
        front = tv::GfxTestPresentAndRead(device, SIZE);
        ASSERT_EQ(front.size(), static_cast<size_t>(SIZE * SIZE));
    }
    // Rows run from the top, SIZE pixels each. The top byte is masked off so that expected values
    // can be written as plain RGB.
    uint32_t Pixel(int x, int y) const { return front[static_cast<size_t>(y) * SIZE + x] & 0xFFFFFFu; }
    // Every channel of the pixel within `tolerance` of the expected RGB.
    ::testing::AssertionResult Near(int x, int y, uint32_t rgb, int tolerance = 2) const {
        // Channels are compared one by one as signed ints. Comparing the whole words would let a
        // difference of 1 in red count as 65536, and unsigned subtraction would wrap when the
        // pixel is the darker one.
        uint32_t got = Pixel(x, y);
        for (int shift : {0, 8, 16}) {
            int a = static_cast<int>((got >> shift) & 0xFF);
            int b = static_cast<int>((rgb >> shift) & 0xFF);
            if (a - b > tolerance || b - a > tolerance) {
                char text[96];
                std::snprintf(text, sizeof(text), "pixel (%d, %d) is %06X, expected %06X", x, y, got, rgb);
                return ::testing::AssertionFailure() << text;
            }
        }
        return ::testing::AssertionSuccess();
    }

    PlatGfx* gfx = nullptr;
    PlatGfxDevice* device = nullptr;
    std::vector<PlatGfxTexture*> textures;
    // Replaced by each End; a case with several frames has to probe one before it draws the next.
    std::vector<uint32_t> front;
};

// --- Texture stages -------------------------------------------------------------------------

struct StageCase {
    const char* name;
    uint32_t texture;  // colour of the one-colour texture of stage 0
    uint32_t diffuse;
    uint32_t colourOp;
    uint32_t arg1, arg2;
    uint32_t textureFactor;
    uint32_t expected;
};

TEST_F(FFPipeline, StageOperationsCombineTextureDiffuseAndFactor) {
    // Worked values, with channels as parts of 255: modulate gives 0x80 * 0x80 / 255 = 0x40 in
    // red. The factor alpha 0x80 mixes red at 128 with blue at 127, hence 0x80007F. The complement
    // of 0x80FF40 is 255 minus each channel, 0x7F00BF.
    const StageCase cases[] = {
        {"modulate", 0xFF80FF40u, 0xFF808080u, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFFFFFFu, 0x408020u},
        {"selectarg1", 0xFF80FF40u, 0xFF102030u, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFFFFFFu,
         0x80FF40u},
        {"selectarg2", 0xFF80FF40u, 0xFF102030u, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0xFFFFFFFFu,
         0x102030u},
        {"blendfactoralpha", 0xFFFF0000u, 0xFF0000FFu, D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         0x80FFFFFFu, 0x80007Fu},
        // The current alpha of stage 0 is the diffuse alpha, 0x40.
        {"blendcurrentalpha", 0xFFFF0000u, 0x400000FFu, D3DTOP_BLENDCURRENTALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         0xFFFFFFFFu, 0x4000BFu},
        {"complement", 0xFF80FF40u, 0xFF000000u, D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE,
         0xFFFFFFFFu, 0x7F00BFu},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All four texels are equal, so neither the filter nor the quad's coordinates can affect
        // the result; only the stage operation can.
        Plat_GfxDeviceSetTexture(device, 0, Texture(4, nullptr, c.texture));
        Tss(0, D3DTSS_COLOROP, c.colourOp);
        Tss(0, D3DTSS_COLORARG1, c.arg1);
        Tss(0, D3DTSS_COLORARG2, c.arg2);
        Rs(D3DRS_TEXTUREFACTOR, c.textureFactor);
        Begin(0);
        DrawQuad(c.diffuse);
        End();
        EXPECT_TRUE(Near(32, 32, c.expected));
    }
}

TEST_F(FFPipeline, LightmapStageModulatesTwice) {
    // 0x80 is the neutral lightmap value: the doubled product 0x60 * 0x80 * 2 / 255 is about 0x60
    // again, so the base colour is expected back. A plain modulate would give about 0x30.
    Plat_GfxDeviceSetTexture(device, 0, Texture(4, nullptr, 0xFF60A040u));
    Plat_GfxDeviceSetTexture(device, 1, Texture(4, nullptr, 0xFF808080u));
    Tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Tss(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    Tss(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Tss(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // Sends the second texture set of the vertex to stage 1.
    Tss(1, D3DTSS_TEXCOORDINDEX, 1);
    const XyzTex2 quad[4] = {{-1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
                             {1, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
                             {-1, -1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
                             {1, -1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}};
    Begin(0);
    Draw(0x202, D3DPT_TRIANGLESTRIP, 2, quad);
    End();
    EXPECT_TRUE(Near(32, 32, 0x60A040u));
    // With stage 1 off the lightmap does not count.
    Tss(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // Black would pull the result to black if stage 1 still took part, so an unchanged colour
    // proves that it is off.
    Plat_GfxDeviceSetTexture(device, 1, Texture(4, nullptr, 0xFF000000u));
    Begin(0);
    Draw(0x202, D3DPT_TRIANGLESTRIP, 2, quad);
    End();
    EXPECT_TRUE(Near(32, 32, 0x60A040u));
}

// Every vertex layout the renderer uses: position, normal, diffuse and
// texture sets at their offsets. Unlit, without a texture: the diffuse
// colour, or white when the layout has none.
TEST_F(FFPipeline, EveryVertexLayoutDrawsItsColour) {
    const uint32_t layouts[] = {0x002, 0x112, 0x142, 0x144, 0x152, 0x202};
    for (uint32_t fvf : layouts) {
        SCOPED_TRACE(testing::Message() << std::hex << fvf);
        // The mask keeps only the position bits of the format. Layout 0x144 leaves 0x004 here and
        // so needs screen coordinates with rhw; the others take clip-space corners.
        const bool rhw = (fvf & 0x00E) == D3DFVF_XYZRHW;
        const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        std::vector<uint32_t> words;
        for (const auto& corner : corners) {
            auto put = [&words](float f) { words.push_back(Bits(f)); };
            if (rhw) {
                // Maps -1 to -8 and 1 to 72, so the quad overshoots the 64-pixel frame by 8 pixels
                // on every side. The next line flips y, because screen rows run downwards.
                put((corner[0] + 1) * 40 - 8);
                put((1 - corner[1]) * 40 - 8);
                put(0.5f);
                put(1.0f);
            } else {
                put(corner[0]);
                put(corner[1]);
                put(0.5f);
            }
            // The optional parts must be added in this order (normal, diffuse, texture sets),
            // since the device works out their offsets from the format bits alone.
            if (fvf & D3DFVF_NORMAL) {
                put(0), put(0), put(-1);
            }
            if (fvf & D3DFVF_DIFFUSE) {
                words.push_back(0xFF20C060u);
            }
            // Bits 8 to 11 hold the number of texture sets: 0x202 gives 2 and 0x002 gives none.
            for (uint32_t set = 0; set < ((fvf >> 8) & 0xF); set++) {
                put(0.5f), put(0.5f);
            }
        }
        ASSERT_EQ(Plat_GfxDeviceSetVertexShader(device, fvf), GFX_OK);
        Begin(0);
        // The stride is a quarter of the words written. Layout 0x152 has 3 + 3 + 1 + 2 = 9 words a
        // vertex, so 36 bytes. Draw cannot be used here, as it takes the stride from a struct
        // type.
        ASSERT_EQ(Plat_GfxDeviceDrawPrimitiveUP(device, D3DPT_TRIANGLESTRIP, 2, words.data(),
                                                static_cast<uint32_t>(words.size() / 4 * sizeof(uint32_t))),
                  GFX_OK);
        End();
        EXPECT_TRUE(Near(32, 32, (fvf & D3DFVF_DIFFUSE) ? 0x20C060u : 0xFFFFFFu));
    }
}

// The mipmap bias picks a smaller level of a texture drawn one texel a pixel.
TEST_F(FFPipeline, MipmapBiasSelectsTheLevel) {
    // Made by hand because Texture creates a single level and this case needs two; it still goes
    // into `textures` for release.
    PlatGfxTexture* texture = nullptr;
    ASSERT_EQ(Plat_GfxDeviceCreateTexture(device, 64, 64, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), GFX_OK);
    textures.push_back(texture);
    for (uint32_t level = 0; level < 2; level++) {
        GfxLockedRect rect{};
        ASSERT_EQ(Plat_GfxTextureLockRect(texture, level, &rect, 0), GFX_OK);
        // 64 for level 0 and 32 for level 1. The levels get different colours, so the pixel tells
        // which one was sampled.
        uint32_t side = 64 >> level;
        for (uint32_t i = 0; i < side * side; i++) {
            static_cast<uint32_t*>(rect.bits)[i] = level == 0 ? 0xFFFF0000u : 0xFF0000FFu;
        }
        ASSERT_EQ(Plat_GfxTextureUnlockRect(texture, level), GFX_OK);
    }
    Plat_GfxDeviceSetTexture(device, 0, texture);
    Tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Mipmapping is off without a mip filter. Point takes a single level, where a linear filter
    // could mix red and blue.
    Tss(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    // Coordinates 0 to 1 over 64 pixels and 64 texels give a level of detail of 0 before the bias.
    const XyzDiffuseTex quad[4] = {{-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0},
                                   {1, 1, 0.5f, 0xFFFFFFFFu, 1, 0},
                                   {-1, -1, 0.5f, 0xFFFFFFFFu, 0, 1},
                                   {1, -1, 0.5f, 0xFFFFFFFFu, 1, 1}};
    struct Case {
        float bias;
        uint32_t expected;
    };
    // A bias of 1.5 goes past the last level and is held at level 1, blue. A bias of -1 would go
    // below level 0 and is held there, red.
    for (const Case& c : {Case{0.0f, 0xFF0000u}, Case{1.5f, 0x0000FFu}, Case{-1.0f, 0xFF0000u}}) {
        SCOPED_TRACE(c.bias);
        Tss(0, D3DTSS_MIPMAPLODBIAS, Bits(c.bias));
        Begin(0);
        Draw(0x142, D3DPT_TRIANGLESTRIP, 2, quad);
        End();
        EXPECT_TRUE(Near(32, 32, c.expected));
    }
}

// --- Alpha test and blending ------------------------------------------------------------------

TEST_F(FFPipeline, AlphaTestGreaterAgainstTheReference) {
    struct Case {
        uint32_t alpha, reference;
        bool drawn;
    };
    // The comparison is strict: 0x40 against 0x40 is rejected and 0x41 passes. The second
    // reference is decimal, so 0x30 (48) > 10 is drawn.
    const Case cases[] = {{0x30, 0x40, false}, {0x30, 10, true}, {0x40, 0x40, false}, {0x41, 0x40, true}};
    // Colour comes from the vertices and alpha from the texture. A drawn pixel is therefore green
    // whatever its alpha, and a rejected one shows the blue clear colour.
    Tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Tss(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Tss(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    Rs(D3DRS_ALPHATESTENABLE, 1);
    Rs(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alpha << " > " << c.reference);
        Plat_GfxDeviceSetTexture(device, 0, Texture(4, nullptr, (c.alpha << 24) | 0xFFFFFFu));
        Rs(D3DRS_ALPHAREF, c.reference);
        Begin(0x000000FFu);
        DrawQuad(0xFF00FF00u);
        End();
        EXPECT_TRUE(Near(32, 32, c.drawn ? 0x00FF00u : 0x0000FFu));
    }
}

TEST_F(FFPipeline, BlendPairsMixSourceAndFrame) {
    struct Case {
        uint32_t source, destination;
        uint32_t expected;
    };
    // Source (255, 128, 0) with alpha 0x40 over the frame (128, 64, 192).
    const Case cases[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xA05090u}, {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0xC060C0u},
        {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0x0020C0u},     {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0x802000u},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 0x802000u},       {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, 0xFF4000u},
    };
    Tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Tss(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // The source alpha of the blend is the alpha that leaves the stages, so it has to be the
    // diffuse alpha 0x40 for the expected values to hold.
    Tss(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Rs(D3DRS_ALPHABLENDENABLE, 1);
    // In the first pair the source weighs 0x40 / 255, about 0.251: red is 255 * 0.251 + 128 *
    // 0.749 = 160 (0xA0). In the last pair the product of source and frame is added twice, so red
    // reaches 256 and saturates at 0xFF, while green is 2 * 32 = 0x40.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << ", " << c.destination);
        Rs(D3DRS_SRCBLEND, c.source);
        Rs(D3DRS_DESTBLEND, c.destination);
        Begin(0x008040C0u);
        DrawQuad(0x40FF8000u);
        End();
        EXPECT_TRUE(Near(32, 32, c.expected));
    }
}

// --- Lights ------------------------------------------------------------------------------------

class FFLit : public FFPipeline {
protected:
    // Turns lighting on with one white-material light shining along +z, into the screen, so a
    // normal of (0, 0, -1) is lit in full. The light's own ambient stays 0; `ambient` is the
    // global one. The material's alpha is 0, which the vertex-colour case relies on.
    void Light(GfxColourValue diffuse, uint32_t ambient) {
        GfxLight light{};
        light.type = D3DLIGHT_DIRECTIONAL;
        light.diffuse = diffuse;
        light.direction[2] = 1.0f;
        ASSERT_EQ(Plat_GfxDeviceSetLight(device, 0, &light), GFX_OK);
        ASSERT_EQ(Plat_GfxDeviceLightEnable(device, 0, 1), GFX_OK);
        GfxMaterial material{};
        material.diffuse = GfxColourValue{1, 1, 1, 0};
        material.ambient = GfxColourValue{1, 1, 1, 0};
        ASSERT_EQ(Plat_GfxDeviceSetMaterial(device, &material), GFX_OK);
        Rs(D3DRS_LIGHTING, 1);
        Rs(D3DRS_AMBIENT, ambient);
        Tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        Tss(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    }
    // `extent` and `nz` are the caller's so that a scaled world matrix can be balanced by larger
    // corners and other normals.
    void DrawLitQuad(float extent, float nz) {
        const XyzNormalTex quad[4] = {{-extent, extent, 0.5f, 0, 0, nz, 0, 0},
                                      {extent, extent, 0.5f, 0, 0, nz, 0, 0},
                                      {-extent, -extent, 0.5f, 0, 0, nz, 0, 0},
                                      {extent, -extent, 0.5f, 0, 0, nz, 0, 0}};
        Draw(0x112, D3DPT_TRIANGLESTRIP, 2, quad);
    }
};

TEST_F(FFLit, DirectionalLightWithAmbientAndMaterial) {
    // Channels add up as ambient plus light: red 1 + 0, green 0x7F / 255 + 0.25 = 0.748 (0xBF),
    // blue 0 + 0.5 (0x80).
    Light(GfxColourValue{0.0f, 0.25f, 0.5f, 1.0f}, 0x00FF7F00u);
    struct Case {
        float nz;
        uint32_t expected;
    };
    // Facing the light (normal against its direction): ambient plus the
    // light; facing away: the ambient alone.
    const Case cases[] = {{-1.0f, 0xFFBF80u}, {1.0f, 0xFF7F00u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nz);
        Begin(0);
        DrawLitQuad(1.0f, c.nz);
        End();
        EXPECT_TRUE(Near(32, 32, c.expected));
    }
}

// A lit layout with vertex colours takes its diffuse material (and the lit
// alpha) from them.
TEST_F(FFLit, VertexColourIsTheDiffuseMaterial) {
    Light(GfxColourValue{1.0f, 1.0f, 1.0f, 1.0f}, 0);
    // The lit alpha has to leave stage 0, because the blend below turns it into something visible
    // in the frame.
    Tss(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Tss(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Rs(D3DRS_ALPHABLENDENABLE, 1);
    Rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    struct Vertex {  // 0x152
        float x, y, z, nx, ny, nz;
        uint32_t diffuse;
        float u, v;
    };
    const uint32_t c = 0x8000FF00u;  // green at half alpha
    const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, c, 0, 0},
                            {1, 1, 0.5f, 0, 0, -1, c, 0, 0},
                            {-1, -1, 0.5f, 0, 0, -1, c, 0, 0},
                            {1, -1, 0.5f, 0, 0, -1, c, 0, 0}};
    // With vertex colours on, green at alpha 0x80 over the blue frame gives green 0x80 and blue
    // 0x7F. The same vertices serve both passes, so only the state makes the difference.
    for (uint32_t colourVertex : {1u, 0u}) {
        SCOPED_TRACE(colourVertex);
        Rs(D3DRS_COLORVERTEX, colourVertex);
        Begin(0x000000FFu);
        Draw(0x152, D3DPT_TRIANGLESTRIP, 2, quad);
        End();
        // Without the vertex colour the material (1, 1, 1, 0) lights white
        // at alpha 0: the frame stays.
        EXPECT_TRUE(Near(32, 32, colourVertex ? 0x00807Fu : 0x0000FFu));
    }
}

TEST_F(FFLit, NormalsScaledWithTheWorldComeOutUnitLength) {
    Light(GfxColourValue{0.5f, 0.5f, 0.5f, 1.0f}, 0);
    // Normalization is off, so the right brightness cannot come from the device being asked to
    // renormalize.
    Rs(D3DRS_NORMALIZENORMALS, 0);
    struct Case {
        float worldScale;
        float extent;
        float nz;
    };
    // Loaders scale normals by 0.001 for a world matrix scaled by 0.001.
    const Case cases[] = {{1.0f, 1.0f, -1.0f}, {0.001f, 1000.0f, -0.001f}};
    // In the second case the corners come out at 1000 * 0.001 = 1 and fill the frame as before.
    // For full light the normal -0.001 has to be multiplied by 1 / 0.001 to reach -1; multiplied
    // by the world scale itself it would be near zero and the quad black.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.worldScale);
        Transform(D3DTS_WORLD, Scale(c.worldScale));
        Begin(0);
        DrawLitQuad(c.extent, c.nz);
        End();
        EXPECT_TRUE(Near(32, 32, 0x808080u));
    }
}

// --- Fog -----------------------------------------------------------------------------------------

TEST_F(FFPipeline, LinearVertexFogByDepth) {
    struct Case {
        float start, end, depth;
        uint32_t expected;
    };
    // White fog over black: the fog part is (depth - start) / (end - start).
    const Case cases[] = {{2.0f, 6.0f, 3.0f, 0x404040u},
                          {2.0f, 6.0f, 5.0f, 0xBFBFBFu},
                          {2.0f, 6.0f, 8.0f, 0xFFFFFFu},
                          {2040109440.0f, 2147483648.0f, 3.0f, 0x000000u}};
    // Fog needs real distances in camera space, so this case leaves the flat clip-space quads and
    // uses the perspective matrix.
    Transform(D3DTS_PROJECTION, Perspective());
    Tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Tss(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Rs(D3DRS_FOGENABLE, 1);
    Rs(D3DRS_FOGCOLOR, 0x00FFFFFFu);
    Rs(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // With start 2 and end 6, depth 3 gives 1 / 4 (0x40) and depth 5 gives 3 / 4 (0xBF). Depth 8
    // gives 1.5 and is held at 1. In the last case the start lies far beyond the quad, so the part
    // is negative and is held at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " at " << c.depth);
        Rs(D3DRS_FOGSTART, Bits(c.start));
        Rs(D3DRS_FOGEND, Bits(c.end));
        // Corners at plus and minus e at depth e divide to plus and minus 1, so the quad fills the
        // frame at every tested depth.
        const float e = c.depth;
        const XyzDiffuseTex quad[4] = {{-e, e, e, 0xFF000000u, 0, 0},
                                       {e, e, e, 0xFF000000u, 0, 0},
                                       {-e, -e, e, 0xFF000000u, 0, 0},
                                       {e, -e, e, 0xFF000000u, 0, 0}};
        // Blue, so that a quad that was not drawn cannot pass for the black expected without fog.
        Begin(0x000000FFu);
        Draw(0x142, D3DPT_TRIANGLESTRIP, 2, quad);
        End();
        EXPECT_TRUE(Near(32, 32, c.expected));
    }
}

// --- Texture coordinates -----------------------------------------------------------------------

TEST_F(FFPipeline, CameraSpaceNormalThroughTheNormalRamp) {
    // A ramp whose red channel is the texel's column.
    Plat_GfxDeviceSetTexture(device, 0, Texture(256, [](uint32_t x) { return 0xFF000000u | (x << 16); }));
    Tss(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    Tss(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    Tss(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    // Matters at nz = -1, where u = 0 and the linear filter reaches half a texel past the edge.
    // Mirroring blends column 0 with itself and gives 0; wrapping would bring in column 255 and
    // give about 128.
    Tss(0, D3DTSS_ADDRESSU, D3DTADDRESS_MIRROR);
    Tss(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    // The coordinates come from the normal; the (0, 0) stored in the vertices is not used.
    Tss(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    Tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Tss(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    Transform(D3DTS_TEXTURE0, NormalRampMatrix());
    struct Case {
        float ny, nz;
        int red;  // 256 * (nz + 1) - 0.5, between texel centres
    };
    // For nz = -0.5 the sample lies at 256 * 0.5 - 0.5 = 127.5, for -0.8 at 50.7, and for -1 at
    // the edge of column 0. The ramp's red equals its column, so these are the expected red
    // values.
    const Case cases[] = {{0.866f, -0.5f, 127}, {0.6f, -0.8f, 51}, {0.0f, -1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nz);
        const XyzNormalTex quad[4] = {{-1, 1, 0.5f, 0, c.ny, c.nz, 0, 0},
                                      {1, 1, 0.5f, 0, c.ny, c.nz, 0, 0},
                                      {-1, -1, 0.5f, 0, c.ny, c.nz, 0, 0},
                                      {1, -1, 0.5f, 0, c.ny, c.nz, 0, 0}};
        Begin(0x0000FF00u);
        Draw(0x112, D3DPT_TRIANGLESTRIP, 2, quad);
        End();
        EXPECT_TRUE(Near(32, 32, static_cast<uint32_t>(c.red) << 16, 2));
    }
}

// The reflection of the eye ray off a surface facing the camera, in the
// second stage through the texture-1 transform: u = (1 - eye.z) / 2 for the
// unit eye ray at each vertex (coordinates are made per vertex).
TEST_F(FFPipeline, CameraSpaceReflectionVectorThroughTheSecondTransform) {
    Plat_GfxDeviceSetTexture(device, 1, Texture(256, [](uint32_t x) { return 0xFF000000u | (x << 16); }));
    // Stage 0 has to stay enabled although its result is not used: the stages end at the first
    // disabled one, and stage 1 would not run.
    Tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Tss(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Tss(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Tss(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Tss(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    // The low bits still carry a texture-set index beside the generation mode. The transform
    // applied is that of the stage, so it is set at D3DTS_TEXTURE0 + 1.
    Tss(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1);
    Tss(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    GfxMatrix half{};
    // For a normal of (0, 0, -1) the reflection turns the sign of the ray's z, so u = 0.5 - 0.5 *
    // eye.z. At extent 4, eye.z is 0.577 and u is 0.211, column 54; at extent 1 it is 0.943 and
    // 0.029, column 7.
    half.m[2][0] = 0.5f;
    half.m[3][0] = 0.5f;
    Transform(D3DTS_TEXTURE0 + 1, half);
    Transform(D3DTS_PROJECTION, Perspective());
    struct Case {
        float extent;  // corners at (+-extent, +-extent, 4)
        int red;       // 256 u
    };
    // Eye rays (1, 1, 1) / sqrt(3) and (1, 1, 4) / sqrt(18) at the corners.
    for (const Case& c : {Case{4.0f, 54}, Case{1.0f, 7}}) {
        SCOPED_TRACE(c.extent);
        // The four corners are symmetric about the view axis and get the same u, so the value is
        // constant over the quad. At extent 1 and depth 4 the quad spans only pixels 24 to 40,
        // which still covers the probe.
        const float e = c.extent;
        const XyzNormalTex quad[4] = {{-e, e, 4, 0, 0, -1, 0, 0},
                                      {e, e, 4, 0, 0, -1, 0, 0},
                                      {-e, -e, 4, 0, 0, -1, 0, 0},
                                      {e, -e, 4, 0, 0, -1, 0, 0}};
        Begin(0x0000FF00u);
        Draw(0x112, D3DPT_TRIANGLESTRIP, 2, quad);
        End();
        EXPECT_TRUE(Near(32, 32, static_cast<uint32_t>(c.red) << 16, 1));
    }
}

// --- Stencil and culling -------------------------------------------------------------------------

// Two triangles over a rectangle of screen pixels, clockwise on screen or not.
void Rectangle(RhwDiffuse* out, float x0, float y0, float x1, float y1, float z, uint32_t colour, bool clockwise) {
    // Screen y runs downwards, so top-left, top-right, bottom-left is clockwise. `out` must have
    // room for six vertices.
    const RhwDiffuse cw[6] = {{x0, y0, z, 1, colour}, {x1, y0, z, 1, colour}, {x0, y1, z, 1, colour},
                              {x1, y0, z, 1, colour}, {x1, y1, z, 1, colour}, {x0, y1, z, 1, colour}};
    for (int i = 0; i < 6; i++) {
        // Reverses each triangle in place: indices 0, 1, 2 become 2, 1, 0 and 3, 4, 5 become 5, 4,
        // 3. The same area is covered with the opposite winding.
        out[i] = cw[clockwise ? i : (i / 3) * 3 + 2 - i % 3];
    }
}

TEST_F(FFPipeline, StencilCountsDepthFailsByWindingThenMasksARectangle) {
    RhwDiffuse occluder[6], whole[6], topCcw[6], darken[6];
    // Edges fall between pixel centres (whole numbers).
    Rectangle(occluder, -1, -1, 31.5f, 65, 0.3f, 0xFF808080u, true);
    Rectangle(whole, -1, -1, 65, 65, 0.5f, 0xFFFFFFFFu, true);
    Rectangle(topCcw, -1, -1, 65, 31.5f, 0.5f, 0xFFFFFFFFu, false);
    Rectangle(darken, -1, -1, 65, 65, 0.5f, 0xFFFF0000u, true);
    Tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Tss(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Begin(0);
    // The occluder writes depth 0.3 over the left half. The volumes at 0.5 then fail the depth
    // test there and pass on the right, where the depth is still 1.
    Rs(D3DRS_ZENABLE, 1);
    Draw(0x044, D3DPT_TRIANGLELIST, 2, occluder);
    // The volume passes write neither colour nor depth.
    Rs(D3DRS_ZWRITEENABLE, 0);
    // Source times zero plus frame times one leaves the colour as it was, so the volumes change
    // the stencil only.
    Rs(D3DRS_ALPHABLENDENABLE, 1);
    Rs(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    Rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Rs(D3DRS_STENCILENABLE, 1);
    // The stencil test lets every pixel through, so the depth test alone decides whether a pixel
    // is counted.
    Rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    // Pixels where the volume is in front of the scene are not counted; on the right half the
    // stencil stays 0.
    Rs(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    // Clockwise faces count up where the depth test fails...
    Rs(D3DRS_CULLMODE, D3DCULL_CCW);
    Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCRSAT);
    Draw(0x044, D3DPT_TRIANGLELIST, 2, whole);
    Draw(0x044, D3DPT_TRIANGLELIST, 2, topCcw);  // culled
    // ...and counter-clockwise ones down, twice, saturating at 0.
    Rs(D3DRS_CULLMODE, D3DCULL_CW);
    // The first pass takes the upper left from 1 to 0 and the second must hold it there. A
    // wrapping decrement would give 255, and the darkening pass would paint that quarter too.
    Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECRSAT);
    Draw(0x044, D3DPT_TRIANGLELIST, 2, topCcw);
    Draw(0x044, D3DPT_TRIANGLELIST, 2, topCcw);
    Draw(0x044, D3DPT_TRIANGLELIST, 2, whole);  // culled
    // Darken where 0 < stencil.
    Rs(D3DRS_ZENABLE, 0);
    // The volumes needed blending to stay invisible; the darkening quad has to write its colour.
    // Depth is off as well, since at 0.5 it would fail behind the occluder.
    Rs(D3DRS_ALPHABLENDENABLE, 0);
    Rs(D3DRS_CULLMODE, D3DCULL_NONE);
    Rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    // The reference is on the left of the comparison: a pixel passes where 0 < stencil, which is
    // the lower left quarter.
    Rs(D3DRS_STENCILFUNC, D3DCMP_LESS);
    Rs(D3DRS_STENCILREF, 0);
    Draw(0x044, D3DPT_TRIANGLELIST, 2, darken);
    End();
    for (int y = 0; y < SIZE; y++) {
        for (int x = 0; x < SIZE; x++) {
            // The whole-frame volume counts 1 behind the occluder (left
            // half); the top volume takes the upper half back to 0, and its
            // second pass must not wrap below 0.
            uint32_t expected = x < 32 ? (y >= 32 ? 0xFF0000u : 0x808080u) : 0x000000u;
            // ASSERT stops at the first wrong pixel; EXPECT could report up to 4096 of them.
            ASSERT_TRUE(Near(x, y, expected, 1));
        }
    }
}

TEST_F(FFPipeline, CullModesCullByWindingOnScreen) {
    struct Case {
        uint32_t cullMode;
        bool clockwise;  // on screen
        bool drawn;
    };
    // The mode names the winding that is removed: D3DCULL_CW drops clockwise triangles and keeps
    // the others.
    const Case cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, true, false}, {D3DCULL_CCW, true, true},
                          {D3DCULL_NONE, false, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, false, false}};
    Tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Tss(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Both vertex paths are tried because clip space has y upwards and the screen has it
    // downwards. The winding must be judged on screen for both to agree.
    for (bool pretransformed : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << c.cullMode << (c.clockwise ? " cw" : " ccw")
                                            << (pretransformed ? " pretransformed" : " transformed"));
            Rs(D3DRS_CULLMODE, c.cullMode);
            Begin(0);
            // Top-left, top-right, bottom-left: clockwise on screen; an
            // asymmetric triangle over the upper left.
            if (pretransformed) {
                RhwDiffuse tri[3] = {{8, 8, 0.5f, 1, 0xFFFFFFFFu}, {56, 8, 0.5f, 1, 0xFFFFFFFFu},
                                     {8, 40, 0.5f, 1, 0xFFFFFFFFu}};
                if (!c.clockwise) {
                    // Swapping two corners turns the winding round and keeps the covered area, so
                    // the same probes serve both windings.
                    std::swap(tri[1], tri[2]);
                }
                Draw(0x044, D3DPT_TRIANGLELIST, 1, tri);
            } else {
                // The same triangle in clip space: x = -0.75 lands at (1 - 0.75) * 32 = 8, x =
                // 0.75 at 56, and y = -0.25 at (1 + 0.25) * 32 = 40.
                XyzDiffuseTex tri[3] = {{-0.75f, 0.75f, 0.5f, 0xFFFFFFFFu, 0, 0},
                                        {0.75f, 0.75f, 0.5f, 0xFFFFFFFFu, 0, 0},
                                        {-0.75f, -0.25f, 0.5f, 0xFFFFFFFFu, 0, 0}};
                if (!c.clockwise) {
                    std::swap(tri[1], tri[2]);
                }
                Draw(0x142, D3DPT_TRIANGLELIST, 1, tri);
            }
            End();
            EXPECT_TRUE(Near(16, 16, c.drawn ? 0xFFFFFFu : 0x000000u));
            // Outside the triangle nothing is drawn either way.
            EXPECT_TRUE(Near(48, 48, 0x000000u));
        }
    }
}

// --- State handling --------------------------------------------------------------------------------

TEST_F(FFPipeline, UnknownStateValuesAreIgnoredWithOneWarningEach) {
    uint32_t value = 0;
    // Sets a value other than the fixture's, so the read below shows that the refused 7 left the
    // last accepted value in place.
    Rs(D3DRS_CULLMODE, D3DCULL_CW);
    Rs(D3DRS_CULLMODE, 7);
    Rs(D3DRS_CULLMODE, 7);
    ASSERT_EQ(Plat_GfxDeviceGetRenderState(device, D3DRS_CULLMODE, &value), GFX_OK);
    EXPECT_EQ(value, D3DCULL_CW);
    EXPECT_EQ(g_warnings.size(), 1u);
    Rs(D3DRS_SRCBLEND, 99);
    Tss(0, D3DTSS_COLOROP, 40);
    Tss(0, D3DTSS_COLOROP, 40);
    Tss(1, D3DTSS_COLORARG1, 0x47);
    ASSERT_EQ(Plat_GfxDeviceGetTextureStageState(device, 0, D3DTSS_COLOROP, &value), GFX_OK);
    EXPECT_EQ(value, D3DTOP_MODULATE);
    // One each for the cull mode, the blend factor, the colour operation and the colour argument;
    // the repeats of 7 and 40 add nothing.
    EXPECT_EQ(g_warnings.size(), 4u);
    for (const std::string& text : g_warnings) {
        EXPECT_NE(text.find("ignored"), std::string::npos) << text;
    }
    // Still drawable afterwards.
    Rs(D3DRS_CULLMODE, D3DCULL_NONE);
    Begin(0);
    DrawQuad(0xFF00FF00u);
    End();
    EXPECT_TRUE(Near(32, 32, 0x00FF00u));
    // Out-of-range stages and states are invalid calls, not warnings.
    EXPECT_EQ(Plat_GfxDeviceSetTextureStageState(device, 8, D3DTSS_COLOROP, D3DTOP_DISABLE), D3DERR_INVALIDCALL);
    EXPECT_EQ(Plat_GfxDeviceSetRenderState(device, GFX_RENDER_STATES, 0), D3DERR_INVALIDCALL);
}

TEST_F(FFPipeline, ProgramsAreMadeOncePerStateCombination) {
    // Points at the live counters, so each later read of `shaderCompiles` sees the current count.
    GfxTestHooks* hooks = Plat_GfxGetTestHooks();
    Begin(0);
    DrawQuad(0xFF00FF00u);
    uint32_t compiles = hooks->shaderCompiles;
    // The count is read after a draw because the program is made when a draw needs it, not when a
    // state is set.
    EXPECT_EQ(compiles, 1u);
    DrawQuad(0xFF00FF00u);
    EXPECT_EQ(hooks->shaderCompiles, compiles);
    // Blending and depth are not in the program; the alpha test is.
    Rs(D3DRS_ALPHABLENDENABLE, 1);
    Rs(D3DRS_ZENABLE, 1);
    DrawQuad(0xFF00FF00u);
    EXPECT_EQ(hooks->shaderCompiles, compiles);
    Rs(D3DRS_ALPHATESTENABLE, 1);
    Rs(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    DrawQuad(0xFF00FF00u);
    EXPECT_EQ(hooks->shaderCompiles, compiles + 1);
    Rs(D3DRS_ALPHATESTENABLE, 0);
    DrawQuad(0xFF00FF00u);
    // Turning the alpha test off returns to the first combination. Its program must still be held,
    // so the count stays at 2.
    EXPECT_EQ(hooks->shaderCompiles, compiles + 1);
    End();
}

// Position from register 0, colour from register 5 tinted by constant 3.
const char* const TINT_SHADER =
    "void main() {\n"
    "    ff_diffuse = v5 * c[3];\n"
    "    ff_tex0 = vec4(0.0); ff_tex1 = vec4(0.0); ff_tex2 = vec4(0.0);\n"
    "    ff_fog = 1.0;\n"
    "    ff_emit(vec4(v0.xyz, 1.0));\n"
    "}\n";

TEST_F(FFPipeline, ProgrammableShaderFeedsTheSameStagesAndBadTextIsFatal) {
    // Each entry gives stream, register, type and byte offset. The colour starts at 12, after
    // three floats; the texture coordinates behind it are not declared and the stride steps over
    // them.
    const GfxVertexElement elements[2] = {{0, 0, D3DVSDT_FLOAT3, 0}, {0, 5, D3DVSDT_D3DCOLOR, 12}};
    uint32_t handle = 0;
    ASSERT_EQ(Plat_GfxDeviceCreateVertexShader(device, elements, 2,
                                               TINT_SHADER,
                                               &handle),
              GFX_OK);
    // The bit tells shader handles from vertex format codes, since both are passed to the same
    // call.
    EXPECT_NE(handle & GFX_SHADER_HANDLE_BIT, 0u);
    // Halves red: white vertices become (0.5, 1, 1), and the texture factor then takes blue away,
    // which gives 0x80FF00.
    const float half[4] = {0.5f, 1.0f, 1.0f, 1.0f};
    ASSERT_EQ(Plat_GfxDeviceSetVertexShaderConstant(device, 3, half, 1), GFX_OK);
    // The texture factor through stage 0 shows the pixel stage is shared.
    Tss(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    Tss(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Tss(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    Rs(D3DRS_TEXTUREFACTOR, 0xFFFFFF00u);
    Begin(0);
    const XyzDiffuseTex quad[4] = {{-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0},
                                   {1, 1, 0.5f, 0xFFFFFFFFu, 0, 0},
                                   {-1, -1, 0.5f, 0xFFFFFFFFu, 0, 0},
                                   {1, -1, 0.5f, 0xFFFFFFFFu, 0, 0}};
    Draw(handle, D3DPT_TRIANGLESTRIP, 2, quad);
    End();
    EXPECT_TRUE(Near(32, 32, 0x80FF00u));

    // Positions from stream 0 and colours from stream 1.
    const GfxVertexElement split[2] = {{0, 0, D3DVSDT_FLOAT3, 0}, {1, 5, D3DVSDT_D3DCOLOR, 0}};
    // The same shader text with another layout: the colour sits at offset 0 of its own stream, so
    // the two buffers have strides of 12 and 4 bytes.
    uint32_t twoStreams = 0;
    ASSERT_EQ(Plat_GfxDeviceCreateVertexShader(device, split, 2,
                                               TINT_SHADER,
                                               &twoStreams),
              GFX_OK);
    const float positions[12] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, -1, 0.5f};
    const uint32_t colours[4] = {0xFF00FFFFu, 0xFF00FFFFu, 0xFF00FFFFu, 0xFF00FFFFu};
    PlatGfxVertexBuffer* buffers[2] = {};
    ASSERT_EQ(Plat_GfxDeviceCreateVertexBuffer(device, sizeof(positions), 0, 0, D3DPOOL_DEFAULT, &buffers[0]), GFX_OK);
    ASSERT_EQ(Plat_GfxDeviceCreateVertexBuffer(device, sizeof(colours), 0, 0, D3DPOOL_DEFAULT, &buffers[1]), GFX_OK);
    ASSERT_EQ(Plat_GfxVertexBufferUpdate(buffers[0], 0, sizeof(positions), positions), GFX_OK);
    ASSERT_EQ(Plat_GfxVertexBufferUpdate(buffers[1], 0, sizeof(colours), colours), GFX_OK);
    Plat_GfxDeviceSetVertexShader(device, twoStreams);
    Plat_GfxDeviceSetStreamSource(device, 0, buffers[0], 12);
    Begin(0);
    // Stream 1 not bound yet: the draw is refused.
    EXPECT_EQ(Plat_GfxDeviceDrawPrimitive(device, D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
    // The refused draw leaves the scene and the state usable, so binding the missing stream is
    // enough for the same call to succeed.
    Plat_GfxDeviceSetStreamSource(device, 1, buffers[1], 4);
    EXPECT_EQ(Plat_GfxDeviceDrawPrimitive(device, D3DPT_TRIANGLESTRIP, 0, 2), GFX_OK);
    End();
    EXPECT_TRUE(Near(32, 32, 0x00FF00u));  // (0, 1, 1) x (0.5, 1, 1) x the factor (1, 1, 0)
    Plat_GfxVertexBufferRelease(buffers[0]);
    Plat_GfxVertexBufferRelease(buffers[1]);

    uint32_t broken = 0;
    // Creation succeeds although a semicolon is missing from the text. Compiling waits for the
    // first draw with the shader, so the fatal report is expected there.
    ASSERT_EQ(Plat_GfxDeviceCreateVertexShader(device, elements, 1, "void main() { ff_emit(v0) }\n", &broken), GFX_OK);
    Plat_GfxDeviceSetVertexShader(device, broken);
    std::string fatal;
    // ThrowFatal turns the report into an exception. If nothing is thrown, `fatal` stays empty and
    // the check below fails.
    try {
        Plat_GfxDeviceDrawPrimitiveUP(device, D3DPT_TRIANGLESTRIP, 2, quad, sizeof(XyzDiffuseTex));
    } catch (const GfxFatalText& caught) {
        fatal = caught.text;
    }
    EXPECT_NE(fatal.find("did not compile"), std::string::npos) << fatal;
    // The compiler's log names the line.
    EXPECT_NE(fatal.find("1"), std::string::npos) << fatal;
    // A shader that did not compile still owns its handle and has to be deleted. A second delete
    // is refused because the handle is no longer known.
    EXPECT_EQ(Plat_GfxDeviceDeleteVertexShader(device, broken), GFX_OK);
    EXPECT_EQ(Plat_GfxDeviceDeleteVertexShader(device, broken), D3DERR_INVALIDCALL);
}

}  // namespace
