// The fixed-function pipeline in generated shaders.
//
// Conventions, fixed here once:
// - Matrices act on row vectors as the renderer gives them; uploaded as they
//   are, OpenGL reads them transposed, so `M * v` in GLSL is `v x M`.
// - Clip depth runs 0..w as the renderer's projections make it; the vertex
//   stage remaps it to OpenGL's -w..w, and the viewport's MinZ/MaxZ become
//   the depth range.
// - Pretransformed vertices are screen pixels whose centres are whole
//   numbers: 0.5 is added back for OpenGL's centres, the position is scaled
//   by 1/rhw so that coordinates interpolate with perspective, and their
//   depth is final (depth range 0..1, no viewport depth mapping).
// - Normals go through the inverse transpose of world x view.
// - The frame is read top row first and OpenGL counts rows bottom up, so
//   its top row is the screen's: a triangle clockwise on screen is
//   clockwise to OpenGL too. CULLMODE CW culls the triangles clockwise on
//   screen, CCW the others.
#include "platform/gfx/ffpipeline.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// ---------------------------------------------------------------------------
// Reports

static GfxReportFn gfx_warningHandler;
static GfxReportFn gfx_fatalHandler;

// One pair of handlers serves the whole process, not one per device. Either pointer may be null:
// Gfx_Warn then writes to stderr, and Gfx_Fatal goes straight on to its own print and abort.
void Plat_GfxSetReportHandlers(GfxReportFn warning, GfxReportFn fatal) {
    gfx_warningHandler = warning;
    gfx_fatalHandler = fatal;
}

// The message is built in a fixed buffer. vsnprintf cuts a longer one at 1023 characters and still
// ends it with a zero, so the handler gets a terminated string whatever the arguments expand to.
// The text lives on the stack, so a handler that wants it later has to copy it.
void Gfx_Warn(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (gfx_warningHandler != nullptr) {
        gfx_warningHandler(text);
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
}

// Control does not come back to the caller: the handler is told first, and if it returns the text
// goes to stderr and the process aborts. Callers such as FF_Compile therefore have no path for
// carrying on after it. The buffer is larger than Gfx_Warn's because a compiler log and shader
// text pass through here.
void Gfx_Fatal(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (gfx_fatalHandler != nullptr) {
        gfx_fatalHandler(text);
    }
    std::fprintf(stderr, "%s\n", text);
    std::abort();
}

// ---------------------------------------------------------------------------
// State

constexpr int FF_STAGES = 8;        // stages whose states are kept
// States of the later stages are stored and can be read back, but draw nothing. Raising this
// number takes more than the constant: the key words, the ff_tex outputs, the t0 to t2 names in
// FF_Arg and the u_texMatrix array all spell out three stages by hand.
constexpr int FF_DRAWN_STAGES = 3;  // stages the shaders draw
// The count of lights sits in two bits of the key, so three is the most that fits there. The light
// arrays in the vertex text are declared with the same three.
constexpr int FF_SHADER_LIGHTS = 3;
// Attribute locations 0 to 15, one bit each in enabledInputs. OpenGL 3.3 guarantees at least this
// many, so no query is made.
constexpr uint32_t FF_INPUTS = 16;

// Whatever changes the generated text has to be in these words, or two states that need different
// programs would share one. Colours, matrices, fog distances and the alpha reference stay out:
// they travel as uniforms, and keying on them would compile a program for each new value.
struct GfxFFKey {
    uint64_t words[4];  // globals, then one word per drawn stage
    // Comparing raw bytes works because four 64-bit words have no padding between them and
    // FF_KeyFor clears the whole key before it sets bits.
    bool operator==(const GfxFFKey& other) const { return std::memcmp(words, other.words, sizeof(words)) == 0; }
};

struct GfxFFKeyHash {
    size_t operator()(const GfxFFKey& key) const {
        uint64_t h = 1469598103934665603ull;
        // Each word is mixed in by xor and multiply. A multiplication carries upward only, so the
        // shift folds the high bits back down; without it, keys that differ in the high bits, such
        // as the shader index in the upper half of words[0], would hardly change the low bits that
        // pick a bucket.
        for (uint64_t w : key.words) {
            h = (h ^ w) * 1099511628211ull;
            h ^= h >> 29;
        }
        return static_cast<size_t>(h);
    }
};

// A generated program and where its uniforms are.
struct GfxFFProgram {
    // A location is -1 when the linked program does not use that uniform, which is common since
    // the texts declare more than a given key needs. FF_SetUniforms tests for this to skip work;
    // where it does not test, OpenGL ignores a uniform call on location -1.
    GLuint name;
    GLint worldView, projection, normalMatrix, texMatrix, screen;
    GLint ambient, matDiffuse, matAmbient, matEmissive;
    GLint lightDir, lightDiffuse, lightAmbient, fogParams;
    GLint tfactor, alphaRef, fogColour, constants;
};

// A programmable vertex shader: its inputs and text.
struct GfxFFShader {
    // False marks a slot that a deleted shader left behind. The slot stays in the vector, because
    // handles and keys hold the index, and the next shader created takes the first such slot.
    bool live;
    std::vector<GfxVertexElement> elements;
    std::string text;
};

struct GfxFF {
    // Raw 32-bit values as the renderer sets them. Fog start, end and density and the mip bias
    // hold the bit pattern of a float, which FF_Float reads back.
    uint32_t renderStates[GFX_RENDER_STATES];
    uint32_t stageStates[FF_STAGES][GFX_STAGE_STATES];
    GfxLight lights[GFX_LIGHTS];
    bool lightOn[GFX_LIGHTS];
    GfxMaterial material;
    GLuint samplers[FF_STAGES];
    GLuint white;
    bool anisotropic;
    // `current` points into this map. An unordered_map keeps its elements in place when it grows,
    // so adding programs leaves the pointer good; erasing does not, which is why deleting a shader
    // clears `current`.
    std::unordered_map<GfxFFKey, GfxFFProgram, GfxFFKeyHash> programs;
    std::vector<GfxFFShader> shaders;
    float constants[GFX_SHADER_CONSTANTS][4];
    // Holds the ids already reported by FF_WarnOnce. It grows by one entry for each distinct
    // unknown value and is not emptied while the device lives.
    std::unordered_set<uint64_t> warned;
    // The program of the last draw, kept while no shaping state changes.
    bool dirty;
    // Together with lastCubes and `dirty` this decides whether GfxFF_Prepare may keep `current`
    // without building a key. The three describe the last draw whose key was accepted; a rejected
    // draw leaves them as they were.
    uint32_t lastShader;
    uint32_t lastCubes;  // the cube stages of the last draw
    GfxFFProgram* current;
    // A mirror of what OpenGL has enabled, so that FF_SetupInputs can switch just the inputs that
    // differ. It holds as long as the attribute arrays are switched nowhere else for the bound
    // vertex array.
    uint32_t enabledInputs;  // vertex inputs switched on, one bit each
};

static float FF_Float(uint32_t bits) {
    float f;
    // Copying the bytes is the defined way to reinterpret them; reading the integer through a
    // float pointer would break the language's aliasing rules. FF_Bits does the reverse.
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

static uint32_t FF_Bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// One warning per kind, state and value over the device's life.
static void FF_WarnOnce(GfxFF* ff, uint32_t kind, uint32_t state, uint32_t value, const char* what) {
    // The kind sits in the top byte, the state below it and the value in the low 32 bits. Render
    // states use kind 1, texture stages 2 to 9 (2 + stage), and 10 to 13 are the single cases
    // elsewhere. A new kind needs a number of its own, or its first warning could be swallowed by
    // another's.
    uint64_t id = (static_cast<uint64_t>(kind) << 56) ^ (static_cast<uint64_t>(state) << 32) ^ value;
    if (ff->warned.insert(id).second) {
        Gfx_Warn("Gfx: %s %u value %u (0x%X) is not known; ignored", what, state, value, value);
    }
}

// ---------------------------------------------------------------------------
// OpenGL state from render states

static GLenum FF_BlendFactor(uint32_t value) {
    // Indexed by the Direct3D factor, whose numbering starts at 1; entry 0 just fills the gap. The
    // table ends at 11, the saturated source alpha. Anything past it gives GL_ONE, which is why
    // FF_ApplyBlend replaces a source of 12 or 13 before it calls here.
    static constexpr GLenum FACTORS[] = {GL_ZERO,      GL_ZERO,      GL_ONE,
                                         GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                         GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                         GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                         GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                         GL_SRC_ALPHA_SATURATE};
    return value < sizeof(FACTORS) / sizeof(FACTORS[0]) ? FACTORS[value] : GL_ONE;
}

// Direct3D numbers its comparisons 1 to 8 in the same order as OpenGL's eight consecutive enums
// from GL_NEVER, so an offset is enough: 4 (LESSEQUAL) gives GL_NEVER + 3, which is GL_LEQUAL.
// Other values, including a state still at 0, give GL_NEVER + 7, GL_ALWAYS.
static GLenum FF_Compare(uint32_t value) { return GL_NEVER + (value >= 1 && value <= 8 ? value - 1 : 7); }

static GLenum FF_StencilOp(uint32_t value) {
    static constexpr GLenum OPS[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR,
                                     GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return value < sizeof(OPS) / sizeof(OPS[0]) ? OPS[value] : GL_KEEP;
}

static void FF_Toggle(GLenum cap, bool on) { on ? gl.Enable(cap) : gl.Disable(cap); }

static void FF_ApplyBlend(const uint32_t* rs) {
    uint32_t src = rs[D3DRS_SRCBLEND];
    uint32_t dst = rs[D3DRS_DESTBLEND];
    // The two "both" factors set the pair from the source alone.
    if (src == 12 || src == 13) {
        // The destination must be worked out first, since the next line overwrites the `src` that
        // both conditions read. A source of 12 ends as source alpha with inverse source alpha, 13
        // as the reverse, and the renderer's own destination factor is ignored.
        dst = src == 12 ? D3DBLEND_INVSRCALPHA : D3DBLEND_SRCALPHA;
        src = src == 12 ? D3DBLEND_SRCALPHA : D3DBLEND_INVSRCALPHA;
    }
    gl.BlendFunc(FF_BlendFactor(src), FF_BlendFactor(dst));
}

static void FF_ApplyStencil(const uint32_t* rs) {
    // OpenGL takes function, reference and mask in one call, and the three operations in another,
    // so a change to any one of them re-sends the whole group from the kept values. The reference
    // is cut to its low 8 bits.
    gl.StencilFunc(FF_Compare(rs[D3DRS_STENCILFUNC]), static_cast<GLint>(rs[D3DRS_STENCILREF] & 0xFF),
                   rs[D3DRS_STENCILMASK]);
    gl.StencilOp(FF_StencilOp(rs[D3DRS_STENCILFAIL]), FF_StencilOp(rs[D3DRS_STENCILZFAIL]),
                 FF_StencilOp(rs[D3DRS_STENCILPASS]));
}

/*
FF_ApplyRenderState: the OpenGL state of one render state. States that only
shape the shaders or feed their uniforms have nothing to do here.
*/
static void FF_ApplyRenderState(GfxFF* ff, uint32_t state) {
    const uint32_t* rs = ff->renderStates;
    // Reads the value already stored, not an argument, so the caller stores first. That also lets
    // the restore functions and GfxFF_Create re-send a state at any time just by naming it.
    uint32_t value = rs[state];
    switch (state) {
        case D3DRS_ZENABLE: FF_Toggle(GL_DEPTH_TEST, value != 0); break;
        case D3DRS_ZWRITEENABLE: gl.DepthMask(value != 0 ? GL_TRUE : GL_FALSE); break;
        case D3DRS_ZFUNC: gl.DepthFunc(FF_Compare(value)); break;
        case D3DRS_FILLMODE:
            gl.PolygonMode(GL_FRONT_AND_BACK, value == D3DFILL_POINT ? GL_POINT
                                              : value == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
            break;
        case D3DRS_ALPHABLENDENABLE: FF_Toggle(GL_BLEND, value != 0); break;
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND: FF_ApplyBlend(rs); break;
        case D3DRS_BLENDOP: {
            static constexpr GLenum OPS[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                             GL_MIN, GL_MAX};
            // Direct3D's blend operations run from 1 to 5. A state of 0 finds GL_FUNC_ADD in the
            // first entry and anything above 5 falls back to entry 1, also an addition, so the
            // index cannot leave the table.
            gl.BlendEquation(OPS[value <= 5 ? value : 1]);
            break;
        }
        case D3DRS_CULLMODE:
            if (value == D3DCULL_NONE) {
                gl.Disable(GL_CULL_FACE);
            } else {
                // CW: the counter-clockwise faces are the front ones and the
                // clockwise ones are culled; CCW the other way round.
                gl.Enable(GL_CULL_FACE);
                gl.FrontFace(value == D3DCULL_CW ? GL_CCW : GL_CW);
                gl.CullFace(GL_BACK);
            }
            break;
        case D3DRS_ZBIAS:
            // Each step of bias draws a surface nearer by one depth unit.
            FF_Toggle(GL_POLYGON_OFFSET_FILL, value != 0);
            // With a slope factor of 0 the offset is the same over a whole surface. It is negative
            // because smaller depth is nearer: a bias of 2 moves the surface two units towards the
            // viewer. A bias of 0 disables the offset through the toggle.
            gl.PolygonOffset(0.0f, -static_cast<float>(value));
            break;
        case D3DRS_STENCILENABLE: FF_Toggle(GL_STENCIL_TEST, value != 0); break;
        case D3DRS_STENCILFAIL:
        case D3DRS_STENCILZFAIL:
        case D3DRS_STENCILPASS:
        case D3DRS_STENCILFUNC:
        case D3DRS_STENCILREF:
        case D3DRS_STENCILMASK: FF_ApplyStencil(rs); break;
        case D3DRS_STENCILWRITEMASK: gl.StencilMask(value); break;
        case D3DRS_COLORWRITEENABLE:
            // Bits 0 to 3 are red, green, blue and alpha, in the order OpenGL takes them. 0x7, for
            // instance, writes colour and leaves the alpha channel alone.
            gl.ColorMask((value & 1) != 0, (value & 2) != 0, (value & 4) != 0, (value & 8) != 0);
            break;
        case D3DRS_MULTISAMPLEANTIALIAS: FF_Toggle(GL_MULTISAMPLE, value != 0); break;
        default: break;
    }
}

// What the device knows of a state: the values it takes (lowest and
// highest, or a check of their own) and whether it shapes the program.
struct FFStateRule {
    uint32_t state;
    uint32_t lowest, highest;
    bool (*check)(uint32_t value);  // instead of the range when set
    // Must be true for every state that FF_KeyFor or FF_StageKey reads. If one of those were
    // marked false, setting it would leave `dirty` alone and the next draw could go on using the
    // program of the old value.
    bool shapes;
};

constexpr uint32_t FF_ANY = 0xFFFFFFFFu;

// An example: 0x12 is TEXTURE (2) with the complement bit 0x10; nothing lies outside the low six
// bits and the selector is in range, so it is taken. 0x42 has a bit above them and is refused. The
// key gives an argument exactly these six bits, so a wider value would spill into the next field.
static bool FF_ArgKnown(uint32_t arg) {
    // A selector up to SPECULAR with the complement and alpha-replicate bits.
    return (arg & ~static_cast<uint32_t>(0x3F)) == 0 && (arg & 0x0F) <= D3DTA_SPECULAR;
}
// The low half is a coordinate set from 0 to 7 and the high half the way coordinates are
// generated, 0 to 3. 0x20001 passes as set 1 with camera-space positions; the key stores the
// halves in three and two bits.
static bool FF_TexCoordIndexKnown(uint32_t value) { return (value & 0xFFFF) < 8 && (value >> 16) <= 3; }
// With the projected flag taken off, what is left is a count of coordinates from 0 to 4. 0x103 is
// three coordinates, projected. The limit matters later, when FF_VertexText uses the count as an
// index into a table of five entries.
static bool FF_TransformFlagsKnown(uint32_t value) { return (value & ~D3DTTFF_PROJECTED) <= D3DTTFF_COUNT4; }

// States missing from this table are still stored, with a warning, and have no effect on drawing.
// A flag with no upper bound (FF_ANY) accepts any non-zero value as on, since the code that reads
// such states tests against zero.
static constexpr FFStateRule FF_RENDER_RULES[] = {
    {D3DRS_ZENABLE, 0, 2, nullptr, false},
    {D3DRS_FILLMODE, 1, 3, nullptr, false},
    {D3DRS_SHADEMODE, 1, 3, nullptr, false},
    {D3DRS_ZWRITEENABLE, 0, FF_ANY, nullptr, false},
    {D3DRS_ALPHATESTENABLE, 0, FF_ANY, nullptr, true},
    {D3DRS_LASTPIXEL, 0, FF_ANY, nullptr, false},
    {D3DRS_SRCBLEND, 1, 13, nullptr, false},
    {D3DRS_DESTBLEND, 1, 13, nullptr, false},
    {D3DRS_CULLMODE, 1, 3, nullptr, false},
    {D3DRS_ZFUNC, 1, 8, nullptr, false},
    {D3DRS_ALPHAREF, 0, FF_ANY, nullptr, false},
    {D3DRS_ALPHAFUNC, 1, 8, nullptr, true},
    {D3DRS_DITHERENABLE, 0, FF_ANY, nullptr, false},
    {D3DRS_ALPHABLENDENABLE, 0, FF_ANY, nullptr, false},
    {D3DRS_FOGENABLE, 0, FF_ANY, nullptr, true},
    {D3DRS_SPECULARENABLE, 0, FF_ANY, nullptr, false},
    {D3DRS_FOGCOLOR, 0, FF_ANY, nullptr, false},
    {D3DRS_FOGTABLEMODE, 0, 3, nullptr, true},
    {D3DRS_FOGSTART, 0, FF_ANY, nullptr, false},
    {D3DRS_FOGEND, 0, FF_ANY, nullptr, false},
    {D3DRS_FOGDENSITY, 0, FF_ANY, nullptr, false},
    {D3DRS_ZBIAS, 0, 16, nullptr, false},
    {D3DRS_RANGEFOGENABLE, 0, FF_ANY, nullptr, true},
    {D3DRS_STENCILENABLE, 0, FF_ANY, nullptr, false},
    {D3DRS_STENCILFAIL, 1, 8, nullptr, false},
    {D3DRS_STENCILZFAIL, 1, 8, nullptr, false},
    {D3DRS_STENCILPASS, 1, 8, nullptr, false},
    {D3DRS_STENCILFUNC, 1, 8, nullptr, false},
    {D3DRS_STENCILREF, 0, FF_ANY, nullptr, false},
    {D3DRS_STENCILMASK, 0, FF_ANY, nullptr, false},
    {D3DRS_STENCILWRITEMASK, 0, FF_ANY, nullptr, false},
    {D3DRS_TEXTUREFACTOR, 0, FF_ANY, nullptr, false},
    {D3DRS_CLIPPING, 0, FF_ANY, nullptr, false},
    {D3DRS_LIGHTING, 0, FF_ANY, nullptr, true},
    {D3DRS_AMBIENT, 0, FF_ANY, nullptr, false},
    {D3DRS_FOGVERTEXMODE, 0, 3, nullptr, true},
    {D3DRS_COLORVERTEX, 0, FF_ANY, nullptr, true},
    {D3DRS_LOCALVIEWER, 0, FF_ANY, nullptr, true},
    {D3DRS_NORMALIZENORMALS, 0, FF_ANY, nullptr, true},
    {D3DRS_DIFFUSEMATERIALSOURCE, 0, 2, nullptr, true},
    {D3DRS_SPECULARMATERIALSOURCE, 0, 2, nullptr, false},
    {D3DRS_AMBIENTMATERIALSOURCE, 0, 2, nullptr, true},
    {D3DRS_EMISSIVEMATERIALSOURCE, 0, 2, nullptr, true},
    {D3DRS_SOFTWAREVERTEXPROCESSING, 0, FF_ANY, nullptr, false},
    {D3DRS_MULTISAMPLEANTIALIAS, 0, FF_ANY, nullptr, false},
    {D3DRS_COLORWRITEENABLE, 0, 0xF, nullptr, false},
    {D3DRS_BLENDOP, 1, 5, nullptr, false},
};

// Every stage state shapes the program except the sampler's.
static constexpr FFStateRule FF_STAGE_RULES[] = {
    {D3DTSS_COLOROP, D3DTOP_DISABLE, D3DTOP_BLENDCURRENTALPHA, nullptr, true},
    {D3DTSS_COLORARG1, 0, 0, FF_ArgKnown, true},
    {D3DTSS_COLORARG2, 0, 0, FF_ArgKnown, true},
    {D3DTSS_ALPHAOP, D3DTOP_DISABLE, D3DTOP_BLENDCURRENTALPHA, nullptr, true},
    {D3DTSS_ALPHAARG1, 0, 0, FF_ArgKnown, true},
    {D3DTSS_ALPHAARG2, 0, 0, FF_ArgKnown, true},
    {D3DTSS_TEXCOORDINDEX, 0, 0, FF_TexCoordIndexKnown, true},
    {D3DTSS_ADDRESSU, D3DTADDRESS_WRAP, D3DTADDRESS_BORDER, nullptr, false},
    {D3DTSS_ADDRESSV, D3DTADDRESS_WRAP, D3DTADDRESS_BORDER, nullptr, false},
    {D3DTSS_BORDERCOLOR, 0, FF_ANY, nullptr, false},
    {D3DTSS_MAGFILTER, D3DTEXF_POINT, D3DTEXF_ANISOTROPIC, nullptr, false},
    {D3DTSS_MINFILTER, D3DTEXF_POINT, D3DTEXF_ANISOTROPIC, nullptr, false},
    {D3DTSS_MIPFILTER, D3DTEXF_NONE, D3DTEXF_LINEAR, nullptr, false},
    {D3DTSS_MIPMAPLODBIAS, 0, FF_ANY, nullptr, false},
    {D3DTSS_MAXMIPLEVEL, 0, FF_ANY, nullptr, false},
    {D3DTSS_MAXANISOTROPY, 0, FF_ANY, nullptr, false},
    {D3DTSS_TEXTURETRANSFORMFLAGS, 0, 0, FF_TransformFlagsKnown, true},
};

// The table's length is deduced from the array type, so one search serves both tables and neither
// needs a count kept beside it. The scan is linear; null means the device has no rule for the
// state.
template <size_t N>
static const FFStateRule* FF_FindRule(const FFStateRule (&rules)[N], uint32_t state) {
    for (const FFStateRule& rule : rules) {
        if (rule.state == state) {
            return &rule;
        }
    }
    return nullptr;
}

static bool FF_ValueKnown(const FFStateRule& rule, uint32_t value) {
    // A rule with a check ignores its range, which is why those entries carry 0, 0.
    return rule.check != nullptr ? rule.check(value) : value >= rule.lowest && value <= rule.highest;
}

GfxResult GfxFF_SetRenderState(GfxFF* ff, uint32_t state, uint32_t value) {
    if (state >= GFX_RENDER_STATES) {
        return D3DERR_INVALIDCALL;
    }
    // A state the device does not know is kept without effect; a value it
    // does not know leaves the state as it was.
    const FFStateRule* rule = FF_FindRule(FF_RENDER_RULES, state);
    if (rule == nullptr || !FF_ValueKnown(*rule, value)) {
        // Two cases meet here. An unknown value of a known state returns without storing anything,
        // yet still reports success; an unknown state falls through and is stored, so that it can
        // be read back.
        FF_WarnOnce(ff, 1, state, value, "render state");
        if (rule != nullptr) {
            return GFX_OK;
        }
    }
    ff->renderStates[state] = value;
    // The key is not rebuilt here: `dirty` puts that off until the next draw, so a run of changes
    // costs one lookup. States that feed uniforms do not set it, as FF_SetUniforms reads them
    // afresh for each draw.
    if (rule != nullptr && rule->shapes) {
        ff->dirty = true;
    }
    FF_ApplyRenderState(ff, state);
    return GFX_OK;
}

uint32_t GfxFF_GetRenderState(const GfxFF* ff, uint32_t state) {
    // An index outside the table reads as 0, which cannot be told from a state that holds 0.
    // Plat_GfxDeviceGetRenderState reports an error for it instead.
    return state < GFX_RENDER_STATES ? ff->renderStates[state] : 0;
}

void GfxFF_RestoreMasks(GfxFF* ff) {
    // glClear obeys the depth, stencil and colour write masks, as drawing does. This puts all
    // three back to the renderer's values after other code has changed them directly in OpenGL.
    FF_ApplyRenderState(ff, D3DRS_ZWRITEENABLE);
    FF_ApplyRenderState(ff, D3DRS_STENCILWRITEMASK);
    FF_ApplyRenderState(ff, D3DRS_COLORWRITEENABLE);
}

void GfxFF_RestoreState(GfxFF* ff) {
    // Restores the switches named here and the write masks. Functions and factors, such as the
    // depth comparison, the blend factors and the stencil operations, are not sent again, so code
    // that borrows the context has to leave those as it found them.
    static constexpr uint32_t STATES[] = {D3DRS_ZENABLE,  D3DRS_ALPHABLENDENABLE, D3DRS_CULLMODE,
                                          D3DRS_FILLMODE, D3DRS_STENCILENABLE,    D3DRS_ZBIAS};
    for (uint32_t state : STATES) {
        FF_ApplyRenderState(ff, state);
    }
    GfxFF_RestoreMasks(ff);
    // Makes the next GfxFF_Prepare build its key again. The programs stay in the map, so this
    // costs a lookup and no compile.
    ff->current = nullptr;
}

GLuint GfxFF_WhiteTexture(const GfxFF* ff) { return ff->white; }

void GfxFF_SuspendSamplers(GfxFF* ff, int suspend) {
    // A bound sampler object overrides the filtering and wrapping stored in the texture itself.
    // Binding 0 lets a texture's own parameters count, for drawing outside the pipeline; calling
    // again with `suspend` 0 puts the stage samplers back on the same units.
    for (GLuint unit = 0; unit < FF_STAGES; unit++) {
        gl.BindSampler(unit, suspend ? 0 : ff->samplers[unit]);
    }
}

// ---------------------------------------------------------------------------
// Texture-stage states

static void FF_ApplySampler(GfxFF* ff, uint32_t stage) {
    // Every sampler parameter of the stage is derived again from the kept states, whichever one
    // changed. OpenGL's minification filter depends on two Direct3D states at once, so setting
    // parameters one by one would need the others at hand anyway.
    const uint32_t* ss = ff->stageStates[stage];
    GLuint sampler = ff->samplers[stage];
    auto wrap = [](uint32_t mode) -> GLint {
        switch (mode) {
            case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
            case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
            case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
            default: return GL_REPEAT;
        }
    };
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap(ss[D3DTSS_ADDRESSU]));
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap(ss[D3DTSS_ADDRESSV]));
    uint32_t border = ss[D3DTSS_BORDERCOLOR];
    // The border colour is packed as ARGB, while OpenGL wants red, green, blue, alpha as floats.
    // 0xFF000000 becomes (0, 0, 0, 1), opaque black.
    const float colour[4] = {((border >> 16) & 0xFF) / 255.0f, ((border >> 8) & 0xFF) / 255.0f,
                             (border & 0xFF) / 255.0f, ((border >> 24) & 0xFF) / 255.0f};
    gl.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colour);
    // Anisotropic filtering ranks above linear in Direct3D's numbering, so it counts as linear
    // here; its extra samples are asked for separately below.
    bool magLinear = ss[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR;
    bool minLinear = ss[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
    GLint minFilter;
    // Direct3D sets the filter inside a level and between levels apart; OpenGL has one enum for
    // each pair. Linear within and point between gives GL_LINEAR_MIPMAP_NEAREST. With no mip
    // filter the plain GL_LINEAR or GL_NEAREST reads the base level alone.
    switch (ss[D3DTSS_MIPFILTER]) {
        case D3DTEXF_POINT: minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
        case D3DTEXF_LINEAR: minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
        default: minFilter = minLinear ? GL_LINEAR : GL_NEAREST; break;
    }
    gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    gl.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FF_Float(ss[D3DTSS_MIPMAPLODBIAS]));
    // MAXMIPLEVEL names the most detailed level that may be used, and level 0 is the largest
    // image, so it becomes the lower bound on the level of detail. A value of 2 keeps levels 0 and
    // 1 from being sampled.
    gl.SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[D3DTSS_MAXMIPLEVEL]));
    if (ff->anisotropic) {
        bool aniso = ss[D3DTSS_MINFILTER] == D3DTEXF_ANISOTROPIC || ss[D3DTSS_MAGFILTER] == D3DTEXF_ANISOTROPIC;
        // OpenGL rejects an anisotropy below 1, so a state of 0 counts as 1. The parameter is
        // reset to 1 when neither filter is anisotropic, or the sampler would keep the value of an
        // earlier setting.
        uint32_t most = ss[D3DTSS_MAXANISOTROPY] > 0 ? ss[D3DTSS_MAXANISOTROPY] : 1;
        gl.SamplerParameterf(sampler, 0x84FE /* TEXTURE_MAX_ANISOTROPY */, aniso ? static_cast<float>(most) : 1.0f);
    }
}

GfxResult Plat_GfxDeviceSetTextureStageState(PlatGfxDevice* device, uint32_t stage, uint32_t state, uint32_t value) {
    // Range checks come before everything else, since both numbers index stageStates directly.
    if (device == nullptr || stage >= FF_STAGES || state >= GFX_STAGE_STATES) {
        return D3DERR_INVALIDCALL;
    }
    GfxTestHooks* hooks = Plat_GfxGetTestHooks();
    // While the counter is positive, each call with good arguments uses up one and fails before
    // any state is touched. Tests can so see how the renderer copes with a refused state.
    if (hooks->failStageStates > 0) {
        hooks->failStageStates--;
        return D3DERR_INVALIDCALL;
    }
    GfxFF* ff = Gfx_DeviceFF(device);
    const FFStateRule* rule = FF_FindRule(FF_STAGE_RULES, state);
    if (rule == nullptr || !FF_ValueKnown(*rule, value)) {
        FF_WarnOnce(ff, 2 + stage, state, value, "texture-stage state");
        if (rule != nullptr) {
            return GFX_OK;
        }
    }
    // A state without a rule has been warned about and is kept too, so a later read returns it.
    // Known states go on to have an effect.
    ff->stageStates[stage][state] = value;
    if (rule == nullptr) {
        return GFX_OK;
    }
    if (!rule->shapes) {
        // Sampler states take effect at once, on any of the eight stages, and leave the program
        // alone.
        FF_ApplySampler(ff, stage);
    } else if (stage < FF_DRAWN_STAGES) {
        ff->dirty = true;
    } else if (state == D3DTSS_COLOROP && value != D3DTOP_DISABLE) {
        // Stages past the drawn ones accept their states without effect. Turning one on with a
        // colour operation is the case where a visible layer would be missing, so that is the one
        // reported.
        FF_WarnOnce(ff, 10, stage, value, "texture stage beyond the third, colour operation");
    }
    return GFX_OK;
}

GfxResult Plat_GfxDeviceGetTextureStageState(PlatGfxDevice* device, uint32_t stage, uint32_t state, uint32_t* out) {
    if (device == nullptr || out == nullptr || stage >= FF_STAGES || state >= GFX_STAGE_STATES) {
        return D3DERR_INVALIDCALL;
    }
    *out = Gfx_DeviceFF(device)->stageStates[stage][state];
    return GFX_OK;
}

GfxResult Plat_GfxDeviceGetRenderState(PlatGfxDevice* device, uint32_t state, uint32_t* out) {
    if (device == nullptr || out == nullptr || state >= GFX_RENDER_STATES) {
        return D3DERR_INVALIDCALL;
    }
    *out = Gfx_DeviceFF(device)->renderStates[state];
    return GFX_OK;
}

// ---------------------------------------------------------------------------
// Lights and material

GfxResult Plat_GfxDeviceSetLight(PlatGfxDevice* device, uint32_t index, const GfxLight* light) {
    if (device == nullptr || light == nullptr || index >= GFX_LIGHTS) {
        return D3DERR_INVALIDCALL;
    }
    GfxFF* ff = Gfx_DeviceFF(device);
    // An invalid type is refused outright, while a point or spot light is warned about and stored.
    // FF_ShaderLights later passes over the stored ones, so they can be read back but add no
    // light.
    if (light->type < D3DLIGHT_POINT || light->type > D3DLIGHT_DIRECTIONAL) {
        return D3DERR_INVALIDCALL;
    }
    if (light->type != D3DLIGHT_DIRECTIONAL) {
        FF_WarnOnce(ff, 11, index, light->type, "light type (only directional lights shine)");
    }
    ff->lights[index] = *light;
    // The number of directional lights in use is part of the key, and a new type can change it.
    // The light's colours and direction are uniforms and would not need this.
    ff->dirty = true;
    return GFX_OK;
}

GfxResult Plat_GfxDeviceLightEnable(PlatGfxDevice* device, uint32_t index, int32_t enable) {
    if (device == nullptr || index >= GFX_LIGHTS) {
        return D3DERR_INVALIDCALL;
    }
    GfxFF* ff = Gfx_DeviceFF(device);
    ff->lightOn[index] = enable != 0;
    ff->dirty = true;
    return GFX_OK;
}

GfxResult Plat_GfxDeviceGetLight(PlatGfxDevice* device, uint32_t index, GfxLight* out) {
    if (device == nullptr || out == nullptr || index >= GFX_LIGHTS) {
        return D3DERR_INVALIDCALL;
    }
    *out = Gfx_DeviceFF(device)->lights[index];
    return GFX_OK;
}

GfxResult Plat_GfxDeviceGetLightEnable(PlatGfxDevice* device, uint32_t index, int32_t* out) {
    if (device == nullptr || out == nullptr || index >= GFX_LIGHTS) {
        return D3DERR_INVALIDCALL;
    }
    *out = Gfx_DeviceFF(device)->lightOn[index] ? 1 : 0;
    return GFX_OK;
}

GfxResult Plat_GfxDeviceSetMaterial(PlatGfxDevice* device, const GfxMaterial* material) {
    if (device == nullptr || material == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // No `dirty` here: the material reaches the shader through uniforms alone, and FF_SetUniforms
    // sends it with each lit draw.
    Gfx_DeviceFF(device)->material = *material;
    return GFX_OK;
}

// The enabled directional lights that reach the shader, in index order.
static int FF_ShaderLights(const GfxFF* ff, int* out) {
    int count = 0;
    // The scan stops at the third light found, so later ones are left out. With lights 0, 1 and 2
    // on and 1 a point light, `out` gets 0 and 2 and the count is 2. FF_KeyFor and FF_SetUniforms
    // both call this, which keeps the count in the text and the order of the arrays in step.
    for (uint32_t i = 0; i < GFX_LIGHTS && count < FF_SHADER_LIGHTS; i++) {
        if (ff->lightOn[i] && ff->lights[i].type == D3DLIGHT_DIRECTIONAL) {
            out[count++] = static_cast<int>(i);
        }
    }
    return count;
}

// ---------------------------------------------------------------------------
// Programmable shaders

GfxResult Plat_GfxDeviceCreateVertexShader(PlatGfxDevice* device, const GfxVertexElement* elements, uint32_t count,
                                           const char* glsl, uint32_t* handle) {
    // A shader may have no elements, and then a null list is fine. Nothing is compiled here: the
    // text is kept and becomes a program at the first draw that needs it, where a fault is fatal.
    // GfxFF_CheckVertexText is the way to find out earlier.
    if (device == nullptr || glsl == nullptr || handle == nullptr || (count > 0 && elements == nullptr) ||
        count > FF_INPUTS) {
        return D3DERR_INVALIDCALL;
    }
    for (uint32_t i = 0; i < count; i++) {
        // These limits are relied on later without further checks: `reg` becomes a bit in a 32-bit
        // mask and an attribute location, `stream` indexes the draw's buffer array, and `type`
        // selects the format in FF_DeclaredInput.
        if (elements[i].reg >= FF_INPUTS || elements[i].type > D3DVSDT_SHORT4 || elements[i].stream >= GFX_STREAMS) {
            return D3DERR_INVALIDCALL;
        }
    }
    GfxFF* ff = Gfx_DeviceFF(device);
    GfxFFShader shader{true, std::vector<GfxVertexElement>(elements, elements + count), glsl};
    uint32_t index = 0;
    // Takes the first free slot before growing the vector. With shaders 0 and 2 live and 1
    // deleted, the new one becomes index 1 and gets the handle GFX_SHADER_HANDLE_BIT | 1.
    while (index < ff->shaders.size() && ff->shaders[index].live) {
        index++;
    }
    if (index == ff->shaders.size()) {
        ff->shaders.push_back(shader);
    } else {
        ff->shaders[index] = shader;
    }
    *handle = GFX_SHADER_HANDLE_BIT | index;
    return GFX_OK;
}

GfxResult Plat_GfxDeviceDeleteVertexShader(PlatGfxDevice* device, uint32_t handle) {
    if (device == nullptr || (handle & GFX_SHADER_HANDLE_BIT) == 0) {
        return D3DERR_INVALIDCALL;
    }
    GfxFF* ff = Gfx_DeviceFF(device);
    uint32_t index = handle & ~GFX_SHADER_HANDLE_BIT;
    if (index >= ff->shaders.size() || !ff->shaders[index].live) {
        return D3DERR_INVALIDCALL;
    }
    // Assigning an empty shader clears `live` and frees the text and element list, while the slot
    // stays so that the other handles keep their indices.
    ff->shaders[index] = GfxFFShader{};
    // Programs built from it go too: a later shader may reuse the index.
    for (auto it = ff->programs.begin(); it != ff->programs.end();) {
        // The key stores index + 1, hence the comparison. erase returns the next element, so the
        // iterator advances in one branch or the other and not in both. One shader can own several
        // programs, one for each pixel-stage variant it was drawn with.
        if ((it->first.words[0] >> 32) == index + 1) {
            gl.DeleteProgram(it->second.name);
            it = ff->programs.erase(it);
        } else {
            ++it;
        }
    }
    // The pointer may have led to a program just erased. Clearing it sends the next draw through
    // the lookup, where a handle to the dead slot is refused by FF_KeyFor.
    ff->current = nullptr;
    ff->dirty = true;
    return GFX_OK;
}

GfxResult Plat_GfxDeviceSetVertexShaderConstant(PlatGfxDevice* device, uint32_t reg, const float* values,
                                                uint32_t count) {
    // The check on `reg` has to come first, since the subtraction is unsigned and would wrap for a
    // larger one. Starting two registers before the end, a count of 2 passes and 3 is refused. The
    // values go to the GPU at the next draw, so no program is affected.
    if (device == nullptr || values == nullptr || reg > GFX_SHADER_CONSTANTS || count > GFX_SHADER_CONSTANTS - reg) {
        return D3DERR_INVALIDCALL;
    }
    std::memcpy(Gfx_DeviceFF(device)->constants[reg], values, sizeof(float) * 4 * count);
    return GFX_OK;
}

// ---------------------------------------------------------------------------
// The state key
//
// words[0]: bits 0-1 position (1 XYZ, 2 XYZRHW), 2 normal, 3 diffuse, 4-5
// texture sets, 6 lighting, 7-8 lights, 9 colour from the vertex, 10-15 the
// diffuse, ambient and emissive sources, 16 normalize, 17 local viewer, 18-19
// fog mode, 20 range fog, 21-24 alpha function (0: no test); bits 32-63 the
// programmable shader + 1. words[1..3]: the stages (FF_StageKey), bit 43 set
// where the stage samples a cube texture.

static uint64_t FF_StageKey(const uint32_t* ss, bool vertexPart) {
    // Bits 0-4 colour operation, 5-10 and 11-16 its arguments, 17-21 alpha operation, 22-27 and
    // 28-33 its arguments. The default first stage (MODULATE 4, TEXTURE 2, CURRENT 1) gives 4 + (2
    // << 5) + (1 << 11) = 2116 for the colour half. FF_UsesTexture, FF_PixelText and FF_VertexText
    // take the fields out with the same shifts, so a change here has to be made there too.
    uint64_t key = static_cast<uint64_t>(ss[D3DTSS_COLOROP] & 0x1F) |
                   (static_cast<uint64_t>(ss[D3DTSS_COLORARG1] & 0x3F) << 5) |
                   (static_cast<uint64_t>(ss[D3DTSS_COLORARG2] & 0x3F) << 11) |
                   (static_cast<uint64_t>(ss[D3DTSS_ALPHAOP] & 0x1F) << 17) |
                   (static_cast<uint64_t>(ss[D3DTSS_ALPHAARG1] & 0x3F) << 22) |
                   (static_cast<uint64_t>(ss[D3DTSS_ALPHAARG2] & 0x3F) << 28);
    if (vertexPart) {
        uint32_t tci = ss[D3DTSS_TEXCOORDINDEX];
        uint32_t ttf = ss[D3DTSS_TEXTURETRANSFORMFLAGS];
        // Bits 34-36 coordinate set, 37-38 generation, 39-41 count, 42 projected. A programmable
        // shader writes its own coordinates, so for it the first three are left out; otherwise
        // equal programs would be compiled under different keys. The projected bit stays in both
        // cases because the pixel text divides by it.
        key |= (static_cast<uint64_t>(tci & 7) << 34) | (static_cast<uint64_t>((tci >> 16) & 3) << 37) |
               (static_cast<uint64_t>(ttf & 7) << 39) | (static_cast<uint64_t>((ttf >> 8) & 1) << 42);
    } else if (ss[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) {
        key |= 1ull << 42;
    }
    return key;
}

static bool FF_KeyFor(const GfxFF* ff, uint32_t shader, uint32_t cubeStages, GfxFFKey* key) {
    const uint32_t* rs = ff->renderStates;
    // Fields that do not apply are left at zero, and the comparison covers the whole key, so
    // leftovers from the stack would make equal states look different.
    std::memset(key, 0, sizeof(*key));
    uint64_t& w = key->words[0];
    bool programmable = (shader & GFX_SHADER_HANDLE_BIT) != 0;
    bool rhw = false;
    if (programmable) {
        uint32_t index = shader & ~GFX_SHADER_HANDLE_BIT;
        if (index >= ff->shaders.size() || !ff->shaders[index].live) {
            return false;
        }
        // Adding 1 keeps 0 free to mean the fixed-function vertex stage: the shader at index 0
        // gives 1 here.
        w |= static_cast<uint64_t>(index + 1) << 32;
    } else {
        // These three bits of the layout hold the kind of position. Plain and pretransformed
        // positions are drawn; other kinds, such as those with blend weights, return false and the
        // draw is refused. Nothing is compiled in that case.
        uint32_t position = shader & 0x00E;
        if (position != D3DFVF_XYZ && position != D3DFVF_XYZRHW) {
            return false;
        }
        rhw = position == D3DFVF_XYZRHW;
        uint32_t sets = (shader >> 8) & 0xF;
        w |= rhw ? 2u : 1u;
        w |= (shader & D3DFVF_NORMAL) ? 4u : 0u;
        w |= (shader & D3DFVF_DIFFUSE) ? 8u : 0u;
        // The field has two bits, so three or more sets count as 3; without the limit a fourth set
        // would run into the lighting bit. The layout 0x112 (XYZ, normal, one set) with lighting
        // off gives 1 + 4 + 16 = 21 before the flags from bit 16 up.
        w |= static_cast<uint64_t>(sets < 3 ? sets : 3) << 4;
        // Pretransformed vertices are not lit. Their lighting fields stay zero even when the state
        // is on, so turning lights on and off does not multiply their programs. The same holds for
        // unlit draws and the material sources.
        if (!rhw && rs[D3DRS_LIGHTING]) {
            int lights[FF_SHADER_LIGHTS];
            w |= 1u << 6;
            w |= static_cast<uint64_t>(FF_ShaderLights(ff, lights)) << 7;
            w |= rs[D3DRS_COLORVERTEX] ? (1u << 9) : 0u;
            w |= static_cast<uint64_t>(rs[D3DRS_DIFFUSEMATERIALSOURCE] & 3) << 10;
            w |= static_cast<uint64_t>(rs[D3DRS_AMBIENTMATERIALSOURCE] & 3) << 12;
            w |= static_cast<uint64_t>(rs[D3DRS_EMISSIVEMATERIALSOURCE] & 3) << 14;
        }
        // A layout without normals has nothing to normalize, so the flag is dropped there rather
        // than splitting the key.
        w |= rs[D3DRS_NORMALIZENORMALS] && (shader & D3DFVF_NORMAL) ? (1u << 16) : 0u;
        w |= rs[D3DRS_LOCALVIEWER] ? (1u << 17) : 0u;
        if (rs[D3DRS_FOGENABLE] && !rhw) {
            // Table fog wins over vertex fog when both are set. Either way the factor is computed
            // per vertex by FF_VertexText; the two states differ here just in which one supplies
            // the mode.
            uint32_t mode = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
            w |= static_cast<uint64_t>(mode & 3) << 18;
            w |= rs[D3DRS_RANGEFOGENABLE] ? (1u << 20) : 0u;
        }
    }
    if (programmable && rs[D3DRS_FOGENABLE]) {
        // Any mode other than 0 makes FF_PixelText blend in the fog colour, and that is all this
        // value does for a programmable shader: its own text must write ff_fog.
        w |= 3ull << 18;  // the shader's own fog factor
    }
    // A test that lets everything through is recorded as no test. Leaving out the `discard` also
    // lets the GPU settle depth before it runs the pixel shader.
    if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS) {
        w |= static_cast<uint64_t>(rs[D3DRS_ALPHAFUNC] & 0xF) << 21;
    }
    // Stages after the first disabled one take no part.
    for (int s = 0; s < FF_DRAWN_STAGES; s++) {
        if (ff->stageStates[s][D3DTSS_COLOROP] == D3DTOP_DISABLE) {
            break;
        }
        // Words after the break stay zero. A live stage has an operation of at least 2 in its low
        // bits, so a zero operation tells both text builders that the stage is off.
        key->words[1 + s] = FF_StageKey(ff->stageStates[s], !programmable);
        if ((cubeStages >> s) & 1) key->words[1 + s] |= 1ull << 43;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Shader text

static const char* FF_Arg(uint32_t arg, int stage, std::string* scratch) {
    // Writes the GLSL for one argument into `scratch`; the pointer returned belongs to that string
    // and lasts until it changes. For TEXTURE the name is the stage's own sample, which exists in
    // the text if FF_UsesTexture said yes for that stage. TEXTURE with the complement bit in stage
    // 0 gives (vec4(1.0) - t0).
    const char* base;
    switch (arg & 0x0F) {
        case D3DTA_DIFFUSE: base = "ff_diffuse"; break;
        case D3DTA_CURRENT: base = "current"; break;
        case D3DTA_TEXTURE: base = stage == 0 ? "t0" : stage == 1 ? "t1" : "t2"; break;
        case D3DTA_TFACTOR: base = "u_tfactor"; break;
        case D3DTA_SPECULAR: base = "ff_specular"; break;
        default: base = "vec4(0.0)"; break;
    }
    *scratch = base;
    if (arg & D3DTA_ALPHAREPLICATE) {
        *scratch = "(" + *scratch + ").aaaa";
    }
    if (arg & D3DTA_COMPLEMENT) {
        *scratch = "(vec4(1.0) - " + *scratch + ")";
    }
    return scratch->c_str();
}

// The result is an unbracketed expression, meant to stand alone on the right of an assignment;
// placing it inside a larger one would need brackets. `part` picks .rgb or .a after the whole
// argument, so the same table serves colour and alpha. Range is not handled here: FF_PixelText
// clamps each stage's result to 0..1.
static std::string FF_Op(uint32_t op, const std::string& a1, const std::string& a2, int stage, const char* part) {
    std::string t = std::string("t") + static_cast<char>('0' + stage);
    std::string x = "(" + a1 + ")" + part;
    std::string y = "(" + a2 + ")" + part;
    switch (op) {
        case D3DTOP_SELECTARG1: return x;
        case D3DTOP_SELECTARG2: return y;
        case D3DTOP_MODULATE: return x + " * " + y;
        case D3DTOP_MODULATE2X: return x + " * " + y + " * 2.0";
        case D3DTOP_MODULATE4X: return x + " * " + y + " * 4.0";
        case D3DTOP_ADD: return x + " + " + y;
        // The offset lets an argument darken as well as brighten: 0.5 leaves the other one
        // unchanged, and 0.6 with 0.3 gives 0.4.
        case D3DTOP_ADDSIGNED: return x + " + " + y + " - 0.5";
        case D3DTOP_ADDSIGNED2X: return "(" + x + " + " + y + " - 0.5) * 2.0";
        case D3DTOP_SUBTRACT: return x + " - " + y;
        // Adds without passing 1: two arguments of 0.5 give 0.5 + 0.5 - 0.25 = 0.75.
        case D3DTOP_ADDSMOOTH: return x + " + " + y + " - " + x + " * " + y;
        // The blends weigh the first argument by the alpha and the second by the rest. GLSL's mix
        // takes the far end second, so the arguments appear swapped: with an alpha of 0.25 the
        // result is a quarter of the first and three quarters of the second.
        case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + y + ", " + x + ", ff_diffuse.a)";
        case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + y + ", " + x + ", " + t + ".a)";
        case D3DTOP_BLENDFACTORALPHA: return "mix(" + y + ", " + x + ", u_tfactor.a)";
        case D3DTOP_BLENDTEXTUREALPHAPM: return x + " + " + y + " * (1.0 - " + t + ".a)";
        case D3DTOP_BLENDCURRENTALPHA: return "mix(" + y + ", " + x + ", current.a)";
        default: return std::string("current") + part;  // DISABLE: the alpha goes on unchanged
    }
}

// Decides whether the tN variable is declared at all, so it must say yes whenever FF_Arg or FF_Op
// could name it. The four arguments are tested even if the operation ignores them, which at worst
// costs an extra sample. A new operation that reads the texture's alpha has to be added to the
// list here, or the text will not compile.
static bool FF_UsesTexture(uint64_t stageKey) {
    uint32_t cop = stageKey & 0x1F;
    uint32_t aop = (stageKey >> 17) & 0x1F;
    auto texArg = [](uint64_t arg) { return (arg & 0x0F) == D3DTA_TEXTURE; };
    return texArg(stageKey >> 5) || texArg(stageKey >> 11) || texArg(stageKey >> 22) || texArg(stageKey >> 28) ||
           cop == D3DTOP_BLENDTEXTUREALPHA || cop == D3DTOP_BLENDTEXTUREALPHAPM ||
           aop == D3DTOP_BLENDTEXTUREALPHA || aop == D3DTOP_BLENDTEXTUREALPHAPM;
}

// The pixel text declares the same names and types as inputs, and both kinds of vertex text share
// this one list. The two must agree name for name, or the program does not link.
static const char* FF_SHARED_OUTPUTS =
    "out vec4 ff_diffuse;\nout vec4 ff_specular;\nout vec4 ff_tex0;\nout vec4 ff_tex1;\nout vec4 ff_tex2;\n"
    "out float ff_fog;\n";
// A programmable shader's main() runs as ff_main() behind one that first
// clears the specular colour, which most shaders leave unwritten.
static const char* FF_PROGRAMMABLE_MAIN_RENAME = "#define main ff_main\n";
// The #undef has to come before the real main(), or the macro would rename that too and leave the
// shader without an entry point. The text begins with a newline because a directive needs a line
// of its own and the shader's text may end without one.
static const char* FF_PROGRAMMABLE_MAIN =
    "\n#undef main\nvoid main() {\n    ff_specular = vec4(0.0);\n    ff_main();\n}\n";
// The programmable shaders' position output: invariant, so that passes of
// different shaders that compute a position the same way meet a
// less-or-equal depth test exactly.
static const char* FF_PROGRAMMABLE_EMIT =
    "invariant gl_Position;\n"
    "void ff_emit(vec4 p) { gl_Position = vec4(p.xy, 2.0 * p.z - p.w, p.w); }\n";

/*
FF_PixelText: the texture stages, alpha test and fog of a key; the same for
fixed-function and programmable vertex stages.
*/
static std::string FF_PixelText(const GfxFFKey& key) {
    std::string s = "#version 330 core\n"
                    "in vec4 ff_diffuse;\nin vec4 ff_specular;\nin vec4 ff_tex0;\nin vec4 ff_tex1;\nin vec4 ff_tex2;\n"
                    "in float ff_fog;\n";
    // A stage holding a cube texture samples it with three coordinates.
    for (int stage = 0; stage < FF_DRAWN_STAGES; stage++) {
        const bool cube = (key.words[1 + stage] >> 43) & 1;
        s += std::string(cube ? "uniform samplerCube u_tex" : "uniform sampler2D u_tex") +
             static_cast<char>('0' + stage) + ";\n";
    }
    // `current` carries the running colour from stage to stage and starts as the vertex colour, so
    // with every stage off the vertex colour is what is drawn.
    s += "uniform vec4 u_tfactor;\nuniform float u_alphaRef;\nuniform vec3 u_fogColour;\n"
         "out vec4 result;\n"
         "void main() {\n"
         "    vec4 current = ff_diffuse;\n";
    for (int stage = 0; stage < FF_DRAWN_STAGES; stage++) {
        uint64_t sk = key.words[1 + stage];
        uint32_t cop = sk & 0x1F;
        // A zero word is a stage switched off by FF_KeyFor. Stopping at the first one matches the
        // rule there that nothing after it takes part.
        if (cop == 0 || cop == D3DTOP_DISABLE) {
            break;
        }
        char n = static_cast<char>('0' + stage);
        if (FF_UsesTexture(sk)) {
            std::string coord = std::string("ff_tex") + n;
            // A cube texture takes a direction, whose length does not matter, so it wins over the
            // projected flag and is not divided. Otherwise a projected stage divides by w, where
            // FF_VertexText has put the last counted coordinate.
            std::string uv = (sk >> 43) & 1   ? coord + ".xyz"
                             : (sk >> 42) & 1 ? "(" + coord + ".xy / " + coord + ".w)"
                                              : coord + ".xy";
            s += std::string("    vec4 t") + n + " = texture(u_tex" + n + ", " + uv + ");\n";
        }
        std::string a1, a2, b1, b2;
        FF_Arg((sk >> 5) & 0x3F, stage, &a1);
        FF_Arg((sk >> 11) & 0x3F, stage, &a2);
        FF_Arg((sk >> 22) & 0x3F, stage, &b1);
        FF_Arg((sk >> 28) & 0x3F, stage, &b2);
        // The braces give each stage its own `c` and `a`. Both are computed before `current` is
        // assigned, so the alpha operation still sees the previous stage's result and not the
        // colour just made.
        s += "    {\n        vec3 c = " + FF_Op(cop, a1, a2, stage, ".rgb") + ";\n";
        s += "        float a = " + FF_Op((sk >> 17) & 0x1F, b1, b2, stage, ".a") + ";\n";
        s += "        current = clamp(vec4(c, a), 0.0, 1.0);\n    }\n";
    }
    uint32_t alphaFunc = (key.words[0] >> 21) & 0xF;
    if (alphaFunc != 0) {
        static const char* TESTS[] = {"false", "false", "<", "==", "<=", ">", "!=", ">=", "true"};
        // Brings alpha back to a whole number from 0 to 255, the scale of the reference: 0.5 gives
        // floor(128.0) = 128. Without the rounding an EQUAL test would hardly ever match an
        // interpolated alpha.
        s += "    float alpha8 = floor(current.a * 255.0 + 0.5);\n";
        if (alphaFunc == D3DCMP_NEVER) {
            s += "    discard;\n";
        } else {
            // The table holds the comparison that lets a pixel pass, and the text negates it:
            // GREATER with a reference of 127 keeps 128 and discards 127.
            s += std::string("    if (!(alpha8 ") + TESTS[alphaFunc < 9 ? alphaFunc : 8] + " u_alphaRef)) discard;\n";
        }
    }
    if (((key.words[0] >> 18) & 3) != 0) {
        // Fog comes after the stages and the alpha test and leaves alpha alone, so it neither
        // affects which pixels survive nor changes blending weights. A factor of 1 is clear and 0
        // is pure fog colour.
        s += "    current.rgb = mix(u_fogColour, current.rgb, ff_fog);\n";
    }
    s += "    result = current;\n}\n";
    return s;
}

static std::string FF_VertexText(const GfxFFKey& key) {
    // The text depends on the key alone, with no look at the device's state, so a program found
    // later by the same key is the right one. The attribute locations written below are those
    // FF_SetupInputs uses: 0 position, 1 normal, 2 diffuse, 3 and 4 the texture sets.
    uint64_t w = key.words[0];
    bool rhw = (w & 3) == 2;
    bool normal = (w & 4) != 0;
    bool diffuse = (w & 8) != 0;
    uint32_t sets = (w >> 4) & 3;
    bool lighting = (w >> 6) & 1;
    uint32_t lights = (w >> 7) & 3;
    uint32_t fog = (w >> 18) & 3;
    std::string s = "#version 330 core\nlayout(location = 0) in vec4 a_position;\n";
    if (normal) {
        s += "layout(location = 1) in vec3 a_normal;\n";
    }
    if (diffuse) {
        s += "layout(location = 2) in vec4 a_diffuse;\n";
    }
    // The key may say three sets, but two are declared and read; a stage that asks for a later one
    // gets fixed coordinates further down.
    for (uint32_t i = 0; i < sets && i < 2; i++) {
        s += "layout(location = " + std::to_string(3 + i) + ") in vec2 a_tex" + std::to_string(i) + ";\n";
    }
    s += "uniform mat4 u_worldView;\nuniform mat4 u_projection;\nuniform mat3 u_normalMatrix;\n"
         "uniform mat4 u_texMatrix[3];\nuniform vec4 u_screen;\nuniform vec4 u_ambient;\n"
         "uniform vec4 u_matDiffuse;\nuniform vec4 u_matAmbient;\nuniform vec4 u_matEmissive;\n"
         "uniform vec3 u_lightDir[3];\nuniform vec4 u_lightDiffuse[3];\nuniform vec4 u_lightAmbient[3];\n"
         "uniform vec4 u_fogParams;\n";
    s += FF_SHARED_OUTPUTS;
    s += "void main() {\n";
    s += "    ff_specular = vec4(0.0);\n";
    s += std::string("    vec4 vertexColour = ") + (diffuse ? "a_diffuse" : "vec4(1.0)") + ";\n";
    if (rhw) {
        // With a 640-wide viewport at 0, x = 319.5 gives p.x = 320 / 640 = 0.5 and clip x = 0, the
        // middle. y is turned over because the screen counts downwards. Multiplying all four parts
        // by w is undone by the GPU's division, which leaves the position as it was but
        // interpolates with perspective; an rhw of 0 counts as w = 1. `n` and `eye` are declared
        // so that generated coordinates below still compile.
        s += "    float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;\n"
             "    vec2 p = (a_position.xy + 0.5 - u_screen.xy) / u_screen.zw;\n"
             "    gl_Position = vec4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 2.0 * a_position.z - 1.0, 1.0) * w;\n"
             "    vec3 n = vec3(0.0);\n    vec4 eye = vec4(0.0, 0.0, 0.0, 1.0);\n"
             "    ff_diffuse = vertexColour;\n    ff_fog = 1.0;\n";
    } else {
        // Stretches depth from 0..w to -w..w: at the near plane z = 0 gives -w, at the far plane z
        // = w gives w. `eye` is kept because lighting, fog and generated coordinates all work in
        // camera space.
        s += "    vec4 eye = u_worldView * vec4(a_position.xyz, 1.0);\n"
             "    vec4 clip = u_projection * eye;\n"
             "    gl_Position = vec4(clip.xy, 2.0 * clip.z - clip.w, clip.w);\n";
        s += normal ? "    vec3 n = u_normalMatrix * a_normal;\n" : "    vec3 n = vec3(0.0);\n";
        // The length test avoids dividing by zero: a zero normal, also what a singular matrix
        // gives, stays zero and simply receives no diffuse light.
        if ((w >> 16) & 1) {
            s += "    if (dot(n, n) > 0.0) n = normalize(n);\n";
        }
        if (lighting) {
            // A colour comes from the vertex when colour-from-vertex is on, the layout has a
            // diffuse colour and the source is COLOR1; in any other case the material supplies it.
            // Testing `diffuse` matters, since a_diffuse is not declared without it.
            auto source = [&](uint32_t src, const char* material) -> std::string {
                bool fromVertex = ((w >> 9) & 1) && diffuse && src == D3DMCS_COLOR1;
                return fromVertex ? "a_diffuse" : material;
            };
            s += "    vec4 md = " + source((w >> 10) & 3, "u_matDiffuse") + ";\n";
            s += "    vec4 ma = " + source((w >> 12) & 3, "u_matAmbient") + ";\n";
            s += "    vec4 me = " + source((w >> 14) & 3, "u_matEmissive") + ";\n";
            // Light independent of direction comes first: the emissive colour and the scene's
            // ambient. The loop then adds each light's ambient and diffuse parts, so with no
            // lights enabled a surface still shows this much.
            s += "    vec3 lit = me.rgb + u_ambient.rgb * ma.rgb;\n";
            for (uint32_t k = 0; k < lights; k++) {
                std::string i = std::to_string(k);
                // The loop is unrolled into text, with the count fixed by the key. u_lightDir
                // points towards the light, so the dot product is positive on lit faces, and max()
                // keeps those turned away from subtracting light.
                s += "    lit += u_lightAmbient[" + i + "].rgb * ma.rgb + u_lightDiffuse[" + i +
                     "].rgb * md.rgb * max(dot(n, u_lightDir[" + i + "]), 0.0);\n";
            }
            // Alpha is that of the diffuse source and is not touched by the lights. Clamping here,
            // before interpolation, keeps overbright vertices from bleeding across a triangle.
            s += "    ff_diffuse = clamp(vec4(lit, md.a), 0.0, 1.0);\n";
        } else {
            s += "    ff_diffuse = vertexColour;\n";
        }
        // Range fog measures the true distance from the camera, so it does not shift as the view
        // turns; the other choice is depth along the view axis.
        std::string distance = (w >> 20) & 1 ? "length(eye.xyz)" : "eye.z";
        switch (fog) {
            case D3DFOG_LINEAR:
                // u_fogParams holds start, end, 1 / (end - start) and density. With start 10 and
                // end 50 the scale is 0.025: a distance of 20 gives (50 - 20) * 0.025 = 0.75, and
                // beyond 50 the value is negative and clamps to 0, full fog.
                s += "    ff_fog = clamp((u_fogParams.y - " + distance + ") * u_fogParams.z, 0.0, 1.0);\n";
                break;
            case D3DFOG_EXP: s += "    ff_fog = clamp(exp(-u_fogParams.w * " + distance + "), 0.0, 1.0);\n"; break;
            case D3DFOG_EXP2:
                s += "    float fd = u_fogParams.w * " + distance + ";\n    ff_fog = clamp(exp(-fd * fd), 0.0, 1.0);\n";
                break;
            default: s += "    ff_fog = 1.0;\n"; break;
        }
    }
    for (int stage = 0; stage < FF_DRAWN_STAGES; stage++) {
        uint64_t sk = key.words[1 + stage];
        std::string out = "ff_tex" + std::to_string(stage);
        // Stages that are off still write their output, so that no input of the pixel stage is
        // left undefined.
        if ((sk & 0x1F) == 0) {
            s += "    " + out + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
            continue;
        }
        uint32_t index = (sk >> 34) & 7;
        uint32_t gen = (sk >> 37) & 3;
        uint32_t count = (sk >> 39) & 7;
        std::string in;
        // The key keeps the generation mode without its 16-bit shift; putting it back lets the
        // cases use Direct3D's own constants.
        switch (gen << 16) {
            case D3DTSS_TCI_CAMERASPACENORMAL: in = "vec4(n, 1.0)"; break;
            case D3DTSS_TCI_CAMERASPACEPOSITION: in = "vec4(eye.xyz, 1.0)"; break;
            case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR:
                in = (w >> 17) & 1 ? "vec4(reflect(normalize(eye.xyz), n), 1.0)"
                                   : "vec4(reflect(vec3(0.0, 0.0, 1.0), n), 1.0)";
                break;
            default:
                // Two coordinates carry on as (u, v, 1, 0): a texture matrix
                // moves them by its third row.
                in = index < sets && index < 2 ? "vec4(a_tex" + std::to_string(index) + ", 1.0, 0.0)"
                                               : "vec4(0.0, 0.0, 1.0, 0.0)";
                break;
        }
        // A count of 0 means that no texture matrix applies, and the coordinates pass on as they
        // are.
        if (count != 0) {
            s += "    " + out + " = u_texMatrix[" + std::to_string(stage) + "] * " + in + ";\n";
            if ((sk >> 42) & 1) {
                // Projected: the last counted coordinate divides the others.
                static const char* LAST[] = {"w", "x", "y", "z", "w"};
                // With a count of 3, z is copied into w, and FF_PixelText divides x and y by it.
                // With 4 the last one is w already and the line changes nothing.
                s += "    " + out + ".w = " + out + "." + LAST[count] + ";\n";
            }
        } else {
            s += "    " + out + " = " + in + ";\n";
        }
    }
    s += "}\n";
    return s;
}

static std::string FF_ProgrammableText(const GfxFFShader& shader) {
    std::string s = "#version 330 core\n";
    // Each declared register becomes an input at the location of the same number, where
    // FF_DeclaredInput points it. The inputs are vec4 whatever the stream holds; OpenGL fills
    // missing parts with 0, 0, 1.
    for (const GfxVertexElement& e : shader.elements) {
        s += "layout(location = " + std::to_string(e.reg) + ") in vec4 v" + std::to_string(e.reg) + ";\n";
    }
    s += "uniform vec4 c[" + std::to_string(GFX_SHADER_CONSTANTS) + "];\n";
    s += FF_SHARED_OUTPUTS;
    s += FF_PROGRAMMABLE_EMIT;
    s += FF_PROGRAMMABLE_MAIN_RENAME;
    // Restarts the compiler's line count, so that the numbers in its log refer to the shader's own
    // text and not to the lines put before it. The outputs, ff_emit and the renaming must all come
    // before that text, since it uses them.
    s += "#line 1\n";
    s += shader.text;
    s += FF_PROGRAMMABLE_MAIN;
    return s;
}

/*
GfxFF_CheckVertexText: compiles a programmable shader's text on its own, with
every input register declared, so that a fault shows when the shader is made
rather than at its first draw. 1 when it compiled; else 0 with the
compiler's log in `log`.
*/
int GfxFF_CheckVertexText(const char* text, char* log, size_t logSize) {
    std::string s = "#version 330 core\n";
    // The declaration is not known here, so all sixteen registers are offered. The rest is put
    // together in the same order as in FF_ProgrammableText; the two should be changed together, or
    // a text could pass here and fail at its draw.
    for (uint32_t reg = 0; reg < FF_INPUTS; reg++) {
        s += "layout(location = " + std::to_string(reg) + ") in vec4 v" + std::to_string(reg) + ";\n";
    }
    s += "uniform vec4 c[" + std::to_string(GFX_SHADER_CONSTANTS) + "];\n";
    s += FF_SHARED_OUTPUTS;
    s += FF_PROGRAMMABLE_EMIT;
    s += FF_PROGRAMMABLE_MAIN_RENAME;
    s += "#line 1\n";
    s += text;
    s += FF_PROGRAMMABLE_MAIN;
    GLuint shader = gl.CreateShader(GL_VERTEX_SHADER);
    const char* source = s.c_str();
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok && log != nullptr && logSize > 0) {
        // The log is cut to `logSize` with its terminator, and is written on failure alone; after
        // a success `log` keeps whatever it held. The log may be null when the caller wants just
        // the answer.
        log[0] = '\0';
        gl.GetShaderInfoLog(shader, static_cast<GLsizei>(logSize), nullptr, log);
    }
    gl.DeleteShader(shader);
    return ok ? 1 : 0;
}

/*
FF_Compile: one program from its two texts. A text that does not compile or
link is a fault of the device itself (the texts are generated) or of a
programmable shader: a fatal error with the compiler's log.
*/
static GLuint FF_Compile(const std::string& vertexText, const std::string& pixelText) {
    GLuint program = gl.CreateProgram();
    const std::string* texts[2] = {&vertexText, &pixelText};
    GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; i++) {
        GLuint shader = gl.CreateShader(kinds[i]);
        const char* text = texts[i]->c_str();
        gl.ShaderSource(shader, 1, &text, nullptr);
        gl.CompileShader(shader);
        GLint ok = 0;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = "";
            gl.GetShaderInfoLog(shader, sizeof(log), nullptr, log);
            // The log comes before the source, so if the message is longer than Gfx_Fatal's buffer
            // it is the end of the source that is cut. Gfx_Fatal aborts, so the code below runs
            // with a compiled shader.
            Gfx_Fatal("Gfx: the %s shader did not compile:\n%s\n%s", i == 0 ? "vertex" : "pixel", log, text);
        }
        gl.AttachShader(program, shader);
        // OpenGL only marks an attached shader for deletion and frees it along with the program,
        // so no shader names need keeping and glDeleteProgram cleans up everything.
        gl.DeleteShader(shader);
    }
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2048] = "";
        gl.GetProgramInfoLog(program, sizeof(log), nullptr, log);
        Gfx_Fatal("Gfx: the shaders did not link:\n%s", log);
    }
    return program;
}

static GfxFFProgram FF_MakeProgram(GfxFF* ff, const GfxFFKey& key) {
    uint32_t shaderIndex = static_cast<uint32_t>(key.words[0] >> 32);
    // Undoes the + 1 of FF_KeyFor. The slot was checked as live when the key was made, in the same
    // GfxFF_Prepare call.
    std::string vertex = shaderIndex != 0 ? FF_ProgrammableText(ff->shaders[shaderIndex - 1]) : FF_VertexText(key);
    GfxFFProgram p{};
    p.name = FF_Compile(vertex, FF_PixelText(key));
    auto at = [&](const char* name) { return gl.GetUniformLocation(p.name, name); };
    p.worldView = at("u_worldView");
    p.projection = at("u_projection");
    p.normalMatrix = at("u_normalMatrix");
    p.texMatrix = at("u_texMatrix");
    p.screen = at("u_screen");
    p.ambient = at("u_ambient");
    p.matDiffuse = at("u_matDiffuse");
    p.matAmbient = at("u_matAmbient");
    p.matEmissive = at("u_matEmissive");
    p.lightDir = at("u_lightDir");
    p.lightDiffuse = at("u_lightDiffuse");
    p.lightAmbient = at("u_lightAmbient");
    p.fogParams = at("u_fogParams");
    p.tfactor = at("u_tfactor");
    p.alphaRef = at("u_alphaRef");
    p.fogColour = at("u_fogColour");
    p.constants = at("c");
    // glUniform1i writes to the program in use, so it has to be bound first. Stage n reads texture
    // unit n for good, which is why this is done once here and not with each draw's uniforms.
    gl.UseProgram(p.name);
    for (int i = 0; i < FF_DRAWN_STAGES; i++) {
        char name[8] = "u_tex0";
        // Index 5 is the digit in "u_tex0". A stage that samples nothing has no such uniform, and
        // the location of -1 is ignored.
        name[5] = static_cast<char>('0' + i);
        gl.Uniform1i(at(name), i);
    }
    return p;
}

// ---------------------------------------------------------------------------
// Drawing

static void FF_Multiply(const GfxMatrix& a, const GfxMatrix& b, GfxMatrix* out) {
    // Row r of `a` times column c of `b`: for row vectors that applies `a` first, so
    // FF_Multiply(world, view) goes from model to camera space. `out` must be a different matrix
    // from both inputs, as they are still being read while it fills.
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            out->m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
        }
    }
}

// The inverse transpose of the upper 3x3 (row-vector form); the zero matrix
// for a singular one.
static void FF_NormalMatrix(const GfxMatrix& m, float out[9]) {
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    // The nine cofactors, with their signs. Scaling x by 2 shows the effect: A = 1, E = 2, I = 2
    // and det = 2, so x normals are multiplied by 0.5 and the others by 1, which keeps them at
    // right angles to the stretched surface.
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    const float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    // Summed in double precision so that small scales do not lose the determinant to rounding. The
    // zero matrix for a singular transform gives zero normals, which the shader treats as unlit
    // instead of spreading infinities.
    double det = static_cast<double>(a) * A + static_cast<double>(b) * B + static_cast<double>(c) * C;
    if (det == 0.0) {
        std::memset(out, 0, sizeof(float) * 9);
        return;
    }
    float inv = static_cast<float>(1.0 / det);
    // The inverse is the transposed cofactor matrix over det; its transpose
    // is the cofactor matrix itself.
    const float cof[9] = {A, B, C, D, E, F, G, H, I};
    for (int k = 0; k < 9; k++) {
        out[k] = cof[k] * inv;
    }
}

// Reorders packed ARGB to the red, green, blue, alpha of a vec4: 0x80FF0000 becomes (1, 0, 0,
// 128/255), a red of about half opacity.
static void FF_Colour(uint32_t argb, float out[4]) {
    out[0] = ((argb >> 16) & 0xFF) / 255.0f;
    out[1] = ((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (argb & 0xFF) / 255.0f;
    out[3] = ((argb >> 24) & 0xFF) / 255.0f;
}

static void FF_Input(uint32_t* used, GLuint location, GLint size, GLenum type, GLboolean normalized,
                     uint32_t stride, uintptr_t offset) {
    // OpenGL records the buffer bound to GL_ARRAY_BUFFER at this moment, so the right one must be
    // bound before each call. `offset` is a byte position in that buffer, passed as a pointer
    // because the interface is older than buffers.
    gl.VertexAttribPointer(location, size, type, normalized, static_cast<GLsizei>(stride),
                           reinterpret_cast<void*>(offset));
    *used |= 1u << location;
}

// One declared input of a programmable shader from its stream.
static void FF_DeclaredInput(uint32_t* used, const GfxVertexElement& e, uint32_t stride, uintptr_t at) {
    switch (e.type) {
        // A packed ARGB colour lies in memory as blue, green, red, alpha on a little-endian
        // machine. GL_BGRA puts the parts back in order, and normalizing brings them to 0..1. The
        // byte and short types below are not normalized: a byte of 255 arrives as 255.0.
        case D3DVSDT_D3DCOLOR: FF_Input(used, e.reg, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at); break;
        case D3DVSDT_UBYTE4: FF_Input(used, e.reg, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, at); break;
        case D3DVSDT_SHORT2:
        case D3DVSDT_SHORT4:
            FF_Input(used, e.reg, e.type == D3DVSDT_SHORT2 ? 2 : 4, GL_SHORT, GL_FALSE, stride, at);
            break;
        // What remains are the float types, numbered 0 to 3 for one to four parts, so type 2 gives
        // three floats.
        default: FF_Input(used, e.reg, static_cast<GLint>(e.type + 1), GL_FLOAT, GL_FALSE, stride, at); break;
    }
}

/*
FF_SetupInputs: points the vertex inputs of an FVF layout or a declaration
into the bound buffer (stream 0) and the other streams' buffers; false when
a declared stream has no buffer.
*/
static bool FF_SetupInputs(GfxFF* ff, const GfxFFDraw& draw) {
    uint32_t used = 0;
    uintptr_t base = draw.base;
    if (draw.shader & GFX_SHADER_HANDLE_BIT) {
        const GfxFFShader& shader = ff->shaders[draw.shader & ~GFX_SHADER_HANDLE_BIT];
        // Stream 0 is handled in a loop of its own because it reads from the buffer the caller has
        // bound. The second loop binds other buffers, and an element of stream 0 after one of
        // those would read from the wrong one.
        for (const GfxVertexElement& e : shader.elements) {
            if (e.stream == 0) {
                FF_DeclaredInput(&used, e, draw.stride, base + e.offset);
            }
        }
        for (const GfxVertexElement& e : shader.elements) {
            if (e.stream != 0) {
                if (draw.streamBuffers[e.stream] == 0) {
                    // Returns before the enable mask is touched, so enabledInputs still matches
                    // OpenGL even though some pointers have been set. The next draw sets its
                    // pointers again.
                    return false;
                }
                gl.BindBuffer(GL_ARRAY_BUFFER, draw.streamBuffers[e.stream]);
                // `base` applies to stream 0 alone; the other streams start at the element's own
                // offset in their buffers.
                FF_DeclaredInput(&used, e, draw.streamStrides[e.stream], e.offset);
            }
        }
    } else {
        uint32_t fvf = draw.shader;
        bool rhw = (fvf & 0x00E) == D3DFVF_XYZRHW;
        FF_Input(&used, 0, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, draw.stride, base);
        // The parts of a vertex follow in a fixed order, and each one present moves `offset` on.
        // Position, normal, diffuse and one texture set lie at 0, 12, 24 and 28. Point size and
        // specular are not read, but must still be counted or everything after them would shift.
        uintptr_t offset = rhw ? 16 : 12;
        if (fvf & D3DFVF_NORMAL) {
            FF_Input(&used, 1, 3, GL_FLOAT, GL_FALSE, draw.stride, base + offset);
            offset += 12;
        }
        if (fvf & 0x020) {  // point size
            offset += 4;
        }
        if (fvf & D3DFVF_DIFFUSE) {
            FF_Input(&used, 2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, draw.stride, base + offset);
            offset += 4;
        }
        if (fvf & D3DFVF_SPECULAR) {
            offset += 4;
        }
        uint32_t sets = (fvf >> 8) & 0xF;
        for (uint32_t i = 0; i < sets && i < 2; i++) {
            FF_Input(&used, 3 + i, 2, GL_FLOAT, GL_FALSE, draw.stride, base + offset);
            offset += 8;
        }
    }
    // The xor leaves just the inputs that have to be switched. With 0b00111 enabled and 0b01101
    // wanted the change is 0b01010: location 1 goes off and 3 on. An input left enabled from an
    // earlier layout could read past the end of a smaller buffer.
    uint32_t change = used ^ ff->enabledInputs;
    for (GLuint location = 0; location < FF_INPUTS; location++) {
        if (change & (1u << location)) {
            (used & (1u << location)) ? gl.EnableVertexAttribArray(location) : gl.DisableVertexAttribArray(location);
        }
    }
    ff->enabledInputs = used;
    return true;
}

static void FF_SetUniforms(GfxFF* ff, const GfxFFProgram& p, const GfxFFDraw& draw) {
    // The caller's array is in a set order: view at 0, projection at 1, the texture matrices from
    // 2 on and world at 10. All uniforms are sent for each draw, because they belong to the
    // program and another one may have been in use in between.
    const GfxMatrix* t = draw.transforms;
    const GfxMatrix& view = t[0];
    const GfxMatrix& projection = t[1];
    const GfxMatrix& world = t[10];
    const uint32_t* rs = ff->renderStates;
    GfxMatrix worldView;
    FF_Multiply(world, view, &worldView);
    gl.UniformMatrix4fv(p.worldView, 1, GL_FALSE, &worldView.m[0][0]);
    gl.UniformMatrix4fv(p.projection, 1, GL_FALSE, &projection.m[0][0]);
    if (p.normalMatrix >= 0) {
        float normal[9];
        FF_NormalMatrix(worldView, normal);
        gl.UniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, normal);
    }
    if (p.texMatrix >= 0) {
        // The matrices of the drawn stages lie one after another, so one call sends all three.
        gl.UniformMatrix4fv(p.texMatrix, FF_DRAWN_STAGES, GL_FALSE, &t[2].m[0][0]);
    }
    const GfxViewport& vp = *draw.viewport;
    gl.Uniform4f(p.screen, static_cast<float>(vp.x), static_cast<float>(vp.y), static_cast<float>(vp.width),
                 static_cast<float>(vp.height));
    float colour[4];
    // u_ambient is read in every lit text and in no other, so its location stands for lighting as
    // a whole. A material colour that the vertex replaces may still be missing, and its call is
    // then ignored.
    if (p.ambient >= 0) {
        FF_Colour(rs[D3DRS_AMBIENT], colour);
        gl.Uniform4fv(p.ambient, 1, colour);
        gl.Uniform4fv(p.matDiffuse, 1, &ff->material.diffuse.r);
        gl.Uniform4fv(p.matAmbient, 1, &ff->material.ambient.r);
        gl.Uniform4fv(p.matEmissive, 1, &ff->material.emissive.r);
    }
    if (p.lightDir >= 0) {
        int lights[FF_SHADER_LIGHTS];
        int count = FF_ShaderLights(ff, lights);
        // Sent in full length, with zeros for lights not in use; the text reads just the first
        // ones, as many as the key says.
        float dirs[FF_SHADER_LIGHTS][3] = {};
        float diffuse[FF_SHADER_LIGHTS][4] = {};
        float ambient[FF_SHADER_LIGHTS][4] = {};
        for (int k = 0; k < count; k++) {
            const GfxLight& light = ff->lights[lights[k]];
            // The direction the light travels, into camera space, turned
            // round to point at the light.
            const float* d = light.direction;
            float e[3];
            for (int c = 0; c < 3; c++) {
                // The direction goes through the view's upper 3x3 and takes no translation, since
                // moving the camera does not turn a distant light. With an identity view a light
                // shining down, (0, -1, 0), becomes (0, 1, 0). A zero direction stays zero and
                // gives no diffuse light.
                e[c] = d[0] * view.m[0][c] + d[1] * view.m[1][c] + d[2] * view.m[2][c];
            }
            float length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            for (int c = 0; c < 3; c++) {
                dirs[k][c] = length > 0.0f ? -e[c] / length : 0.0f;
            }
            std::memcpy(diffuse[k], &light.diffuse.r, sizeof(diffuse[k]));
            std::memcpy(ambient[k], &light.ambient.r, sizeof(ambient[k]));
        }
        gl.Uniform3fv(p.lightDir, FF_SHADER_LIGHTS, &dirs[0][0]);
        gl.Uniform4fv(p.lightDiffuse, FF_SHADER_LIGHTS, &diffuse[0][0]);
        gl.Uniform4fv(p.lightAmbient, FF_SHADER_LIGHTS, &ambient[0][0]);
    }
    if (p.fogParams >= 0) {
        float start = FF_Float(rs[D3DRS_FOGSTART]);
        float end = FF_Float(rs[D3DRS_FOGEND]);
        // Equal ends: everything nearer than them is clear, the rest fogged.
        float scale = end != start ? 1.0f / (end - start) : 1.0e30f;
        // The order must match what FF_VertexText reads: y is the end, z the scale and w the
        // density. With start and end both 5, a distance of 4 gives a huge positive product that
        // clamps to 1, and 5 or more gives 0.
        gl.Uniform4f(p.fogParams, start, end, scale, FF_Float(rs[D3DRS_FOGDENSITY]));
    }
    if (p.fogColour >= 0) {
        FF_Colour(rs[D3DRS_FOGCOLOR], colour);
        gl.Uniform3fv(p.fogColour, 1, colour);
    }
    if (p.tfactor >= 0) {
        FF_Colour(rs[D3DRS_TEXTUREFACTOR], colour);
        gl.Uniform4fv(p.tfactor, 1, colour);
    }
    if (p.alphaRef >= 0) {
        // Left on the 0..255 scale because the pixel text brings alpha to the same one before
        // comparing.
        gl.Uniform1f(p.alphaRef, static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF));
    }
    if (p.constants >= 0) {
        gl.Uniform4fv(p.constants, GFX_SHADER_CONSTANTS, &ff->constants[0][0]);
    }
}

bool GfxFF_Prepare(GfxFF* ff, const GfxFFDraw& draw) {
    GfxTestHooks* hooks = Plat_GfxGetTestHooks();
    // The quick way out for runs of draws with the same shaping states: no key is built and no
    // hash taken. Cube stages come with the draw and not from a state setter, so they are compared
    // here.
    if (ff->dirty || ff->current == nullptr || draw.shader != ff->lastShader || draw.cubeStages != ff->lastCubes) {
        GfxFFKey key;
        if (!FF_KeyFor(ff, draw.shader, draw.cubeStages, &key)) {
            FF_WarnOnce(ff, 12, 0, draw.shader, "vertex shader or layout");
            // The draw is to be skipped. `dirty` and the last-draw fields are left alone, so the
            // next draw is judged afresh.
            return false;
        }
        hooks->shaderLookups++;
        auto found = ff->programs.find(key);
        if (found == ff->programs.end()) {
            hooks->shaderCompiles++;
            // A key not seen before compiles and links within the draw, which can cost a visible
            // pause. Programs are then kept until the device goes or their vertex shader is
            // deleted, so each combination pays once.
            found = ff->programs.emplace(key, FF_MakeProgram(ff, key)).first;
        }
        ff->current = &found->second;
        ff->lastShader = draw.shader;
        ff->lastCubes = draw.cubeStages;
        ff->dirty = false;
    }
    gl.UseProgram(ff->current->name);
    // The caller must have the stream 0 buffer bound by now. On failure the program is already in
    // use but nothing has been drawn, and the cached choice of program stays valid.
    if (!FF_SetupInputs(ff, draw)) {
        FF_WarnOnce(ff, 13, 0, draw.shader, "vertex shader whose stream has no buffer, shader");
        return false;
    }
    FF_SetUniforms(ff, *ff->current, draw);
    // Pretransformed depth is final: no viewport depth mapping for it.
    bool rhw = (draw.shader & GFX_SHADER_HANDLE_BIT) == 0 && (draw.shader & 0x00E) == D3DFVF_XYZRHW;
    if (rhw) {
        gl.DepthRange(0.0, 1.0);
    } else {
        // The shader has stretched depth to OpenGL's range, and this maps it to the viewport's
        // part of the depth buffer. With 0 and 1 the near plane lands on 0.
        gl.DepthRange(draw.viewport->minZ, draw.viewport->maxZ);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Life

/*
GfxFF_Create: the states of a new device (depth test on with LESSEQUAL,
lighting on, stage 0 modulating texture and diffuse, the other stages off,
every stage reading its own coordinates and sampling with points) and the
OpenGL state that goes with them.
*/
GfxFF* GfxFF_Create() {
    // The braces set everything to zero first, so states not listed below start at 0: blending,
    // alpha test, fog and stencil are off, and ambient is black.
    GfxFF* ff = new GfxFF{};
    uint32_t* rs = ff->renderStates;
    rs[D3DRS_ZENABLE] = 1;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = 2;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // These states are stored as the bits of a float. A plain 1 would be read back as a tiny
    // number close to zero.
    rs[D3DRS_FOGSTART] = FF_Bits(0.0f);
    rs[D3DRS_FOGEND] = FF_Bits(1.0f);
    rs[D3DRS_FOGDENSITY] = FF_Bits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    for (int s = 0; s < FF_STAGES; s++) {
        uint32_t* ss = ff->stageStates[s];
        ss[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ss[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ss[D3DTSS_COLORARG1] = ss[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ss[D3DTSS_COLORARG2] = ss[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ss[D3DTSS_TEXCOORDINDEX] = static_cast<uint32_t>(s);
        ss[D3DTSS_ADDRESSU] = ss[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ss[D3DTSS_MAGFILTER] = ss[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        ss[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DTSS_MAXANISOTROPY] = 1;
    }
    ff->material.diffuse = GfxColourValue{0, 0, 0, 0};
    ff->dirty = true;
    // Has to be known before FF_ApplySampler runs below, since that sets the anisotropy parameter
    // only when the extension is there; without it the enum would raise an OpenGL error.
    ff->anisotropic = GfxGL_HasExtension("GL_EXT_texture_filter_anisotropic") ||
                      GfxGL_HasExtension("GL_ARB_texture_filter_anisotropic");
    gl.GenSamplers(FF_STAGES, ff->samplers);
    for (uint32_t s = 0; s < FF_STAGES; s++) {
        FF_ApplySampler(ff, s);
        // Sampler n stays on unit n, so later changes through FF_ApplySampler act at once without
        // binding again.
        gl.BindSampler(s, ff->samplers[s]);
    }
    // "No texture" samples as opaque white, so that untextured draws show
    // their vertex colours through the default stages.
    const uint32_t white = 0xFFFFFFFFu;
    gl.GenTextures(1, &ff->white);
    gl.BindTexture(GL_TEXTURE_2D, ff->white);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    // With a single level declared, the texture is complete under mipmap filters too. By default
    // OpenGL expects more levels, and an incomplete texture would sample as black, not white.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    for (GLenum unit = 0; unit < FF_STAGES; unit++) {
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        gl.BindTexture(GL_TEXTURE_2D, ff->white);
    }
    gl.ActiveTexture(GL_TEXTURE0);
    // Sends every state once, so that OpenGL agrees with the table where its own defaults differ:
    // its depth test starts disabled and with GL_LESS, for example. After this, setters need to
    // send just what changes.
    for (uint32_t state = 0; state < GFX_RENDER_STATES; state++) {
        FF_ApplyRenderState(ff, state);
    }
    return ff;
}

// When the context is already gone its objects went with it, and calling OpenGL would be invalid,
// so only the memory is freed. Null is accepted. Shaders need no extra step, since their texts are
// plain strings and their programs are in the map.
void GfxFF_Destroy(GfxFF* ff, int contextAlive) {
    if (ff == nullptr) {
        return;
    }
    if (contextAlive) {
        for (auto& entry : ff->programs) {
            gl.DeleteProgram(entry.second.name);
        }
        gl.DeleteSamplers(FF_STAGES, ff->samplers);
        gl.DeleteTextures(1, &ff->white);
    }
    delete ff;
}
