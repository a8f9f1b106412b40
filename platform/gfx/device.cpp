// The graphics device over OpenGL 3.3 core. One adapter, one device at a
// time. Where the window can take the frame as it is (single-sampled, no
// gamma ramp in force, the window's drawable the back buffer's size and its
// depth and stencil deep enough), the frame is drawn straight into the
// window's own framebuffer and Present only swaps. Otherwise it is drawn
// into an offscreen framebuffer. Multisampled, it is resolved at Present into
// the front image; single-sampled, it is drawn straight into one of two
// images that trade places at Present, so the one just drawn becomes the
// front image without a copy. Present then blits the front image to the
// window, through the gamma ramp when fullscreen.
// The front buffer read returns the front image top-down.
#include "platform/gfx.h"
#include "platform/gfx/ffpipeline.h"
#include "platform/gfx/gl.h"
#include "platform/window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// This table of entry points is shared by the whole program and stays unfilled until GfxGL_Load
// has run against a live context. Plat_GfxCreateDevice does that before its first OpenGL call, so
// code that uses the table must run after a device has been made.
GfxGL gl;

// The function list is expanded twice: the first pass looks up each name with "gl" put in front
// (GetIntegerv becomes "glGetIntegerv"), the second returns 0 as soon as it finds a null pointer.
// The caller can therefore treat 1 as a promise that every listed entry can be called. It needs a
// current context, because on some platforms the lookup gives nothing useful without one.
int GfxGL_Load() {
#define GFX_GL_LOAD(type, name) gl.name = reinterpret_cast<type>(Plat_GetGLProcAddress("gl" #name));
    GFX_GL_FUNCTIONS(GFX_GL_LOAD)
#undef GFX_GL_LOAD
#define GFX_GL_CHECK(type, name) \
    if (gl.name == nullptr) {    \
        return 0;                \
    }
    GFX_GL_FUNCTIONS(GFX_GL_CHECK)
#undef GFX_GL_CHECK
    return 1;
}

// A core profile has no single extension string, so the names are fetched one by one by index. The
// whole name is compared, so an extension whose name merely begins with the one asked for does not
// count as a match.
int GfxGL_HasExtension(const char* name) {
    GLint count = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; i++) {
        const char* extension = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0) {
            return 1;
        }
    }
    return 0;
}

// Tests reach this through Plat_GfxGetTestHooks. Some fields steer the code below (forced
// failures, replaced capabilities, an offscreen frame), others are counters it increments, such as
// textureBinds, drawCalls and presentCopies.
static GfxTestHooks gfx_hooks;
static std::string gfx_lastError;

GfxTestHooks* Plat_GfxGetTestHooks() { return &gfx_hooks; }
// The pointer belongs to the string, so it is good only until the next message is stored or
// Plat_GfxCreateDevice clears it. A caller that wants to keep the text must copy it.
const char* Plat_GfxGetLastError() { return gfx_lastError.c_str(); }

// ---------------------------------------------------------------------------
// The object and its one adapter

struct PlatGfx {
    uint32_t references;
    std::vector<GfxDisplayMode> modes;
    bool modesListed;
};

// The adapter's fixed identity: its device identifier as text is also its
// driver name, so that the text a mode list stores finds the adapter again.
static constexpr GfxGuid GFX_ADAPTER_GUID = {0x7E55A70Bu, 0x0001, 0x4C33, {0x8E, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA1}};
static constexpr const char* GFX_ADAPTER_DESCRIPTION = "OpenGL 3.3 core device";

// Multisample counts that every OpenGL 3.3 implementation offers; a
// context, once made, tells the real limit.
static int gfx_maxSamples = 4;
// These limits, like the sample count above, are placeholders until Plat_GfxCreateDevice asks the
// driver. Capabilities queried before that report no anisotropy, 2048-texel textures and no DXT1.
// The values outlive the device that set them and are overwritten by the next one.
static int gfx_maxAnisotropy = 1;
static int gfx_maxTextureSize = 2048;
static int gfx_hasS3tc = 0;

// The version the caller was built with must match exactly, otherwise there is no object at all.
// The new object starts with one reference, owned by the caller.
PlatGfx* Plat_GfxCreate(uint32_t sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) {
        return nullptr;
    }
    return new PlatGfx{1, {}, false};
}

// Returns the references still held, and frees the object when that reaches 0. A device takes no
// reference on this object, so releasing it does not depend on the device being gone.
uint32_t Plat_GfxRelease(PlatGfx* gfx) {
    if (gfx == nullptr) {
        return 0;
    }
    uint32_t left = --gfx->references;
    if (left == 0) {
        delete gfx;
    }
    return left;
}

uint32_t Plat_GfxGetAdapterCount(PlatGfx* gfx) { return gfx != nullptr ? 1 : 0; }

GfxResult Plat_GfxGetAdapterIdentifier(PlatGfx* gfx, uint32_t adapter, uint32_t flags, GfxAdapterIdentifier* out) {
    if (gfx == nullptr || adapter != 0 || out == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // Clearing the whole structure first means that the fields not filled below, such as the
    // vendor and device ids without a test override, read as zero.
    std::memset(out, 0, sizeof(*out));
    const GfxGuid& g = GFX_ADAPTER_GUID;
    // The text has the usual braced form with groups of 8, 4, 4, 4 and 12 hex digits, 38
    // characters plus the terminator. The first two bytes of data4 form the fourth group and the
    // other six the last one.
    std::snprintf(out->driver, sizeof(out->driver), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  g.data1, g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                  g.data4[5], g.data4[6], g.data4[7]);
    std::snprintf(out->description, sizeof(out->description), "%s", GFX_ADAPTER_DESCRIPTION);
    out->deviceIdentifier = GFX_ADAPTER_GUID;
    if (gfx_hooks.overrideAdapter) {
        out->vendorId = gfx_hooks.vendorId;
        out->deviceId = gfx_hooks.deviceId;
    }
    return GFX_OK;
}

/*
Gfx_ListModes: the window system's modes, the desktop and the common
windowed sizes up to the desktop (the largest mode when the desktop is not
known), each at 16 and 32 bits. The window system is brought up for the
listing when nothing has yet (a tool lists the adapter without a window),
and taken down again after: without it there is no desktop to stop at. When
it cannot start every common size is listed.
*/
static void Gfx_ListModes(PlatGfx* gfx) {
    if (gfx->modesListed) {
        return;
    }
    // Set before the work starts, so the list is built at most once per object even if it comes
    // out empty. Mode indices handed to a caller therefore keep their meaning for the object's
    // life.
    gfx->modesListed = true;
    static constexpr int COMMON[][2] = {{320, 240},   {400, 300},   {512, 384},   {640, 480},  {800, 600},
                                        {1024, 768},  {1152, 864},  {1280, 720},  {1280, 960}, {1280, 1024},
                                        {1600, 1200}, {1920, 1080}};
    // Adds one mode unless its size is not positive or the same size and format are already
    // listed. The refresh rate is not compared, so the first entry wins: if the system lists
    // 1920x1080 at 60 and then at 144, only the 60 entry stays. This is why the system's modes go
    // in first and the entries with rate 0 after them.
    auto add = [gfx](int width, int height, int bits, int refresh) {
        if (width <= 0 || height <= 0) {
            return;
        }
        // Any depth other than 16 is listed as the 32-bit format.
        int32_t format = bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
        for (const GfxDisplayMode& m : gfx->modes) {
            if (static_cast<int>(m.width) == width && static_cast<int>(m.height) == height && m.format == format) {
                return;
            }
        }
        gfx->modes.push_back(GfxDisplayMode{static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                            static_cast<uint32_t>(refresh), format});
    };
    int desktopWidth = 0;
    int desktopHeight = 0;
    PlatDisplayMode system[256];
    // True only when this call itself started the video system. That way the shutdown below cannot
    // take it away from a caller that already had it running.
    const bool raised = !Plat_IsVideoUp() && Plat_InitVideo();
    int count = Plat_GetDisplayModes(system, 256);
    const bool desktop = Plat_GetDesktopSize(&desktopWidth, &desktopHeight) != 0;
    if (raised) {
        Plat_QuitVideo();
    }
    for (int i = 0; i < count; i++) {
        add(system[i].width, system[i].height, 16, system[i].refresh);
        add(system[i].width, system[i].height, 32, system[i].refresh);
        // Without a desktop size, the system mode with the largest area stands in for it and
        // serves as the limit for the common sizes below.
        if (!desktop && system[i].width * system[i].height > desktopWidth * desktopHeight) {
            desktopWidth = system[i].width;
            desktopHeight = system[i].height;
        }
    }
    if (desktop) {
        add(desktopWidth, desktopHeight, 16, 0);
        add(desktopWidth, desktopHeight, 32, 0);
    }
    for (const auto& size : COMMON) {
        // A common size must fit in both directions. On a 1366x768 desktop, 1280x720 and 1024x768
        // are kept, while 1152x864 and 1280x960 are dropped for their height. With no limit known,
        // desktopWidth is 0 and nothing is skipped.
        if (desktopWidth > 0 && (size[0] > desktopWidth || size[1] > desktopHeight)) {
            continue;
        }
        add(size[0], size[1], 16, 0);
        add(size[0], size[1], 32, 0);
    }
}

uint32_t Plat_GfxGetAdapterModeCount(PlatGfx* gfx, uint32_t adapter) {
    if (gfx == nullptr || adapter != 0) {
        return 0;
    }
    // The list is made on the first question about it, so a caller may ask for the count or for a
    // mode in either order.
    Gfx_ListModes(gfx);
    return static_cast<uint32_t>(gfx->modes.size());
}

GfxResult Plat_GfxEnumAdapterModes(PlatGfx* gfx, uint32_t adapter, uint32_t mode, GfxDisplayMode* out) {
    if (gfx == nullptr || adapter != 0 || out == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    Gfx_ListModes(gfx);
    if (mode >= gfx->modes.size()) {
        return D3DERR_INVALIDCALL;
    }
    *out = gfx->modes[mode];
    return GFX_OK;
}

GfxResult Plat_GfxCheckDeviceFormat(PlatGfx* gfx, uint32_t adapter, int32_t deviceType, int32_t adapterFormat,
                                    uint32_t usage, int32_t resourceType, int32_t checkFormat) {
    if (gfx == nullptr || adapter != 0) {
        return D3DERR_INVALIDCALL;
    }
    // Only the usage and the checked format decide the answer. The device type, adapter format and
    // resource type are accepted but have no influence.
    if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0) {
        // The frame's depth buffer is always 24-bit depth with 8-bit stencil.
        return checkFormat == D3DFMT_D24S8 ? GFX_OK : D3DERR_NOTAVAILABLE;
    }
    switch (checkFormat) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_R5G6B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
            return GFX_OK;
        case D3DFMT_DXT1:
            // This depends on what the last device creation found, so DXT1 is reported as
            // unavailable until a device has been made.
            return gfx_hasS3tc ? GFX_OK : D3DERR_NOTAVAILABLE;
        default:
            return D3DERR_NOTAVAILABLE;
    }
}

GfxResult Plat_GfxCheckDeviceMultiSampleType(PlatGfx* gfx, uint32_t adapter, int32_t deviceType, int32_t format,
                                             int32_t windowed, int32_t samples) {
    if (gfx == nullptr || adapter != 0) {
        return D3DERR_INVALIDCALL;
    }
    // The range includes 0 and 1, which both mean single-sampled when a frame is made. Before any
    // device exists the upper end is the assumed 4, afterwards it is the driver's own limit.
    return (samples >= 0 && samples <= gfx_maxSamples) ? GFX_OK : D3DERR_NOTAVAILABLE;
}

static void Gfx_FillCaps(GfxCaps* caps) {
    // A capability not set below is reported as zero, that is, not supported. In particular the
    // power-of-two texture bit stays clear, so Plat_GfxCheckTextureRequirements rounds sizes up
    // only when a test override sets that bit.
    std::memset(caps, 0, sizeof(*caps));
    caps->textureOpCaps = 0x03FFFFFFu;  // every texture operation
    caps->maxSimultaneousTextures = 8;
    caps->maxTextureBlendStages = 8;
    caps->stencilCaps = 0xFFu;
    caps->textureFilterCaps = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                              D3DPTFILTERCAPS_MIPFLINEAR | 0x100u | 0x1000000u;  // and the point filters
    // The anisotropic filter bits and the raster bit go together and appear only when the driver's
    // limit is above 1, so a caller that trusts the bits does not ask for a filter that cannot be
    // given.
    if (gfx_maxAnisotropy > 1) {
        caps->textureFilterCaps |= D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC;
        caps->rasterCaps |= D3DPRASTERCAPS_ANISOTROPY;
    }
    caps->textureCaps = D3DPTEXTURECAPS_CUBEMAP;
    caps->maxAnisotropy = static_cast<uint32_t>(gfx_maxAnisotropy);
    caps->maxTextureWidth = static_cast<uint32_t>(gfx_maxTextureSize);
    caps->maxTextureHeight = static_cast<uint32_t>(gfx_maxTextureSize);
    caps->vertexShaderVersion = 0x0101;
    caps->maxStreams = 16;
    // This comes last and replaces the whole structure, so an override wins over every value
    // computed above, including the limits read from the driver.
    if (gfx_hooks.overrideCaps) {
        *caps = gfx_hooks.caps;
    }
}

GfxResult Plat_GfxGetDeviceCaps(PlatGfx* gfx, uint32_t adapter, int32_t deviceType, GfxCaps* out) {
    if (gfx == nullptr || adapter != 0 || out == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    Gfx_FillCaps(out);
    return GFX_OK;
}

// ---------------------------------------------------------------------------
// The device

struct PlatGfxVertexBuffer {
    PlatGfxDevice* device;
    // The value of gfx_generation when the buffer was made. Together with the device pointer it
    // tells whether the OpenGL name still means anything; see Gfx_Alive.
    uint32_t generation;
    GLuint name;
    uint32_t length;
    uint32_t fvf;
    // Set by a successful lock and cleared by the unlock. A second lock, or an update of a vertex
    // buffer, is refused while it is set.
    bool locked;
};

struct PlatGfxIndexBuffer {
    PlatGfxDevice* device;
    uint32_t generation;
    GLuint name;
    uint32_t length;
    int32_t format;
    bool locked;
};

// A flat or cube texture that belongs to the device and generation it was made under. It has no
// reference count: one release frees it. The device's stage table and level surfaces point to it
// without keeping it alive.
struct PlatGfxTexture {
    PlatGfxDevice* device;
    uint32_t generation;
    GLuint name;
    uint32_t width;
    uint32_t height;
    uint32_t levels;
    int32_t format;
    // One entry per level, holding the memory handed out by a lock. An entry that is not empty
    // means that the level is locked; there is no separate flag.
    std::vector<std::vector<uint8_t>> lockedLevels;
    bool cube;  // six faces, bound to the cube-map target
    // A read queued with Plat_GfxTextureQueueRead: the pixel buffer it goes
    // into, the level and the fence that says it has arrived.
    GLuint readBuffer;
    // Meaningful only while readFence is set. One texture can have one read queued at a time.
    uint32_t readLevel;
    GLsync readFence;
};

// What a surface is: memory pixels, a colour target or depth-stencil
// buffer of its own, one level (of one face) of a texture, or the frame's
// own colour or depth buffer.
enum GfxSurfaceKind : int32_t {
    // This must remain the value 0. Image surfaces are built from an initializer that stops after
    // the pixels, so their kind, references and device all come out as zero.
    GFX_SURFACE_IMAGE,
    GFX_SURFACE_TARGET,
    GFX_SURFACE_DEPTH,
    GFX_SURFACE_LEVEL,
    GFX_SURFACE_FRAME_COLOUR,
    GFX_SURFACE_FRAME_DEPTH,
};

// Gfx_NewSurface and the image surfaces fill this structure by position, so a field added or moved
// here has to be matched there. Kinds that own OpenGL storage keep it in renderbuffer and
// resolved; for the frame's surfaces and texture levels both stay 0, so that releasing such a
// surface leaves the real storage alone.
struct PlatGfxSurface {
    uint32_t width;
    uint32_t height;
    int32_t format;
    std::vector<uint8_t> pixels;  // image surfaces
    GfxSurfaceKind kind;
    uint32_t references;          // holders: the maker, each Get and the device while set (0: a memory image)
    PlatGfxDevice* device;
    uint32_t generation;
    GLuint renderbuffer;          // targets and depth-stencil surfaces
    int32_t samples;              // of the renderbuffer; 0: single-sampled
    GLuint resolved;              // a multisampled target's single-sample copy, made when first read
    PlatGfxTexture* texture;      // texture levels: the texture, which outlives the surface
    GLenum textureTarget;         // GL_TEXTURE_2D or one cube face
    uint32_t level;
};

// Everything one device keeps: the frame it draws into, the image last shown, the bound resources
// and the states. It is created zeroed, and the code relies on name 0 and null meaning "not made"
// or "not set". Buffers and textures bound here are plain pointers without a reference; their
// release functions take them out again. Only the two targets are counted.
struct PlatGfxDevice {
    uint32_t references;
    PlatWindow* window;
    GfxPresentParams params;
    int width;
    int height;
    int samples;
    GLuint frameFbo;
    // Made only for a multisampled frame. A single-sampled frame uses the pair in frameTextures,
    // and a frame drawn into the window uses neither.
    GLuint frameColour;
    GLuint frameDepth;
    GLuint frontFbo;
    // When the frame is single-sampled this is one of the two names in frameTextures, not a third
    // texture, which matters when the frame is deleted.
    GLuint frontTexture;
    GLuint frameTextures[2];   // single-sampled: the frame's and the front image, trading places at Present
    bool direct;               // the frame is the window's own framebuffer (frameFbo 0, no front image)
    bool windowDeep;           // the window's buffers are as deep as the frame's (Gfx_WindowBuffersDeep)
    GLuint vao;
    GfxFF* ff;  // the states and the programs drawing them
    GLuint gammaProgram;
    GLuint gammaTexture;
    GLuint userVertices;
    GLuint userIndices;
    // Once a ramp has been set this stays set for the device's life. The ramp is applied only
    // while fullscreen, so a windowed device can hold one without using it.
    bool gammaSet;
    // While set, Present refuses with D3DERR_DEVICELOST. It is raised by the test hooks or when a
    // frame cannot be remade, and a successful Reset clears it.
    bool lost;
    bool inScene;
    GfxViewport viewport;
    GfxMatrix transforms[11];  // view, projection, texture 0-7, world
    uint32_t vertexShader;
    // Stream 0 is kept apart from the array below, whose entry 0 is not used. The draw calls
    // require this one, while the others are optional inputs.
    PlatGfxVertexBuffer* stream0;
    uint32_t stride0;
    PlatGfxVertexBuffer* streams[GFX_STREAMS];  // 1 and up: the programmable path's other inputs
    uint32_t strides[GFX_STREAMS];
    PlatGfxIndexBuffer* indices;
    uint32_t baseVertex;
    PlatGfxTexture* textures[8];
    // The targets set in place of the frame's own buffers (NULL: the
    // frame's), drawn through targetFbo; the device holds a reference.
    PlatGfxSurface* colourTarget;
    PlatGfxSurface* depthTarget;
    // Made at the first call that sets a target and then reused with new attachments for each
    // target, until the device is released.
    GLuint targetFbo;
};

// The one live device and the count of devices made, so that resources
// made under an earlier context are not handed back to the new one.
static PlatGfxDevice* gfx_device;
static uint32_t gfx_generation;

static bool Gfx_Alive(PlatGfxDevice* device, uint32_t generation) {
    // A resource can outlive its device, and a new device may be allocated at the same address as
    // an old one. The pointer comparison alone would then accept a resource whose OpenGL name
    // belongs to a context long gone, so the generation must agree too. The pointer is compared
    // before anything is read through it, which lets this run on a device that has been freed.
    return device != nullptr && device == gfx_device && generation == gfx_generation && Plat_HasGLContext();
}

// The framebuffer that draws and clears go to: the set target's, or the frame.
static GLuint Gfx_DrawFbo(const PlatGfxDevice* device) {
    return device->colourTarget != nullptr ? device->targetFbo : device->frameFbo;
}

// The size of what is drawn into: the set target, or the frame.
static void Gfx_TargetSize(const PlatGfxDevice* device, int* width, int* height) {
    *width = device->colourTarget != nullptr ? static_cast<int>(device->colourTarget->width) : device->width;
    *height = device->colourTarget != nullptr ? static_cast<int>(device->colourTarget->height) : device->height;
}

static void Gfx_DropTargets(PlatGfxDevice* device);

// Draws without vertex buffers: vertices 0 to 3 give the corners (0,0), (2,0), (0,2) and (2,2),
// placed at -1 and 3 in clip space. The first triangle of the strip already covers the whole
// window, and over the visible part uv runs from 0 to 1.
static const char* GFX_GAMMA_VERTEX = R"(#version 330 core
out vec2 uv;
void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) * 2), float((gl_VertexID & 2)));
    uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Each channel looks up its own row of the 256 by 3 ramp texture. The scale and offset hit texel
// centres: a channel of 0 samples at 0.5/256, the middle of entry 0, and a channel of 1 at
// 255.5/256, the middle of entry 255. The row centres are 0.5/3, 1.5/3 and 2.5/3 for red, green
// and blue.
static const char* GFX_GAMMA_FRAGMENT = R"(#version 330 core
in vec2 uv;
uniform sampler2D frame;
uniform sampler2D ramp;
out vec4 result;
void main() {
    vec3 c = texture(frame, uv).rgb;
    float x = 255.0 / 256.0;
    result = vec4(texture(ramp, vec2(c.r * x + 0.5 / 256.0, 0.5 / 3.0)).r,
                  texture(ramp, vec2(c.g * x + 0.5 / 256.0, 1.5 / 3.0)).r,
                  texture(ramp, vec2(c.b * x + 0.5 / 256.0, 2.5 / 3.0)).r, 1.0);
}
)";

// Returns the linked program or 0. A compile error is stored in gfx_lastError but does not end the
// work at once: the program with the broken shader then fails to link, and that is what yields the
// 0.
static GLuint Gfx_CompileProgram(const char* vertexText, const char* fragmentText) {
    GLuint shaders[2] = {gl.CreateShader(GL_VERTEX_SHADER), gl.CreateShader(GL_FRAGMENT_SHADER)};
    const char* texts[2] = {vertexText, fragmentText};
    GLuint program = gl.CreateProgram();
    for (int i = 0; i < 2; i++) {
        gl.ShaderSource(shaders[i], 1, &texts[i], nullptr);
        gl.CompileShader(shaders[i]);
        GLint ok = 0;
        gl.GetShaderiv(shaders[i], GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024];
            gl.GetShaderInfoLog(shaders[i], sizeof(log), nullptr, log);
            gfx_lastError = std::string("shader compile failed: ") + log;
        }
        gl.AttachShader(program, shaders[i]);
    }
    gl.LinkProgram(program);
    for (GLuint shader : shaders) {
        // Deleting a shader that is still attached only marks it, so it goes away together with
        // the program and needs no further care from the caller.
        gl.DeleteShader(shader);
    }
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        gl.DeleteProgram(program);
        return 0;
    }
    return program;
}

static void Gfx_DeleteFrame(PlatGfxDevice* device) {
    // OpenGL ignores the name 0 in these calls, so this works equally for a frame drawn into the
    // window, a frame whose making stopped halfway and one already deleted.
    gl.DeleteFramebuffers(1, &device->frameFbo);
    gl.DeleteFramebuffers(1, &device->frontFbo);
    gl.DeleteRenderbuffers(1, &device->frameColour);
    gl.DeleteRenderbuffers(1, &device->frameDepth);
    // With the pair of images, frontTexture is one of the two and goes with them. Only a
    // multisampled frame has a front texture of its own to delete.
    if (device->frameTextures[0] != 0) {
        gl.DeleteTextures(2, device->frameTextures);
    } else {
        gl.DeleteTextures(1, &device->frontTexture);
    }
    device->frameFbo = device->frontFbo = device->frameColour = device->frameDepth = device->frontTexture = 0;
    device->frameTextures[0] = device->frameTextures[1] = 0;
    device->direct = false;
}

/*
Gfx_WindowBuffersDeep: the window's own buffers are as deep as the frame's:
8-bit colour (with alpha when the back buffer keeps it), 24-bit depth and
8-bit stencil. They are chosen when the window opens, so this is asked
once per frame made, not at every Present.
*/
static bool Gfx_WindowBuffersDeep(const PlatGfxDevice* device) {
    // The result at the end is judged partly by GetError, so an old error left in the queue would
    // make a good window look unfit and push every frame offscreen.
    while (gl.GetError() != GL_NO_ERROR) {
        // errors of earlier calls are not this check's
    }
    // The window's framebuffer is bound only for the questions below, and the earlier draw binding
    // is put back afterwards.
    GLint bound = 0;
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    auto size = [](GLenum attachment, GLenum what) {
        GLint bits = 0;
        gl.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, what, &bits);
        return bits;
    };
    const bool alpha = device->params.backBufferFormat == D3DFMT_A8R8G8B8;
    const bool deep = size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE) == 8 &&
                      size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE) == 8 &&
                      size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE) == 8 &&
                      (!alpha || size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE) == 8) &&
                      size(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE) >= 24 &&
                      size(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE) >= 8;
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(bound));
    // A driver that rejects one of the questions leaves an error, and the window then counts as
    // not deep enough. The price is an offscreen frame rather than one drawn into unknown buffers.
    return deep && gl.GetError() == GL_NO_ERROR;
}

/*
Gfx_WindowTakesFrame: the frame can be drawn straight into the window's
framebuffer: single-sampled, no gamma ramp to apply (it applies
fullscreen), the drawable of the back buffer's size (so Present needs no
scaling) and the window's buffers deep enough (windowDeep).
*/
static bool Gfx_WindowTakesFrame(const PlatGfxDevice* device) {
    // The offscreenFrame hook lets a test force the offscreen path on a window that would
    // otherwise qualify.
    if (!device->windowDeep || device->samples != 0 || gfx_hooks.offscreenFrame ||
        (device->gammaSet && !device->params.windowed)) {
        return false;
    }
    int drawWidth = 0;
    int drawHeight = 0;
    Plat_GetDrawableSize(device->window, &drawWidth, &drawHeight);
    // The comparison uses drawable pixels, which need not equal the window's nominal size. A
    // 1280x720 back buffer in a window whose drawable is 2560x1440 is therefore drawn offscreen
    // and scaled at Present.
    return drawWidth == device->width && drawHeight == device->height;
}

/*
Gfx_MakeFrame: the frame's colour and depth-stencil buffers at the back
buffer's size and sample count, and the single-sample front image; or
nothing but the window's own framebuffer where it takes the frame.
*/
static bool Gfx_MakeFrame(PlatGfxDevice* device) {
    // The previous frame must have been deleted first, since the names below are simply
    // overwritten. On failure whatever was made stays in the device, for the caller to delete now
    // or at the next Gfx_DeleteFrame.
    device->width = static_cast<int>(device->params.backBufferWidth);
    device->height = static_cast<int>(device->params.backBufferHeight);
    if (device->width <= 0 || device->height <= 0 || device->width > 16384 || device->height > 16384) {
        return false;
    }
    // Counts of 0 and 1 both become 0, the value the rest of the code tests for single-sampled. A
    // request above the driver's limit is lowered instead of refused: 8 samples on a driver that
    // has 4 gives 4.
    device->samples = device->params.multiSampleType > 1 ? device->params.multiSampleType : 0;
    if (device->samples > gfx_maxSamples) {
        device->samples = gfx_maxSamples;
    }
    // This must come before the next line, which reads the result. It is kept in the device so
    // that Present can repeat the cheap part of the test without asking the driver about its
    // buffers again.
    device->windowDeep = Gfx_WindowBuffersDeep(device);
    device->direct = Gfx_WindowTakesFrame(device);
    // Nothing is allocated here. frameFbo and frontFbo stay 0, which is the window's framebuffer
    // in OpenGL, so code that binds either of them reaches the window without a special case.
    if (device->direct) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        device->viewport = GfxViewport{0, 0, static_cast<uint32_t>(device->width),
                                       static_cast<uint32_t>(device->height), 0.0f, 1.0f};
        gl.Viewport(0, 0, device->width, device->height);
        gl.DepthRange(0.0, 1.0);
        return true;
    }
    // Single-sampled, the frame is one of two images; the other is the front image.
    const int images = device->samples == 0 ? 2 : 1;
    GLuint textures[2] = {0, 0};
    gl.GenTextures(images, textures);
    for (int k = 0; k < images; k++) {
        gl.BindTexture(GL_TEXTURE_2D, textures[k]);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, device->width, device->height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                      nullptr);
        // Without this the default minifying filter would expect mipmap levels that are not there,
        // and the gamma pass would sample an incomplete texture.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    // With two images this is textures[1], and textures[0] becomes the first frame to draw into.
    // With one image it is textures[0], the image a multisampled frame is resolved to.
    device->frontTexture = textures[images - 1];
    if (images == 2) {
        device->frameTextures[0] = textures[0];
        device->frameTextures[1] = textures[1];
    } else {
        gl.GenRenderbuffers(1, &device->frameColour);
        gl.BindRenderbuffer(GL_RENDERBUFFER, device->frameColour);
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, device->samples, GL_RGBA8, device->width, device->height);
    }
    gl.GenRenderbuffers(1, &device->frameDepth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, device->frameDepth);
    // The depth buffer has the same sample count as the colour buffer, because a framebuffer whose
    // attachments differ in sample count is not complete.
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, device->samples, GL_DEPTH24_STENCIL8, device->width,
                                      device->height);
    gl.GenFramebuffers(1, &device->frameFbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, device->frameFbo);
    if (images == 2) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
    } else {
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, device->frameColour);
    }
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, device->frameDepth);
    bool ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    gl.GenFramebuffers(1, &device->frontFbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, device->frontFbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, device->frontTexture, 0);
    ok = ok && gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The frame is left bound with a viewport over all of it and the full depth range, so making a
    // frame also discards the viewport the caller had set.
    gl.BindFramebuffer(GL_FRAMEBUFFER, device->frameFbo);
    device->viewport = GfxViewport{0, 0, static_cast<uint32_t>(device->width), static_cast<uint32_t>(device->height),
                                   0.0f, 1.0f};
    gl.Viewport(0, 0, device->width, device->height);
    gl.DepthRange(0.0, 1.0);
    return ok;
}

// Windowed or fullscreen and the swap interval, after the parameters.
static void Gfx_ApplyPresentation(PlatGfxDevice* device) {
    int fullscreen = device->params.windowed ? 0 : 1;
    Plat_SetWindowStyle(device->window, fullscreen ? PLAT_STYLE_POPUP : 0, fullscreen);
    // Only the immediate interval turns waiting off. Every other value, including the longer
    // intervals, waits for one refresh.
    uint32_t interval = device->params.presentationInterval;
    Plat_SetSwapInterval(interval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
}

GfxResult Plat_GfxCreateDevice(PlatGfx* gfx, uint32_t adapter, int32_t deviceType, PlatWindow* window,
                               uint32_t behaviour, GfxPresentParams* params, PlatGfxDevice** out) {
    gfx_lastError.clear();
    if (out != nullptr) {
        *out = nullptr;
    }
    // The last condition enforces a single live device: a second creation fails until the first
    // device has been fully released.
    if (gfx == nullptr || adapter != 0 || params == nullptr || out == nullptr || gfx_device != nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // The test failures come before the context is created, so there is nothing to undo on these
    // paths.
    if (gfx_hooks.failContext) {
        gfx_lastError = "OpenGL 3.3 core was asked for; the driver gave no context";
        return D3DERR_NOTAVAILABLE;
    }
    if (gfx_hooks.failCreateDevice > 0) {
        gfx_hooks.failCreateDevice--;
        return D3DERR_NOTAVAILABLE;
    }
    if (gfx_hooks.onlyWidth != 0 && (static_cast<int32_t>(params->backBufferWidth) != gfx_hooks.onlyWidth ||
                                     static_cast<int32_t>(params->backBufferHeight) != gfx_hooks.onlyHeight)) {
        return D3DERR_NOTAVAILABLE;
    }
    char error[512];
    if (!Plat_CreateGLContext(window, 3, 3, error, sizeof(error))) {
        gfx_lastError = error;
        return D3DERR_NOTAVAILABLE;
    }
    // The entry points can be looked up only now that the context exists, and no gl call may come
    // before this succeeds. A driver without one of them is refused here rather than failing later
    // at a null pointer.
    if (!GfxGL_Load()) {
        gfx_lastError = "OpenGL 3.3 core was asked for; the driver lacks one of its entry points";
        Plat_DeleteGLContext(window);
        return D3DERR_NOTAVAILABLE;
    }
    GLint value = 0;
    gl.GetIntegerv(GL_MAX_SAMPLES, &value);
    // From here on the limits are the driver's own. They have to be read before Gfx_MakeFrame,
    // which lowers the requested sample count to this value.
    gfx_maxSamples = value > 0 ? value : 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    gfx_maxTextureSize = value;
    gfx_hasS3tc = GfxGL_HasExtension("GL_EXT_texture_compression_s3tc");
    gfx_maxAnisotropy = 1;
    if (GfxGL_HasExtension("GL_EXT_texture_filter_anisotropic") || GfxGL_HasExtension("GL_ARB_texture_filter_anisotropic")) {
        GLfloat most = 1.0f;
        gl.GetFloatv(0x84FF, &most);  // MAX_TEXTURE_MAX_ANISOTROPY
        gfx_maxAnisotropy = static_cast<int>(most);
    }

    // The empty braces zero every field. Gfx_DeleteFrame on the failure paths below depends on
    // that, since it deletes whatever names it finds.
    PlatGfxDevice* device = new PlatGfxDevice{};
    device->references = 1;
    device->window = window;
    device->params = *params;
    if (!Gfx_MakeFrame(device)) {
        gfx_lastError = "the frame buffers could not be made at this size";
        // The device is not yet published in gfx_device, so the failure paths take it apart by
        // hand, in the order frame, device, context. The context goes last because deleting the
        // frame needs it.
        Gfx_DeleteFrame(device);
        delete device;
        Plat_DeleteGLContext(window);
        return D3DERR_NOTAVAILABLE;
    }
    device->gammaProgram = Gfx_CompileProgram(GFX_GAMMA_VERTEX, GFX_GAMMA_FRAGMENT);
    if (device->gammaProgram == 0) {
        Gfx_DeleteFrame(device);
        delete device;
        Plat_DeleteGLContext(window);
        return D3DERR_NOTAVAILABLE;
    }
    // A uniform is set on the program in use and stays with that program, so naming the units once
    // here is enough: the frame on unit 0, the ramp on unit 1.
    gl.UseProgram(device->gammaProgram);
    gl.Uniform1i(gl.GetUniformLocation(device->gammaProgram, "frame"), 0);
    gl.Uniform1i(gl.GetUniformLocation(device->gammaProgram, "ramp"), 1);
    gl.GenTextures(1, &device->gammaTexture);
    gl.GenVertexArrays(1, &device->vao);
    // The core profile does not draw without a vertex array object. This one is bound once and
    // remains so for all draws; the index buffer binding is part of its state.
    gl.BindVertexArray(device->vao);
    gl.GenBuffers(1, &device->userVertices);
    gl.GenBuffers(1, &device->userIndices);
    device->ff = GfxFF_Create();
    // Every transform starts as the identity, as on a new device.
    for (GfxMatrix& transform : device->transforms) {
        transform = GfxMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    }
    device->vertexShader = D3DFVF_XYZ;
    // The window may change its size here, after the frame was made. That is settled at the end of
    // the first Present, which compares what the window allows with how the frame was made and
    // remakes it if they differ.
    Gfx_ApplyPresentation(device);
    gfx_device = device;
    // Advancing the count makes everything created under an earlier device fail Gfx_Alive, while
    // resources made from now on carry the new number.
    gfx_generation++;
    *out = device;
    return GFX_OK;
}

uint32_t Plat_GfxDeviceRelease(PlatGfxDevice* device) {
    if (device == nullptr) {
        return 0;
    }
    uint32_t left = --device->references;
    // The targets go first, while this is still the live device with its context: releasing a
    // surface deletes its renderbuffers only if Gfx_Alive holds, and both the pointer and the
    // context are taken away further down.
    if (left == 0) {
        // A window destroyed first took the context and its objects along.
        Gfx_DropTargets(device);
        if (Plat_HasGLContext()) {
            gl.DeleteFramebuffers(1, &device->targetFbo);
            Gfx_DeleteFrame(device);
            GfxFF_Destroy(device->ff, 1);
            // Cleared so that the call after this block, meant for the case where the context is
            // already gone, does not destroy the same object again.
            device->ff = nullptr;
            gl.DeleteProgram(device->gammaProgram);
            gl.DeleteTextures(1, &device->gammaTexture);
            gl.DeleteVertexArrays(1, &device->vao);
            gl.DeleteBuffers(1, &device->userVertices);
            gl.DeleteBuffers(1, &device->userIndices);
            Plat_DeleteGLContext(device->window);
        }
        GfxFF_Destroy(device->ff, 0);
        // After this, buffers, textures and surfaces that outlive the device fail Gfx_Alive, and
        // releasing them frees only their own memory without touching OpenGL.
        if (gfx_device == device) {
            gfx_device = nullptr;
        }
        delete device;
    }
    return left;
}

GfxResult Plat_GfxDeviceGetCaps(PlatGfxDevice* device, GfxCaps* out) {
    if (device == nullptr || out == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    Gfx_FillCaps(out);
    return GFX_OK;
}

GfxResult Plat_GfxDeviceGetDisplayMode(PlatGfxDevice* device, GfxDisplayMode* out) {
    if (device == nullptr || out == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *out = GfxDisplayMode{static_cast<uint32_t>(device->width), static_cast<uint32_t>(device->height),
                          static_cast<uint32_t>(Plat_GetRefreshRate()), device->params.backBufferFormat};
    return GFX_OK;
}

GfxResult Plat_GfxDeviceSetViewport(PlatGfxDevice* device, const GfxViewport* viewport) {
    if (device == nullptr || viewport == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // A viewport outside the target is the caller's fault, as on the original device.
    int targetWidth = 0;
    int targetHeight = 0;
    Gfx_TargetSize(device, &targetWidth, &targetHeight);
    if (viewport->x + viewport->width > static_cast<uint32_t>(targetWidth) ||
        viewport->y + viewport->height > static_cast<uint32_t>(targetHeight)) {
        return D3DERR_INVALIDCALL;
    }
    device->viewport = *viewport;
    // The caller counts y from the top, OpenGL from the bottom. On a target 480 rows high, a
    // viewport with y 0 and height 100 starts at OpenGL row 380. The stored copy keeps the
    // caller's form, so GetViewport returns it unchanged and it can be applied again to a target
    // of another height.
    gl.Viewport(static_cast<GLint>(viewport->x), targetHeight - static_cast<GLint>(viewport->y + viewport->height),
                static_cast<GLsizei>(viewport->width), static_cast<GLsizei>(viewport->height));
    gl.DepthRange(viewport->minZ, viewport->maxZ);
    return GFX_OK;
}

GfxResult Plat_GfxDeviceGetViewport(PlatGfxDevice* device, GfxViewport* out) {
    if (device == nullptr || out == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *out = device->viewport;
    return GFX_OK;
}

/*
Gfx_TransformSlot: the device's slot for a transform state, -1 for a state
the device does not keep (so that a stray state cannot index past the table).
*/
static int Gfx_TransformSlot(uint32_t state) {
    if (state == D3DTS_VIEW) {
        return 0;
    }
    if (state == D3DTS_PROJECTION) {
        return 1;
    }
    // Texture stage 3, for example, lands in slot 5. The slot order is shared with GfxFF_Prepare,
    // which is given the whole table at each draw, so it cannot be changed here alone.
    if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + 8) {
        return 2 + static_cast<int>(state - D3DTS_TEXTURE0);
    }
    if (state == D3DTS_WORLD) {
        return 10;
    }
    return -1;
}

GfxResult Plat_GfxDeviceSetTransform(PlatGfxDevice* device, uint32_t state, const GfxMatrix* matrix) {
    int slot = Gfx_TransformSlot(state);
    if (device == nullptr || matrix == nullptr || slot < 0) {
        return D3DERR_INVALIDCALL;
    }
    // Only stored here. The table is passed on with each draw, so a change takes effect from the
    // next one without any OpenGL call now.
    device->transforms[slot] = *matrix;
    return GFX_OK;
}

GfxResult Plat_GfxDeviceGetTransform(PlatGfxDevice* device, uint32_t state, GfxMatrix* out) {
    int slot = Gfx_TransformSlot(state);
    if (device == nullptr || out == nullptr || slot < 0) {
        return D3DERR_INVALIDCALL;
    }
    *out = device->transforms[slot];
    return GFX_OK;
}

GfxResult Plat_GfxDeviceSetClipStatus(PlatGfxDevice* device, uint32_t clipUnion, uint32_t clipIntersection) {
    // The clip status is accepted for the caller's sake and not kept.
    return device != nullptr ? GFX_OK : D3DERR_INVALIDCALL;
}

// Gives code elsewhere the state object of a device. The device still owns it, and the pointer
// ends with the device. A null device is not caught here.
GfxFF* Gfx_DeviceFF(PlatGfxDevice* device) { return device->ff; }

GfxResult Plat_GfxDeviceSetRenderState(PlatGfxDevice* device, uint32_t state, uint32_t value) {
    if (device == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    return GfxFF_SetRenderState(device->ff, state, value);
}

GfxResult Plat_GfxDeviceBeginScene(PlatGfxDevice* device) {
    // Scenes do not nest. The flag serves only to pair Begin with End; the draw and clear calls do
    // not look at it.
    if (device == nullptr || device->inScene) {
        return D3DERR_INVALIDCALL;
    }
    device->inScene = true;
    gl.BindFramebuffer(GL_FRAMEBUFFER, Gfx_DrawFbo(device));
    return GFX_OK;
}

GfxResult Plat_GfxDeviceEndScene(PlatGfxDevice* device) {
    if (device == nullptr || !device->inScene) {
        return D3DERR_INVALIDCALL;
    }
    device->inScene = false;
    return GFX_OK;
}

/*
Plat_GfxDevicePresent: makes the frame the front image (a resolve when
multisampled, a trade of the two images otherwise) and shows it: one
full-frame copy to the window. A device that is lost stays lost until a
Reset succeeds.
*/
GfxResult Plat_GfxDevicePresent(PlatGfxDevice* device) {
    if (device == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // A test can make the next few Presents lose the device. The flag outlasts the countdown, so
    // one lost Present is enough to require a Reset.
    if (gfx_hooks.losePresents > 0) {
        gfx_hooks.losePresents--;
        device->lost = true;
    }
    if (device->lost) {
        return D3DERR_DEVICELOST;
    }
    // Drawn straight into the window, the frame needs no copy: the swap shows it.
    if (!device->direct) {
        // Either image may be the front one, so the one just drawn is found as the other of the
        // pair. At first the front is frameTextures[1] and the drawn one frameTextures[0]; after
        // the trade the front is [0] and the next frame goes into [1]. Both framebuffers need
        // their attachment changed, while the depth buffer stays with frameFbo.
        if (device->frameTextures[0] != 0) {
            // The image just drawn becomes the front image; the next frame is drawn into the other.
            GLuint drawn = device->frontTexture == device->frameTextures[0] ? device->frameTextures[1]
                                                                             : device->frameTextures[0];
            GLuint next = device->frontTexture;
            device->frontTexture = drawn;
            gl.BindFramebuffer(GL_FRAMEBUFFER, device->frontFbo);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, drawn, 0);
            gl.BindFramebuffer(GL_FRAMEBUFFER, device->frameFbo);
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, next, 0);
        } else {
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, device->frameFbo);
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, device->frontFbo);
            // Source and destination rectangles are equal because a multisampled source cannot be
            // scaled while it is resolved. This is also why the image goes to the front texture
            // first and not straight to the window.
            gl.BlitFramebuffer(0, 0, device->width, device->height, 0, 0, device->width, device->height,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
            gfx_hooks.presentCopies++;
        }
        // The counter shows a test which path was taken: it rises by 2 for a multisampled frame,
        // by 1 for a single-sampled offscreen one and not at all for a frame drawn into the
        // window.
        gfx_hooks.presentCopies++;
        int drawWidth = 0;
        int drawHeight = 0;
        Plat_GetDrawableSize(device->window, &drawWidth, &drawHeight);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // A blit cannot change colours, so the ramp needs a real draw. That draw uses the window's
        // size as viewport and fixed states of its own, all of which belong to the caller's state
        // and must be restored afterwards.
        if (device->gammaSet && !device->params.windowed) {
            gl.Viewport(0, 0, drawWidth, drawHeight);
            gl.Disable(GL_DEPTH_TEST);
            gl.Disable(GL_BLEND);
            gl.Disable(GL_CULL_FACE);
            GfxFF_SuspendSamplers(device->ff, 1);
            gl.UseProgram(device->gammaProgram);
            gl.ActiveTexture(GL_TEXTURE1);
            gl.BindTexture(GL_TEXTURE_2D, device->gammaTexture);
            gl.ActiveTexture(GL_TEXTURE0);
            gl.BindTexture(GL_TEXTURE_2D, device->frontTexture);
            gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            // Put back what the draw changed.
            GfxFF_SuspendSamplers(device->ff, 0);
            GfxFF_RestoreState(device->ff);
            // The stored viewport is applied again because the window's size replaced it. The two
            // texture calls after it matter because units 0 and 1 held the frame and the ramp
            // during the draw.
            Plat_GfxDeviceSetViewport(device, &device->viewport);
            Plat_GfxDeviceSetTexture(device, 0, device->textures[0]);
            Plat_GfxDeviceSetTexture(device, 1, device->textures[1]);
        } else {
            // At the window's own size the blit is a plain copy; scaled, it filters.
            const bool sameSize = drawWidth == device->width && drawHeight == device->height;
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, device->frontFbo);
            gl.BlitFramebuffer(0, 0, device->width, device->height, 0, 0, drawWidth, drawHeight, GL_COLOR_BUFFER_BIT,
                               sameSize ? GL_NEAREST : GL_LINEAR);
        }
    }
    // The swap must come before any remaking of the frame below: for a frame drawn into the window
    // this is the step that shows it.
    Plat_SwapWindow(device->window);
    if (gfx_hooks.finishPresents) {
        gl.Finish();
    }
    // A window resized or a ramp set since the frame was made: the next frame is made the way
    // the window now allows, unless a set target holds the frame's depth buffer.
    if (device->colourTarget == nullptr && device->depthTarget == nullptr && Gfx_WindowTakesFrame(device) != device->direct) {
        const bool wasDirect = device->direct;
        // The old frame is deleted before the new one is made, so for a moment there is none. If
        // the new one fails, this Present still reports success and the next one returns
        // D3DERR_DEVICELOST.
        Gfx_DeleteFrame(device);
        if (!Gfx_MakeFrame(device)) {
            device->lost = true;
        } else if (wasDirect && !device->direct) {
            // The image just presented stays the front image: it is read back from the window.
            int drawWidth = 0;
            int drawHeight = 0;
            Plat_GetDrawableSize(device->window, &drawWidth, &drawHeight);
            // The read buffer setting belongs to the framebuffer bound for reading, so the window
            // has to be bound before the two questions below and before the setting is changed.
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            GLint doubled = 0;
            GLint reading = GL_BACK;
            gl.GetIntegerv(GL_DOUBLEBUFFER, &doubled);
            gl.GetIntegerv(GL_READ_BUFFER, &reading);
            // After a swap the picture shown is in the front buffer. A window with a single buffer
            // has no front one to name, so the setting it already had is kept.
            gl.ReadBuffer(doubled ? GL_FRONT : static_cast<GLenum>(reading));
            gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, device->frontFbo);
            // The window may by now be larger or smaller than the frame, so only the part both
            // have is copied, unscaled. Both start at OpenGL's origin, so that part is the lower
            // left corner.
            const GLint w = std::min(drawWidth, device->width), h = std::min(drawHeight, device->height);
            gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            // Restored because the window's framebuffer outlives this frame and later reads of it
            // expect the earlier setting.
            gl.ReadBuffer(static_cast<GLenum>(reading));
        }
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, Gfx_DrawFbo(device));
    return GFX_OK;
}

GfxResult Plat_GfxDeviceReset(PlatGfxDevice* device, GfxPresentParams* params) {
    if (device == nullptr || params == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // A test can make a number of Resets fail; the device then stays lost as it would after a real
    // failure.
    if (gfx_hooks.failResets > 0) {
        gfx_hooks.failResets--;
        device->lost = true;
        return D3DERR_DEVICELOST;
    }
    device->params = *params;
    // Targets are let go before the frame is replaced, because a set depth target may stand for
    // the depth buffer about to be deleted. The OpenGL context is kept, so buffers, textures,
    // transforms and render states survive a Reset; the viewport does not, as making the frame
    // resets it.
    Gfx_DropTargets(device);
    Gfx_DeleteFrame(device);
    if (!Gfx_MakeFrame(device)) {
        device->lost = true;
        return D3DERR_NOTAVAILABLE;
    }
    Gfx_ApplyPresentation(device);
    // The scene flag is cleared too, so a Reset in the middle of a scene lets the next BeginScene
    // succeed.
    device->lost = false;
    device->inScene = false;
    return GFX_OK;
}

GfxResult Plat_GfxDeviceResourceManagerDiscardBytes(PlatGfxDevice* device, uint32_t bytes) {
    // Nothing is evicted here; the request is merely accepted.
    return device != nullptr ? GFX_OK : D3DERR_INVALIDCALL;
}

GfxResult Plat_GfxDeviceClear(PlatGfxDevice* device, uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    if (device == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        // The colour is packed as alpha, red, green, blue from the high byte down: 0xFF336699
        // gives red 0.2, green 0.4, blue 0.6 and alpha 1.
        gl.ClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                      ((colour >> 24) & 0xFF) / 255.0f);
        // OpenGL clears obey the write masks, so a mask left closed by the caller's states would
        // silently leave old contents behind. Each mask is opened with its own buffer, and
        // GfxFF_RestoreMasks puts the caller's settings back after the clear.
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        gl.ClearDepth(z);
        gl.DepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        gl.ClearStencil(static_cast<GLint>(stencil));
        gl.StencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, Gfx_DrawFbo(device));
    gl.Clear(mask);
    GfxFF_RestoreMasks(device->ff);
    return GFX_OK;
}

GfxResult Plat_GfxDeviceSetGammaRamp(PlatGfxDevice* device, uint32_t flags, const GfxGammaRamp* ramp) {
    if (device == nullptr || ramp == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // One row per channel, 16-bit values.
    uint16_t rows[3][256];
    // The three rows lie one after the other in memory and are uploaded as a texture 256 wide and
    // 3 high. The order red, green, blue must match the rows that the gamma shader samples.
    std::memcpy(rows[0], ramp->red, sizeof(rows[0]));
    std::memcpy(rows[1], ramp->green, sizeof(rows[1]));
    std::memcpy(rows[2], ramp->blue, sizeof(rows[2]));
    // The upload uses unit 1, which also serves texture stage 1, so the stage's own texture is
    // bound again further down.
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, device->gammaTexture);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R16, 256, 3, 0, GL_RED, GL_UNSIGNED_SHORT, rows);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Nearest filtering suits the shader, which aims at texel centres, and it does not ask for
    // mipmap levels, which this texture does not have.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.ActiveTexture(GL_TEXTURE0);
    Plat_GfxDeviceSetTexture(device, 1, device->textures[1]);
    device->gammaSet = true;
    // Fullscreen, the ramp applies at Present through the front image: a frame drawn into the
    // window is made offscreen from here on.
    if (device->direct && !device->params.windowed && device->colourTarget == nullptr &&
        device->depthTarget == nullptr) {
        Gfx_DeleteFrame(device);
        if (!Gfx_MakeFrame(device)) {
            device->lost = true;
        }
    }
    return GFX_OK;
}

GfxResult Plat_GfxDeviceSetTexture(PlatGfxDevice* device, uint32_t stage, PlatGfxTexture* texture) {
    if (device == nullptr || stage >= 8) {
        return D3DERR_INVALIDCALL;
    }
    // The pointer is stored without taking a reference, and also when the context is gone.
    // Releasing the texture clears it from the table while its device is alive.
    device->textures[stage] = texture;
    if (!Plat_HasGLContext()) {
        return GFX_OK;  // the window and its context are gone already
    }
    gl.ActiveTexture(GL_TEXTURE0 + stage);
    // An empty stage, a cube texture or a texture from an earlier context gets the white texture,
    // so the unit's flat target holds something valid in each case. Cube textures are bound to
    // their own target when a draw is set up.
    gl.BindTexture(GL_TEXTURE_2D, texture != nullptr && !texture->cube && Gfx_Alive(texture->device, texture->generation)
                                      ? texture->name
                                      : GfxFF_WhiteTexture(device->ff));
    // Unit 0 is left active everywhere in this code, because the creation and upload functions
    // bind their textures without choosing a unit.
    gl.ActiveTexture(GL_TEXTURE0);
    gfx_hooks.textureBinds++;
    return GFX_OK;
}

GfxResult Plat_GfxDeviceSetVertexShader(PlatGfxDevice* device, uint32_t handle) {
    if (device == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // The handle is only remembered; it is handed to GfxFF_Prepare at each draw, where the program
    // is chosen.
    device->vertexShader = handle;
    return GFX_OK;
}

GfxResult Plat_GfxDeviceSetStreamSource(PlatGfxDevice* device, uint32_t stream, PlatGfxVertexBuffer* buffer,
                                        uint32_t stride) {
    // All sixteen advertised streams are accepted, but those from GFX_STREAMS upward are not
    // stored and do not reach a draw. No reference is taken on the buffer.
    if (device == nullptr || stream >= 16) {
        return D3DERR_INVALIDCALL;
    }
    if (stream == 0) {
        device->stream0 = buffer;
        device->stride0 = stride;
    } else if (stream < GFX_STREAMS) {
        device->streams[stream] = buffer;
        device->strides[stream] = stride;
    }
    return GFX_OK;
}

GfxResult Plat_GfxDeviceSetIndices(PlatGfxDevice* device, PlatGfxIndexBuffer* buffer, uint32_t baseVertex) {
    if (device == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    device->indices = buffer;
    // Applies to indexed draws only, where it is added to each index. It is kept until the next
    // SetIndices, or until an indexed draw from user memory sets it to 0.
    device->baseVertex = baseVertex;
    return GFX_OK;
}


// Vertices that a primitive count of the type takes.
static uint32_t Gfx_VertexCount(int32_t type, uint32_t count, GLenum* mode) {
    // Ten primitives take 30 vertices as a triangle list, but 12 as a strip or fan, where each
    // triangle after the first adds one vertex. An unknown type returns 0 and leaves the mode
    // alone, and the draw calls treat that as an invalid call.
    switch (type) {
        case D3DPT_POINTLIST: *mode = GL_POINTS; return count;
        case D3DPT_LINELIST: *mode = GL_LINES; return count * 2;
        case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP; return count + 1;
        case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES; return count * 3;
        case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; return count + 2;
        case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; return count + 2;
        default: return 0;
    }
}

/*
Gfx_SetupVertices: the vertex inputs from the bound array buffer, starting
at `base`, and the program of the current states.
*/
static bool Gfx_SetupVertices(PlatGfxDevice* device, uint32_t stride, uintptr_t base) {
    // Texture uploads bind on the first unit: the drawn stages get their
    // own textures back.
    // A cube texture is bound to its own target, the stage's flat target
    // holding white beside it; the program samples the one its key names.
    uint32_t cubeStages = 0;
    // Only the first three stages are bound again here, in both their flat and their cube target.
    // Stages beyond them keep what SetTexture bound.
    for (uint32_t stage = 0; stage < 3; stage++) {
        PlatGfxTexture* texture = device->textures[stage];
        const bool alive = texture != nullptr && Gfx_Alive(texture->device, texture->generation);
        gl.ActiveTexture(GL_TEXTURE0 + stage);
        gl.BindTexture(GL_TEXTURE_2D, alive && !texture->cube ? texture->name : GfxFF_WhiteTexture(device->ff));
        gl.BindTexture(GL_TEXTURE_CUBE_MAP, alive && texture->cube ? texture->name : 0);
        if (alive && texture->cube) cubeStages |= 1u << stage;
    }
    gl.ActiveTexture(GL_TEXTURE0);
    GLuint names[GFX_STREAMS] = {};
    for (uint32_t stream = 1; stream < GFX_STREAMS; stream++) {
        PlatGfxVertexBuffer* buffer = device->streams[stream];
        // A stream that is unset, or whose buffer comes from an earlier context, is passed as name
        // 0. Only stream 0 is required, and the draw calls check it themselves.
        names[stream] = buffer != nullptr && Gfx_Alive(buffer->device, buffer->generation) ? buffer->name : 0;
    }
    // The vertex data for stream 0 is taken from whatever is bound to the array target, so each
    // draw function must bind its buffer before calling this. When the states cannot be turned
    // into a program the draw is refused and not counted.
    if (!GfxFF_Prepare(device->ff, GfxFFDraw{device->vertexShader, stride, base, device->transforms, &device->viewport,
                                             names, device->strides, cubeStages})) {
        return false;
    }
    gfx_hooks.drawCalls++;
    return true;
}

GfxResult Plat_GfxDeviceDrawPrimitive(PlatGfxDevice* device, int32_t type, uint32_t startVertex, uint32_t count) {
    GLenum mode = 0;
    uint32_t vertices = Gfx_VertexCount(type, count, &mode);
    // A buffer that outlived its context is refused here like an unset one, since its name could
    // by now belong to something else.
    if (device == nullptr || vertices == 0 || device->stream0 == nullptr ||
        !Gfx_Alive(device->stream0->device, device->stream0->generation)) {
        return D3DERR_INVALIDCALL;
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, device->stream0->name);
    if (!Gfx_SetupVertices(device, device->stride0, 0)) {
        return D3DERR_INVALIDCALL;
    }
    gl.DrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertices));
    return GFX_OK;
}

GfxResult Plat_GfxDeviceDrawIndexedPrimitive(PlatGfxDevice* device, int32_t type, uint32_t minIndex,
                                             uint32_t vertexCount, uint32_t startIndex, uint32_t count) {
    GLenum mode = 0;
    uint32_t indices = Gfx_VertexCount(type, count, &mode);
    if (device == nullptr || indices == 0 || device->stream0 == nullptr || device->indices == nullptr ||
        !Gfx_Alive(device->stream0->device, device->stream0->generation) ||
        !Gfx_Alive(device->indices->device, device->indices->generation)) {
        return D3DERR_INVALIDCALL;
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, device->stream0->name);
    // This binding is recorded in the vertex array object. Buffer creation and locking avoid that
    // target, so they do not disturb it.
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, device->indices->name);
    if (!Gfx_SetupVertices(device, device->stride0, 0)) {
        return D3DERR_INVALIDCALL;
    }
    // OpenGL wants the start as a byte offset: a start index of 6 is byte 12 for 16-bit indices
    // and byte 24 for 32-bit ones. The range given by minIndex and vertexCount is only a hint and
    // is not used.
    bool wide = device->indices->format == D3DFMT_INDEX32;
    gl.DrawElementsBaseVertex(mode, static_cast<GLsizei>(indices), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                              reinterpret_cast<void*>(static_cast<uintptr_t>(startIndex) * (wide ? 4 : 2)),
                              static_cast<GLint>(device->baseVertex));
    return GFX_OK;
}

GfxResult Plat_GfxDeviceDrawPrimitiveUP(PlatGfxDevice* device, int32_t type, uint32_t count, const void* vertices,
                                        uint32_t stride) {
    GLenum mode = 0;
    uint32_t n = Gfx_VertexCount(type, count, &mode);
    if (device == nullptr || n == 0 || vertices == nullptr || stride == 0) {
        return D3DERR_INVALIDCALL;
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, device->userVertices);
    // Allocating the storage anew for each draw lets the driver keep the data of an earlier draw
    // until it has been read, instead of waiting for it. The caller's memory is copied here and
    // may be reused as soon as the call returns.
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n) * stride, vertices, GL_STREAM_DRAW);
    // A draw from user memory leaves stream 0 unset, even when the setup below fails. The caller
    // has to set the stream again before the next DrawPrimitive, which would otherwise be refused.
    device->stream0 = nullptr;
    device->stride0 = 0;
    if (!Gfx_SetupVertices(device, stride, 0)) {
        return D3DERR_INVALIDCALL;
    }
    gl.DrawArrays(mode, 0, static_cast<GLsizei>(n));
    return GFX_OK;
}

GfxResult Plat_GfxDeviceDrawIndexedPrimitiveUP(PlatGfxDevice* device, int32_t type, uint32_t minIndex,
                                               uint32_t vertexCount, uint32_t count, const void* indices,
                                               int32_t indexFormat, const void* vertices, uint32_t stride) {
    GLenum mode = 0;
    uint32_t n = Gfx_VertexCount(type, count, &mode);
    if (device == nullptr || n == 0 || indices == nullptr || vertices == nullptr || stride == 0) {
        return D3DERR_INVALIDCALL;
    }
    bool wide = indexFormat == D3DFMT_INDEX32;
    gl.BindBuffer(GL_ARRAY_BUFFER, device->userVertices);
    // The indices count from the start of the caller's array, so the vertices before minIndex are
    // uploaded too and no index needs adjusting. With minIndex 4, 8 vertices and a stride of 32,
    // that is 12 vertices or 384 bytes.
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(minIndex + vertexCount) * stride, vertices, GL_STREAM_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, device->userIndices);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(n) * (wide ? 4 : 2), indices, GL_STREAM_DRAW);
    device->stream0 = nullptr;
    device->stride0 = 0;
    // The index binding is dropped along with stream 0, so a later indexed draw needs a fresh
    // SetIndices as well.
    device->indices = nullptr;
    device->baseVertex = 0;
    if (!Gfx_SetupVertices(device, stride, 0)) {
        return D3DERR_INVALIDCALL;
    }
    gl.DrawElementsBaseVertex(mode, static_cast<GLsizei>(n), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr, 0);
    return GFX_OK;
}

// ---------------------------------------------------------------------------
// Buffers

// Maps part of a buffer: DISCARD orphans the whole buffer, NOOVERWRITE
// promises not to touch what the device may still read.
static GfxResult Gfx_MapBuffer(GLenum target, GLuint name, uint32_t length, uint32_t offset, uint32_t size,
                               void** data, uint32_t flags) {
    // Offset and size both 0 mean the whole buffer. A size of 0 with any other offset is refused
    // below.
    if (size == 0 && offset == 0) {
        size = length;
    }
    // The offset is checked first so that the subtraction cannot wrap. In a buffer of 100 bytes,
    // offset 80 with size 30 is refused because only 20 bytes remain.
    if (offset > length || size > length - offset || size == 0) {
        return D3DERR_INVALIDCALL;
    }
    gfx_hooks.lastLockFlags = flags;
    GLbitfield access = GL_MAP_WRITE_BIT;
    // If both flags are given, DISCARD wins. Read access is asked for only in the plain case:
    // OpenGL does not allow it together with discarding or unsynchronized access, so a caller
    // using those flags may only write. The plain case keeps the contents and may wait for draws
    // still using them.
    if (flags & D3DLOCK_DISCARD) {
        access |= GL_MAP_INVALIDATE_BUFFER_BIT;
    } else if (flags & D3DLOCK_NOOVERWRITE) {
        access |= GL_MAP_UNSYNCHRONIZED_BIT;
    } else {
        access |= GL_MAP_READ_BIT;
    }
    gl.BindBuffer(target, name);
    void* mapped = gl.MapBufferRange(target, offset, size, access);
    if (mapped == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *data = mapped;
    return GFX_OK;
}

// A buffer's storage. Vertex and index data both go through the array
// target, so that the vertex-array object's own index binding stays as the
// draws set it.
static void Gfx_AllocBuffer(GLuint* name, uint32_t length, uint32_t usage) {
    gl.GenBuffers(1, name);
    gl.BindBuffer(GL_ARRAY_BUFFER, *name);
    gl.BufferData(GL_ARRAY_BUFFER, length, nullptr, (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

// Lock and unlock of a vertex or index buffer (one lock at a time, only
// while the device that made it lives).
template <typename Buffer>
static GfxResult Gfx_LockBuffer(Buffer* buffer, uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (buffer == nullptr || data == nullptr || buffer->locked || !Gfx_Alive(buffer->device, buffer->generation)) {
        return D3DERR_INVALIDCALL;
    }
    GfxResult result = Gfx_MapBuffer(GL_ARRAY_BUFFER, buffer->name, buffer->length, offset, size, data, flags);
    // A failed map leaves the buffer unlocked, so the caller can simply try again.
    buffer->locked = result == GFX_OK;
    return result;
}

template <typename Buffer>
static GfxResult Gfx_UnlockBuffer(Buffer* buffer) {
    // If the device has gone in the meantime, the mapping went with its context; the call fails
    // and touches no OpenGL state.
    if (buffer == nullptr || !buffer->locked || !Gfx_Alive(buffer->device, buffer->generation)) {
        return D3DERR_INVALIDCALL;
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer->name);
    gl.UnmapBuffer(GL_ARRAY_BUFFER);
    buffer->locked = false;
    return GFX_OK;
}

GfxResult Plat_GfxDeviceCreateVertexBuffer(PlatGfxDevice* device, uint32_t length, uint32_t usage, uint32_t fvf,
                                           int32_t pool, PlatGfxVertexBuffer** out) {
    if (device == nullptr || out == nullptr || length == 0) {
        return D3DERR_INVALIDCALL;
    }
    // The buffer is stamped with the current generation. The contents start undefined, and the
    // pool argument has no effect on where the data is kept.
    PlatGfxVertexBuffer* buffer = new PlatGfxVertexBuffer{device, gfx_generation, 0, length, fvf, false};
    Gfx_AllocBuffer(&buffer->name, length, usage);
    *out = buffer;
    return GFX_OK;
}

GfxResult Plat_GfxVertexBufferLock(PlatGfxVertexBuffer* buffer, uint32_t offset, uint32_t size, void** data,
                                   uint32_t flags) {
    return Gfx_LockBuffer(buffer, offset, size, data, flags);
}

GfxResult Plat_GfxVertexBufferUnlock(PlatGfxVertexBuffer* buffer) { return Gfx_UnlockBuffer(buffer); }

GfxResult Plat_GfxVertexBufferUpdate(PlatGfxVertexBuffer* buffer, uint32_t offset, uint32_t size, const void* data) {
    // Writes a range without mapping it. The range check follows the same order as in
    // Gfx_MapBuffer so that it cannot wrap, but a size of 0 is allowed here and writes nothing.
    if (buffer == nullptr || data == nullptr || buffer->locked || !Gfx_Alive(buffer->device, buffer->generation) ||
        offset > buffer->length || size > buffer->length - offset) {
        return D3DERR_INVALIDCALL;
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer->name);
    gl.BufferSubData(GL_ARRAY_BUFFER, offset, size, data);
    return GFX_OK;
}

uint32_t Plat_GfxVertexBufferRelease(PlatGfxVertexBuffer* buffer) {
    if (buffer != nullptr) {
        // The device's bindings are cleared first, since they are uncounted pointers and a later
        // draw would otherwise follow one into freed memory. A buffer from an earlier context
        // skips this and only has its own memory freed. There is no count, so one release is
        // final.
        if (Gfx_Alive(buffer->device, buffer->generation)) {
            if (buffer->device->stream0 == buffer) {
                buffer->device->stream0 = nullptr;
            }
            for (PlatGfxVertexBuffer*& bound : buffer->device->streams) {
                bound = bound == buffer ? nullptr : bound;
            }
            gl.DeleteBuffers(1, &buffer->name);
        }
        delete buffer;
    }
    return 0;
}

GfxResult Plat_GfxDeviceCreateIndexBuffer(PlatGfxDevice* device, uint32_t length, uint32_t usage, int32_t format,
                                          int32_t pool, PlatGfxIndexBuffer** out) {
    if (device == nullptr || out == nullptr || length == 0 ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) {
        return D3DERR_INVALIDCALL;
    }
    PlatGfxIndexBuffer* buffer = new PlatGfxIndexBuffer{device, gfx_generation, 0, length, format, false};
    Gfx_AllocBuffer(&buffer->name, length, usage);
    *out = buffer;
    return GFX_OK;
}

GfxResult Plat_GfxIndexBufferLock(PlatGfxIndexBuffer* buffer, uint32_t offset, uint32_t size, void** data,
                                  uint32_t flags) {
    return Gfx_LockBuffer(buffer, offset, size, data, flags);
}

GfxResult Plat_GfxIndexBufferUnlock(PlatGfxIndexBuffer* buffer) { return Gfx_UnlockBuffer(buffer); }

uint32_t Plat_GfxIndexBufferRelease(PlatGfxIndexBuffer* buffer) {
    if (buffer != nullptr) {
        if (Gfx_Alive(buffer->device, buffer->generation)) {
            // As with vertex buffers, the device must forget the pointer before the memory goes.
            if (buffer->device->indices == buffer) {
                buffer->device->indices = nullptr;
            }
            gl.DeleteBuffers(1, &buffer->name);
        }
        delete buffer;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Textures

struct GfxTextureFormat {
    // Ties a pixel format of the caller to the storage OpenGL uses for it (internal) and to the
    // way the caller's memory is read (layout and type).
    int32_t format;
    GLenum internal;
    GLenum layout;
    GLenum type;
    uint32_t bytes;  // per pixel; 0 for block formats
};

// The packed types describe whole machine words, so the component positions match the formats
// regardless of byte order. The formats with and without alpha share RGBA8 storage, and 5-6-5 data
// is kept as RGB8, which has room for each of its components. The compressed entry needs no layout
// or type, because its blocks are passed through as they are.
static constexpr GfxTextureFormat GFX_TEXTURE_FORMATS[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2},
    {D3DFMT_R5G6B5, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
    {D3DFMT_DXT1, 0x83F1 /* COMPRESSED_RGBA_S3TC_DXT1 */, 0, 0, 0},
};

static const GfxTextureFormat* Gfx_FindTextureFormat(int32_t format) {
    for (const GfxTextureFormat& entry : GFX_TEXTURE_FORMATS) {
        if (entry.format == format) {
            return &entry;
        }
    }
    return nullptr;
}

static uint32_t Gfx_LevelSize(uint32_t size, uint32_t level) {
    // Each level halves the size, but not below 1. A 256x64 texture has a level 7 of 2x1: the
    // width is 256 >> 7 = 2, while 64 >> 7 would be 0.
    uint32_t s = size >> level;
    return s > 0 ? s : 1;
}

static uint32_t Gfx_LevelBytes(const GfxTextureFormat* format, uint32_t width, uint32_t height, int32_t* pitch) {
    if (format->bytes == 0) {
        // Compressed data is made of 4x4 pixel blocks of 8 bytes, with partial blocks counted
        // whole. A 10x6 level has 3 by 2 blocks, so its size is 48 bytes and its pitch, here the
        // length of one row of blocks, is 24.
        uint32_t blocksWide = (width + 3) / 4;
        *pitch = static_cast<int32_t>(blocksWide * 8);
        return blocksWide * ((height + 3) / 4) * 8;
    }
    *pitch = static_cast<int32_t>(width * format->bytes);
    return width * height * format->bytes;
}

// The OpenGL binding target of a texture.
static GLenum Gfx_TextureTarget(const PlatGfxTexture* texture) {
    return texture->cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

/*
Gfx_NewTexture: a flat texture, or a cube texture whose six faces have the
given size; every level of every face is allocated at once.
*/
static GfxResult Gfx_NewTexture(PlatGfxDevice* device, uint32_t width, uint32_t height, uint32_t levels, int32_t format,
                                bool cube, PlatGfxTexture** out) {
    const GfxTextureFormat* layout = Gfx_FindTextureFormat(format);
    if (device == nullptr || out == nullptr || width == 0 || height == 0 ||
        width > static_cast<uint32_t>(gfx_maxTextureSize) || height > static_cast<uint32_t>(gfx_maxTextureSize)) {
        return D3DERR_INVALIDCALL;
    }
    // DXT1 is the one format that depends on the driver. A test can hide the support to exercise
    // the caller's fallback.
    if (layout == nullptr || (layout->bytes == 0 && (!gfx_hasS3tc || gfx_hooks.hideS3tc))) {
        return D3DERR_NOTAVAILABLE;
    }
    uint32_t most = 1;
    // Counts the levels down to 1x1 by the larger side: 256x64 gives 9, for widths 256 to 1. A
    // request for 0 levels or for more than exist gets the full chain.
    while ((width >> most) > 0 || (height >> most) > 0) {
        most++;
    }
    if (levels == 0 || levels > most) {
        levels = most;
    }
    PlatGfxTexture* texture = new PlatGfxTexture{device, gfx_generation, 0, width, height, levels, format, {}, cube, 0, 0, nullptr};
    // Each level starts with an empty entry, which means that it is not locked.
    texture->lockedLevels.resize(levels);
    gl.GenTextures(1, &texture->name);
    const GLenum bind = Gfx_TextureTarget(texture);
    gl.BindTexture(bind, texture->name);
    for (uint32_t face = 0; face < (cube ? GFX_CUBE_FACES : 1); face++) {
        // OpenGL numbers the six face targets consecutively, so the face index can simply be
        // added. A flat texture runs through the loop once.
        const GLenum target = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        for (uint32_t level = 0; level < levels; level++) {
            uint32_t w = Gfx_LevelSize(width, level);
            uint32_t h = Gfx_LevelSize(height, level);
            if (layout->bytes == 0) {
                int32_t pitch = 0;
                // A compressed level is given zeroed blocks of the right total size, whereas the
                // other formats are allocated without contents.
                std::vector<uint8_t> zero(Gfx_LevelBytes(layout, w, h, &pitch));
                gl.CompressedTexImage2D(target, static_cast<GLint>(level), layout->internal, static_cast<GLsizei>(w),
                                        static_cast<GLsizei>(h), 0, static_cast<GLsizei>(zero.size()), zero.data());
            } else {
                gl.TexImage2D(target, static_cast<GLint>(level), static_cast<GLint>(layout->internal),
                              static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, layout->layout, layout->type, nullptr);
            }
        }
    }
    // Tells OpenGL where the chain ends. Without it a texture with fewer levels than a full chain
    // would count as incomplete when sampled with mipmaps.
    gl.TexParameteri(bind, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    gl.BindTexture(bind, 0);
    *out = texture;
    return GFX_OK;
}

GfxResult Plat_GfxDeviceCreateTexture(PlatGfxDevice* device, uint32_t width, uint32_t height, uint32_t levels,
                                      uint32_t usage, int32_t format, int32_t pool, PlatGfxTexture** out) {
    return Gfx_NewTexture(device, width, height, levels, format, false, out);
}

GfxResult Plat_GfxDeviceCreateCubeTexture(PlatGfxDevice* device, uint32_t edge, uint32_t levels, uint32_t usage,
                                          int32_t format, int32_t pool, PlatGfxTexture** out) {
    return Gfx_NewTexture(device, edge, edge, levels, format, true, out);
}

int Plat_GfxTextureIsCube(PlatGfxTexture* texture) { return texture != nullptr && texture->cube ? 1 : 0; }

uint32_t Plat_GfxTextureGetLevelCount(PlatGfxTexture* texture) { return texture != nullptr ? texture->levels : 0; }

GfxResult Plat_GfxTextureLockRect(PlatGfxTexture* texture, uint32_t level, GfxLockedRect* out, uint32_t flags) {
    // The level must not be locked already. Cube textures are refused here and are filled through
    // their face surfaces instead.
    if (texture == nullptr || out == nullptr || level >= texture->levels || texture->cube ||
        !texture->lockedLevels[level].empty()) {
        return D3DERR_INVALIDCALL;
    }
    const GfxTextureFormat* layout = Gfx_FindTextureFormat(texture->format);
    int32_t pitch = 0;
    uint32_t bytes =
        Gfx_LevelBytes(layout, Gfx_LevelSize(texture->width, level), Gfx_LevelSize(texture->height, level), &pitch);
    // The memory handed out starts as zeros and does not hold the level's present pixels. The
    // unlock uploads all of it, so the caller has to write the complete level, not just the part
    // that changed.
    texture->lockedLevels[level].assign(bytes, 0);
    out->pitch = pitch;
    out->bits = texture->lockedLevels[level].data();
    return GFX_OK;
}

GfxResult Plat_GfxTextureUnlockRect(PlatGfxTexture* texture, uint32_t level) {
    if (texture == nullptr || level >= texture->levels || texture->lockedLevels[level].empty()) {
        return D3DERR_INVALIDCALL;
    }
    std::vector<uint8_t> pixels;
    // The memory is taken out before the device is checked, so the level counts as unlocked
    // afterwards even if the device is gone and the upload cannot happen.
    pixels.swap(texture->lockedLevels[level]);
    if (!Gfx_Alive(texture->device, texture->generation)) {
        return D3DERR_INVALIDCALL;
    }
    const GfxTextureFormat* layout = Gfx_FindTextureFormat(texture->format);
    uint32_t w = Gfx_LevelSize(texture->width, level);
    uint32_t h = Gfx_LevelSize(texture->height, level);
    gl.BindTexture(GL_TEXTURE_2D, texture->name);
    // The locked rows are packed without padding. A row of three 16-bit pixels is 6 bytes, and
    // with the default alignment of 4 OpenGL would step 8 and skew the picture.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (layout->bytes == 0) {
        gl.CompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), layout->internal, static_cast<GLsizei>(w),
                                static_cast<GLsizei>(h), 0, static_cast<GLsizei>(pixels.size()), pixels.data());
    } else {
        gl.TexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(w),
                         static_cast<GLsizei>(h), layout->layout, layout->type, pixels.data());
    }
    // Back to the default of 4, the value the upload code assumes elsewhere.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    return GFX_OK;
}

// Lets go of a queued read's fence (the pixel buffer is kept for the next).
static void Gfx_DropQueuedRead(PlatGfxTexture* texture) {
    if (texture->readFence != nullptr) {
        gl.DeleteSync(texture->readFence);
        texture->readFence = nullptr;
    }
}

uint32_t Plat_GfxTextureRelease(PlatGfxTexture* texture) {
    if (texture != nullptr) {
        if (Gfx_Alive(texture->device, texture->generation)) {
            // The same texture may be set on several stages, so the whole table is searched. The
            // fence and the read buffer are deleted only with a live context; otherwise they went
            // with the old one.
            for (PlatGfxTexture*& bound : texture->device->textures) {
                if (bound == texture) {
                    bound = nullptr;
                }
            }
            gl.DeleteTextures(1, &texture->name);
            Gfx_DropQueuedRead(texture);
            if (texture->readBuffer != 0) {
                gl.DeleteBuffers(1, &texture->readBuffer);
            }
        }
        delete texture;
    }
    return 0;
}

GfxResult Plat_GfxTextureGetLevelDesc(PlatGfxTexture* texture, uint32_t level, GfxSurfaceDesc* out) {
    if (texture == nullptr || out == nullptr || level >= texture->levels) {
        return D3DERR_INVALIDCALL;
    }
    int32_t pitch = 0;
    out->format = texture->format;
    out->width = Gfx_LevelSize(texture->width, level);
    out->height = Gfx_LevelSize(texture->height, level);
    // The size is that of the caller's format in bytes, so a compressed level reports its blocks
    // and not its pixels.
    out->size = Gfx_LevelBytes(Gfx_FindTextureFormat(texture->format), out->width, out->height, &pitch);
    return GFX_OK;
}

/*
Plat_GfxTextureLoadLevel: OpenGL converts the 32-bit pixels into the
level's storage. A block-compressed level cannot take part of a level, so
it is given whole: the rectangle top-left, the rest zero.
*/
static GfxResult Gfx_LoadPixels(PlatGfxTexture* texture, GLenum target, uint32_t level, const void* pixels,
                                uint32_t pitch, uint32_t width, uint32_t height) {
    // The pitch is checked against the width as the caller gave it, before it is cut to the
    // level's size below, since rows shorter than the width would make the reads overlap.
    if (texture == nullptr || pixels == nullptr || level >= texture->levels || pitch < width * 4 ||
        !Gfx_Alive(texture->device, texture->generation)) {
        return D3DERR_INVALIDCALL;
    }
    uint32_t w = Gfx_LevelSize(texture->width, level);
    uint32_t h = Gfx_LevelSize(texture->height, level);
    // A rectangle larger than the level is cut at the right and bottom; one that is smaller
    // updates only the upper left part, except in a compressed level.
    width = width < w ? width : w;
    height = height < h ? height : h;
    const GfxTextureFormat* layout = Gfx_FindTextureFormat(texture->format);
    gl.BindTexture(Gfx_TextureTarget(texture), texture->name);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (layout->bytes == 0) {
        std::vector<uint32_t> whole(static_cast<size_t>(w) * h, 0);
        for (uint32_t y = 0; y < height; y++) {
            std::memcpy(&whole[static_cast<size_t>(y) * w], static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitch,
                        static_cast<size_t>(width) * 4);
        }
        // The driver does the compression: it receives 32-bit pixels together with a compressed
        // internal format, and the level is specified anew.
        gl.TexImage2D(target, static_cast<GLint>(level), static_cast<GLint>(layout->internal),
                      static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                      whole.data());
    } else if (layout->bytes == 2 && width > 0 && height > 0) {
        // 16-bit levels take the top bits of each component, as the
        // device's own format conversion does (OpenGL would round).
        std::vector<uint16_t> packed(static_cast<size_t>(width) * height);
        for (uint32_t y = 0; y < height; y++) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
            for (uint32_t x = 0; x < width; x++) {
                uint32_t p = row[x];
                uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // For 5-6-5, the pixel 0xFF8040C0 has red 0x80, green 0x40 and blue 0xC0, which
                // shift down to 16, 16 and 24. Packed, that is 0x8000 + 0x0200 + 0x18 = 0x8218,
                // and the alpha is dropped. The last case covers the 1-5-5-5 format, whose single
                // alpha bit is set from alpha 128 upward.
                uint32_t word = texture->format == D3DFMT_R5G6B5     ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                : texture->format == D3DFMT_A4R4G4B4 ? ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4)
                                                                     : ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
                packed[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(word);
            }
        }
        // The packed rows have no padding, so an odd width gives a row length that is a multiple
        // of 2 but not of 4.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
        gl.TexSubImage2D(target, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(width),
                         static_cast<GLsizei>(height), layout->layout, layout->type, packed.data());
    } else if (width > 0 && height > 0) {
        // The caller's rows may be longer than the rectangle. OpenGL takes the row length in
        // pixels: a pitch of 1024 bytes is 256, however few of them are uploaded. It must return
        // to 0 afterwards, or later uploads would step through their memory with this length.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / 4));
        gl.TexSubImage2D(target, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(width),
                         static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.BindTexture(Gfx_TextureTarget(texture), 0);
    return GFX_OK;
}

GfxResult Plat_GfxTextureLoadLevel(PlatGfxTexture* texture, uint32_t level, const void* pixels, uint32_t pitch,
                                   uint32_t width, uint32_t height) {
    // A flat target is assumed from here on, so cube textures are turned away; their faces are
    // loaded through Plat_GfxSurfaceLoadPixels.
    if (texture == nullptr || texture->cube) {
        return D3DERR_INVALIDCALL;
    }
    return Gfx_LoadPixels(texture, GL_TEXTURE_2D, level, pixels, pitch, width, height);
}

static GfxResult Gfx_ReadPixels(PlatGfxTexture* texture, GLenum target, uint32_t level, uint32_t* out) {
    if (texture == nullptr || out == nullptr || level >= texture->levels ||
        !Gfx_Alive(texture->device, texture->generation)) {
        return D3DERR_INVALIDCALL;
    }
    gl.BindTexture(Gfx_TextureTarget(texture), texture->name);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // OpenGL converts the whole level to 32-bit pixels, so the caller's memory must hold width
    // times height of them at that level, whatever the texture's own format. The call waits until
    // the driver has finished drawing into the texture.
    gl.GetTexImage(target, static_cast<GLint>(level), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
    gl.BindTexture(Gfx_TextureTarget(texture), 0);
    return GFX_OK;
}

/*
Plat_GfxTextureQueueRead: the level's pixels are copied into a pixel buffer
of the texture by the driver in its own time, and a fence marks their
arrival; the next read of that level takes them from there, waiting only for
what is not done yet. The commands are flushed so that the copy starts now.
*/
GfxResult Plat_GfxTextureQueueRead(PlatGfxTexture* texture, uint32_t level) {
    if (texture == nullptr || texture->cube || level >= texture->levels ||
        !Gfx_Alive(texture->device, texture->generation)) {
        return D3DERR_INVALIDCALL;
    }
    // A read queued earlier and not collected is given up, because there is only one buffer and
    // one fence per texture.
    Gfx_DropQueuedRead(texture);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(Gfx_LevelSize(texture->width, level)) *
                             static_cast<GLsizeiptr>(Gfx_LevelSize(texture->height, level)) * 4;
    if (texture->readBuffer == 0) {
        gl.GenBuffers(1, &texture->readBuffer);
    }
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, texture->readBuffer);
    // The storage is allocated anew each time, as the level and therefore the size may differ from
    // the last read.
    gl.BufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    gl.BindTexture(GL_TEXTURE_2D, texture->name);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // With a pack buffer bound, the last argument is an offset into that buffer and not an
    // address, so null means its beginning.
    gl.GetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    // If the pack buffer stayed bound, every later read into ordinary memory would have its
    // pointer taken as an offset into this buffer.
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    texture->readLevel = level;
    // The fence has to follow the copy command, so that its signal means the pixels have arrived.
    texture->readFence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl.Flush();
    return GFX_OK;
}

// Takes a queued read of the level out of the pixel buffer; 0 when none is queued.
static int Gfx_TakeQueuedRead(PlatGfxTexture* texture, uint32_t level, uint32_t* out) {
    if (texture->readFence == nullptr || texture->readLevel != level) {
        return 0;
    }
    // A second's wait per round; a lost context ends the wait.
    GLenum state = GL_TIMEOUT_EXPIRED;
    // The wait is bounded at 600 rounds of one second. Any answer other than a timeout, including
    // a failure, ends it at once.
    for (int round = 0; round < 600 && state == GL_TIMEOUT_EXPIRED; round++) {
        state = gl.ClientWaitSync(texture->readFence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
    }
    // The fence is used up whether or not the wait succeeded, so one queued read serves one call,
    // and the next one reads the texture directly.
    Gfx_DropQueuedRead(texture);
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) {
        return 0;
    }
    const size_t bytes = static_cast<size_t>(Gfx_LevelSize(texture->width, level)) *
                         Gfx_LevelSize(texture->height, level) * 4;
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, texture->readBuffer);
    const void* data = gl.MapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
    if (data != nullptr) {
        std::memcpy(out, data, bytes);
        gl.UnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return data != nullptr ? 1 : 0;
}

GfxResult Plat_GfxTextureReadLevel(PlatGfxTexture* texture, uint32_t level, uint32_t* out) {
    if (texture == nullptr || texture->cube || out == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // Collecting the queued read comes first, because it may avoid waiting for the driver. If none
    // is queued for this level, or it failed, the direct read below does the same work and also
    // checks the level's range.
    if (Gfx_Alive(texture->device, texture->generation) && Gfx_TakeQueuedRead(texture, level, out)) {
        return GFX_OK;
    }
    return Gfx_ReadPixels(texture, GL_TEXTURE_2D, level, out);
}

GfxResult Plat_GfxTextureGenerateMipSubLevels(PlatGfxTexture* texture) {
    if (texture == nullptr || !Gfx_Alive(texture->device, texture->generation)) {
        return D3DERR_INVALIDCALL;
    }
    gl.BindTexture(Gfx_TextureTarget(texture), texture->name);
    // Computes the smaller levels from level 0, down to the last one the texture was created with,
    // and overwrites what they held.
    gl.GenerateMipmap(Gfx_TextureTarget(texture));
    gl.BindTexture(Gfx_TextureTarget(texture), 0);
    return GFX_OK;
}

static uint32_t Gfx_RoundUpPow2(uint32_t v) {
    uint32_t p = 1;
    // 200 becomes 256, 256 stays, and 0 gives 1. The second condition stops at the highest bit:
    // one more shift would turn p into 0 and the loop would not end.
    while (p < v && p < 0x80000000u) {
        p <<= 1;
    }
    return p;
}

GfxResult Plat_GfxCheckTextureRequirements(PlatGfxDevice* device, uint32_t* width, uint32_t* height,
                                           uint32_t* levels, uint32_t usage, int32_t* format, int32_t pool) {
    if (device == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    GfxCaps caps;
    Gfx_FillCaps(&caps);
    // A null pointer or a size of 0 means that the caller has no wish, and 256 is used. All the
    // pointers are optional, and results are written only through those given.
    uint32_t w = width != nullptr && *width > 0 ? *width : 256;
    uint32_t h = height != nullptr && *height > 0 ? *height : 256;
    if (caps.textureCaps & D3DPTEXTURECAPS_POW2) {
        w = Gfx_RoundUpPow2(w);
        h = Gfx_RoundUpPow2(h);
    }
    // The limit is applied after the rounding, so rounding up cannot push a size past it. The
    // lower bound of 1 covers overridden capabilities whose limits are zero.
    w = w < caps.maxTextureWidth ? w : caps.maxTextureWidth;
    h = h < caps.maxTextureHeight ? h : caps.maxTextureHeight;
    w = w > 0 ? w : 1;
    h = h > 0 ? h : 1;
    // Levels are counted from the corrected size. A request of 300 by 0 becomes 300x256, which has
    // 9 levels.
    uint32_t most = 1;
    while ((w >> most) > 0 || (h >> most) > 0) {
        most++;
    }
    if (width != nullptr) {
        *width = w;
    }
    if (height != nullptr) {
        *height = h;
    }
    if (levels != nullptr && (*levels == 0 || *levels > most)) {
        *levels = most;
    }
    if (format != nullptr) {
        const GfxTextureFormat* layout = Gfx_FindTextureFormat(*format);
        // Uses the same condition as Gfx_NewTexture, so the format returned is one that texture
        // creation will accept. The 32-bit format with alpha replaces anything else.
        if (layout == nullptr || (layout->bytes == 0 && (!gfx_hasS3tc || gfx_hooks.hideS3tc))) {
            *format = D3DFMT_A8R8G8B8;
        }
    }
    return GFX_OK;
}

// ---------------------------------------------------------------------------
// Image surfaces and the front buffer

GfxResult Plat_GfxDeviceCreateImageSurface(PlatGfxDevice* device, uint32_t width, uint32_t height, int32_t format,
                                           PlatGfxSurface** out) {
    if (device == nullptr || out == nullptr || width == 0 || height == 0 || format != D3DFMT_A8R8G8B8 ||
        width > 16384 || height > 16384) {
        return D3DERR_INVALIDCALL;
    }
    // The fields after the pixels are left to be zero: an image kind, no references and no device.
    // Such a surface is plain memory, is usable after its device is gone and is freed by its first
    // release.
    PlatGfxSurface* surface = new PlatGfxSurface{width, height, format, {}};
    surface->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    *out = surface;
    return GFX_OK;
}

/*
Plat_GfxDeviceGetFrontBuffer: the image last presented, as 32-bit pixels
(blue in the low byte) with the top row first; OpenGL reads bottom-up.
*/
GfxResult Plat_GfxDeviceGetFrontBuffer(PlatGfxDevice* device, PlatGfxSurface* surface) {
    if (device == nullptr || surface == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // Copies only what the frame and the surface have in common, starting from the upper left
    // corner. The surface must be an image one, since its pixels are written directly.
    uint32_t width = surface->width < static_cast<uint32_t>(device->width) ? surface->width : device->width;
    uint32_t height = surface->height < static_cast<uint32_t>(device->height) ? surface->height : device->height;
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, device->frontFbo);
    // Drawn into the window, the image last presented is the window's front buffer; a window
    // with one buffer only (an offscreen surface) keeps it in its back buffer until drawn over.
    GLint doubled = 0;
    GLint reading = GL_BACK;
    if (device->direct) {
        gl.GetIntegerv(GL_DOUBLEBUFFER, &doubled);
        gl.GetIntegerv(GL_READ_BUFFER, &reading);
        gl.ReadBuffer(doubled ? GL_FRONT : static_cast<GLenum>(reading));
    }
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // The lowest row read is chosen so that the upper part of the picture is taken. For a frame
    // 720 high and a surface 480 high, it reads OpenGL rows 240 to 719.
    gl.ReadPixels(0, device->height - static_cast<GLint>(height), static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    if (device->direct) {
        gl.ReadBuffer(static_cast<GLenum>(reading));
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, Gfx_DrawFbo(device));
    for (uint32_t y = 0; y < height; y++) {
        // The last row read is the top one, so rows are taken from the end backwards. The two
        // sides step differently: the rows read are as wide as the copied part, while the surface
        // keeps its own width.
        std::memcpy(&surface->pixels[static_cast<size_t>(y) * surface->width * 4],
                    &rows[static_cast<size_t>(height - 1 - y) * width * 4], static_cast<size_t>(width) * 4);
    }
    return GFX_OK;
}

GfxResult Plat_GfxSurfaceLockRect(PlatGfxSurface* surface, GfxLockedRect* out, uint32_t flags) {
    if (surface == nullptr || out == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    out->pitch = static_cast<int32_t>(surface->width * 4);
    // The caller gets the surface's own memory, not a copy, so the unlock has nothing to move and
    // the flags make no difference. The pointer lasts as long as the surface.
    out->bits = surface->pixels.data();
    return GFX_OK;
}

GfxResult Plat_GfxSurfaceUnlockRect(PlatGfxSurface* surface) {
    return surface != nullptr ? GFX_OK : D3DERR_INVALIDCALL;
}

uint32_t Plat_GfxSurfaceRelease(PlatGfxSurface* surface) {
    if (surface == nullptr) {
        return 0;
    }
    // Both 1 and 0 lead to the deletion below; 0 is what a memory image carries. Otherwise the
    // number of references left is returned.
    if (surface->references > 1) {
        return --surface->references;
    }
    if (Gfx_Alive(surface->device, surface->generation)) {
        // Only storage owned by the surface is listed here. For a surface standing for the frame
        // or a texture level both names are 0, so the frame and the texture are untouched.
        for (GLuint name : {surface->renderbuffer, surface->resolved}) {
            if (name != 0) {
                gl.DeleteRenderbuffers(1, &name);
            }
        }
    }
    delete surface;
    return 0;
}

// ---------------------------------------------------------------------------
// Render targets, depth-stencil surfaces and the surfaces of texture levels

static PlatGfxSurface* Gfx_NewSurface(PlatGfxDevice* device, GfxSurfaceKind kind, uint32_t width, uint32_t height,
                                      int32_t format) {
    // The initializer follows the field order of PlatGfxSurface: the 1 is the caller's reference,
    // and the zeros after the generation stand for the renderbuffer, samples, resolved copy,
    // texture, target and level.
    return new PlatGfxSurface{width, height, format, {}, kind, 1, device, gfx_generation, 0, 0, 0, nullptr, 0, 0};
}

static bool Gfx_SurfaceAlive(const PlatGfxSurface* surface) {
    // A memory image depends on no device and so passes whenever it exists. A level surface must
    // have both its own device and its texture's alive; the texture is read through its pointer,
    // which is why it may not be released before the surface.
    if (surface == nullptr || surface->kind == GFX_SURFACE_IMAGE) {
        return surface != nullptr;
    }
    if (surface->kind == GFX_SURFACE_LEVEL &&
        (surface->texture == nullptr || !Gfx_Alive(surface->texture->device, surface->texture->generation))) {
        return false;
    }
    return Gfx_Alive(surface->device, surface->generation);
}

static GfxResult Gfx_LevelSurface(PlatGfxTexture* texture, GLenum target, uint32_t level, PlatGfxSurface** out) {
    if (texture == nullptr || out == nullptr || level >= texture->levels ||
        !Gfx_Alive(texture->device, texture->generation)) {
        return D3DERR_INVALIDCALL;
    }
    PlatGfxSurface* surface = Gfx_NewSurface(texture->device, GFX_SURFACE_LEVEL, Gfx_LevelSize(texture->width, level),
                                             Gfx_LevelSize(texture->height, level), texture->format);
    surface->texture = texture;
    // Records the flat target or the cube face, so that attaching, reading and loading later reach
    // the right image without asking what sort of texture it is.
    surface->textureTarget = target;
    surface->level = level;
    *out = surface;
    return GFX_OK;
}

GfxResult Plat_GfxTextureGetSurfaceLevel(PlatGfxTexture* texture, uint32_t level, PlatGfxSurface** out) {
    // The result is cleared before any check, so a caller that ignores the return code finds null
    // and not an old pointer.
    if (out != nullptr) {
        *out = nullptr;
    }
    if (texture == nullptr || texture->cube) {
        return D3DERR_INVALIDCALL;
    }
    return Gfx_LevelSurface(texture, GL_TEXTURE_2D, level, out);
}

GfxResult Plat_GfxCubeTextureGetCubeMapSurface(PlatGfxTexture* texture, uint32_t face, uint32_t level,
                                               PlatGfxSurface** out) {
    if (out != nullptr) {
        *out = nullptr;
    }
    if (texture == nullptr || !texture->cube || face >= GFX_CUBE_FACES) {
        return D3DERR_INVALIDCALL;
    }
    // Faces are numbered in the order of OpenGL's consecutive face targets, starting with positive
    // X.
    return Gfx_LevelSurface(texture, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, out);
}

/*
Gfx_NewRenderbuffer: a buffer of the device's own with `samples` samples (0
or 1: single-sampled); a driver that cannot make it reports out of video
memory, and more samples than the driver has are not available.
*/
static GfxResult Gfx_NewRenderbuffer(PlatGfxDevice* device, GfxSurfaceKind kind, uint32_t width, uint32_t height,
                                     int32_t format, int32_t samples, GLenum internal, PlatGfxSurface** out) {
    // Normalized as for the frame: 1 becomes 0. Unlike the frame, a count above the limit is
    // refused here and not lowered.
    samples = samples > 1 ? samples : 0;
    if (samples > gfx_maxSamples) {
        return D3DERR_NOTAVAILABLE;
    }
    if (width == 0 || height == 0 || width > static_cast<uint32_t>(gfx_maxTextureSize) ||
        height > static_cast<uint32_t>(gfx_maxTextureSize)) {
        return D3DERR_INVALIDCALL;
    }
    // Errors left by earlier calls are not this creation's (a lost context
    // may answer every query with one: the clearing is bounded).
    for (int i = 0; i < 16 && gl.GetError() != GL_NO_ERROR; i++) {
    }
    PlatGfxSurface* surface = Gfx_NewSurface(device, kind, width, height, format);
    surface->samples = samples;
    gl.GenRenderbuffers(1, &surface->renderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, static_cast<GLsizei>(width),
                                      static_cast<GLsizei>(height));
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    // Running out of memory shows up only as an OpenGL error, which is why the queue was emptied
    // beforehand. The release deletes the renderbuffer name along with the surface.
    if (gl.GetError() != GL_NO_ERROR) {
        Plat_GfxSurfaceRelease(surface);
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = surface;
    return GFX_OK;
}

GfxResult Plat_GfxDeviceCreateRenderTarget(PlatGfxDevice* device, uint32_t width, uint32_t height, int32_t format,
                                           int32_t multiSample, int32_t lockable, PlatGfxSurface** out) {
    if (out != nullptr) {
        *out = nullptr;
    }
    // Passing the current generation reduces the test to whether this is the live device and its
    // context still exists.
    if (device == nullptr || out == nullptr || !Gfx_Alive(device, gfx_generation)) {
        return D3DERR_INVALIDCALL;
    }
    if (format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8) {
        return D3DERR_NOTAVAILABLE;
    }
    // Both accepted formats get the same storage with an alpha channel. The surface remembers
    // which one was asked for and reports that.
    return Gfx_NewRenderbuffer(device, GFX_SURFACE_TARGET, width, height, format, multiSample, GL_RGBA8, out);
}

GfxResult Plat_GfxDeviceCreateDepthStencilSurface(PlatGfxDevice* device, uint32_t width, uint32_t height,
                                                  int32_t format, int32_t multiSample, PlatGfxSurface** out) {
    if (out != nullptr) {
        *out = nullptr;
    }
    if (device == nullptr || out == nullptr || !Gfx_Alive(device, gfx_generation)) {
        return D3DERR_INVALIDCALL;
    }
    if ((format != D3DFMT_D24S8 && format != D3DFMT_D24X8 && format != D3DFMT_D24X4S4 && format != D3DFMT_D16 &&
         format != D3DFMT_D32)) {
        return D3DERR_NOTAVAILABLE;
    }
    // Each accepted depth format is stored as 24-bit depth with 8-bit stencil, so a 16-bit request
    // receives more precision than it asked for. The requested format remains visible in the
    // surface's description.
    return Gfx_NewRenderbuffer(device, GFX_SURFACE_DEPTH, width, height, format, multiSample, GL_DEPTH24_STENCIL8,
                               out);
}

GfxResult Plat_GfxDeviceGetRenderTarget(PlatGfxDevice* device, PlatGfxSurface** out) {
    if (out != nullptr) {
        *out = nullptr;
    }
    if (device == nullptr || out == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // The caller receives a reference of its own and has to release it, in this case as well as
    // below.
    if (device->colourTarget != nullptr) {
        device->colourTarget->references++;
        *out = device->colourTarget;
        return GFX_OK;
    }
    *out = Gfx_NewSurface(device, GFX_SURFACE_FRAME_COLOUR, static_cast<uint32_t>(device->width),
                          static_cast<uint32_t>(device->height), device->params.backBufferFormat);
    return GFX_OK;
}

GfxResult Plat_GfxDeviceGetDepthStencilSurface(PlatGfxDevice* device, PlatGfxSurface** out) {
    if (out != nullptr) {
        *out = nullptr;
    }
    if (device == nullptr || out == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    if (device->colourTarget != nullptr) {
        // With a colour target set and no depth given, there is really no depth buffer. Answering
        // with the frame's would be misleading, as draws do not use it then.
        if (device->depthTarget == nullptr) {
            return D3DERR_NOTFOUND;
        }
        device->depthTarget->references++;
        *out = device->depthTarget;
        return GFX_OK;
    }
    *out = Gfx_NewSurface(device, GFX_SURFACE_FRAME_DEPTH, static_cast<uint32_t>(device->width),
                          static_cast<uint32_t>(device->height), device->params.autoDepthStencilFormat);
    return GFX_OK;
}

// Lets go of the targets set in place of the frame's buffers.
static void Gfx_DropTargets(PlatGfxDevice* device) {
    // The fields are cleared before the releases, so the device does not point to a surface while
    // it is being freed. Releasing null is harmless, which covers a target set without depth.
    PlatGfxSurface* colour = device->colourTarget;
    PlatGfxSurface* depth = device->depthTarget;
    device->colourTarget = nullptr;
    device->depthTarget = nullptr;
    Plat_GfxSurfaceRelease(colour);
    Plat_GfxSurfaceRelease(depth);
}

// Attaches a colour surface (a target or a texture level) to the bound framebuffer.
static void Gfx_AttachColour(GLenum framebuffer, const PlatGfxSurface* surface) {
    // Expects the framebuffer to be bound to the given binding point already. A texture level is
    // attached through the texture itself, every other kind through its own renderbuffer.
    if (surface->kind == GFX_SURFACE_LEVEL) {
        gl.FramebufferTexture2D(framebuffer, GL_COLOR_ATTACHMENT0, surface->textureTarget, surface->texture->name,
                                static_cast<GLint>(surface->level));
    } else {
        gl.FramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->renderbuffer);
    }
}

/*
Plat_GfxDeviceSetRenderTarget: the frame's colour surface gives the frame
back (with its own depth); any other colour surface is drawn through the
target framebuffer with the depth surface given, which must be at least as
large. The viewport becomes the whole target, as on the original device.
*/
GfxResult Plat_GfxDeviceSetRenderTarget(PlatGfxDevice* device, PlatGfxSurface* target, PlatGfxSurface* depth) {
    if (device == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // Null means "keep the present colour target", which allows the depth surface to be changed
    // alone. From here on the current target runs through the same checks as a new one.
    if (target == nullptr) {
        if (device->colourTarget == nullptr) {
            return GFX_OK;  // the frame keeps its own depth
        }
        target = device->colourTarget;
    }
    bool frame = target->kind == GFX_SURFACE_FRAME_COLOUR;
    bool colourOk = frame || target->kind == GFX_SURFACE_TARGET || target->kind == GFX_SURFACE_LEVEL;
    bool depthOk = depth == nullptr || depth->kind == GFX_SURFACE_DEPTH || depth->kind == GFX_SURFACE_FRAME_DEPTH;
    // Only the 32-bit texture formats can be drawn into, so a level of another format is refused
    // before anything is changed.
    if (!colourOk || !depthOk || !Gfx_SurfaceAlive(target) || (depth != nullptr && !Gfx_SurfaceAlive(depth)) ||
        (target->kind == GFX_SURFACE_LEVEL && target->texture->format != D3DFMT_A8R8G8B8 &&
         target->texture->format != D3DFMT_X8R8G8B8)) {
        return D3DERR_INVALIDCALL;
    }
    // The frame's depth buffer can be lent to another target only when it is a single-sampled
    // renderbuffer of our own. A multisampled one would not match, and a frame drawn into the
    // window has none to attach.
    if (!frame && depth != nullptr &&
        (depth->width < target->width || depth->height < target->height ||
         (depth->kind == GFX_SURFACE_FRAME_DEPTH && (device->samples > 0 || device->direct)))) {
        return D3DERR_INVALIDCALL;
    }
    if (frame) {
        // The depth argument has no influence here, since the frame comes back with its own depth
        // buffer.
        Gfx_DropTargets(device);
        gl.BindFramebuffer(GL_FRAMEBUFFER, device->frameFbo);
    } else {
        if (device->targetFbo == 0) {
            gl.GenFramebuffers(1, &device->targetFbo);
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, device->targetFbo);
        Gfx_AttachColour(GL_FRAMEBUFFER, target);
        GLuint depthBuffer = depth == nullptr                           ? 0
                             : depth->kind == GFX_SURFACE_FRAME_DEPTH ? device->frameDepth
                                                                      : depth->renderbuffer;
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
        // The same framebuffer serves all targets, so by now it already carries the new
        // attachments. On refusal the previous ones are attached again, because the device still
        // names the old target as the one in use.
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, Gfx_DrawFbo(device));
            if (device->colourTarget != nullptr) {
                Gfx_AttachColour(GL_FRAMEBUFFER, device->colourTarget);
                gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                           device->depthTarget != nullptr ? device->depthTarget->renderbuffer : 0);
            }
            return D3DERR_INVALIDCALL;
        }
        // The new references first: the same surface may be set again.
        target->references++;
        if (depth != nullptr) {
            depth->references++;
        }
        // Releasing the old targets after taking the new references keeps a surface alive that is
        // both: with the order reversed, its last reference could go and the surface would be
        // freed while being set.
        Gfx_DropTargets(device);
        device->colourTarget = target;
        device->depthTarget = depth;
    }
    // The size is asked only now that the fields hold the new target, so the viewport is measured,
    // and turned over, by the height of the right surface.
    int width = 0;
    int height = 0;
    Gfx_TargetSize(device, &width, &height);
    GfxViewport whole{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0.0f, 1.0f};
    return Plat_GfxDeviceSetViewport(device, &whole);
}

GfxResult Plat_GfxSurfaceGetDesc(PlatGfxSurface* surface, GfxSurfaceDesc* out) {
    if (surface == nullptr || out == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    out->format = surface->format;
    out->width = surface->width;
    out->height = surface->height;
    int bits = surface->format == D3DFMT_R5G6B5 || surface->format == D3DFMT_A1R5G5B5 ||
                       surface->format == D3DFMT_A4R4G4B4 || surface->format == D3DFMT_D16
                   ? 16
                   : 32;
    // A 64x64 surface of a 16-bit format reports 8192 bytes, a 32-bit one 16384.
    out->size = surface->width * surface->height * static_cast<uint32_t>(bits / 8);
    return GFX_OK;
}

/*
Gfx_ResolveTarget: a multisampled target is read through its single-sample
copy: the samples are averaged into it by a blit of the same rectangle (the
only blit a multisampled source allows), and a framebuffer reading the copy
replaces the one given (which is deleted).
*/
static GLuint Gfx_ResolveTarget(PlatGfxSurface* surface, GLuint multisampled) {
    // The copy's storage is made once and kept in the surface until its release. The blit runs at
    // every read, because the target may have been drawn to since.
    if (surface->resolved == 0) {
        gl.GenRenderbuffers(1, &surface->resolved);
        gl.BindRenderbuffer(GL_RENDERBUFFER, surface->resolved);
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, static_cast<GLsizei>(surface->width),
                                          static_cast<GLsizei>(surface->height));
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    GLuint single = 0;
    gl.GenFramebuffers(1, &single);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, single);
    gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->resolved);
    const GLint w = static_cast<GLint>(surface->width), h = static_cast<GLint>(surface->height);
    // The source is whatever is bound for reading, so the caller must have bound the multisampled
    // framebuffer there before the call.
    gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.DeleteFramebuffers(1, &multisampled);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, single);
    return single;
}

/*
Gfx_ReadFramebuffer: the framebuffer to read a colour surface through, in
*out; false when it cannot be read. A temporary one, which the caller
deletes, unless it is the frame's own (single-sample) buffer, which is the
window's (0) where the frame is drawn there.
*/
static bool Gfx_ReadFramebuffer(PlatGfxDevice* device, const PlatGfxSurface* surface, GLuint* out, bool* temporary) {
    *temporary = false;
    *out = 0;
    if (surface->kind == GFX_SURFACE_FRAME_COLOUR) {
        // The frame's own buffer: its framebuffer, or the window's (0) where it draws there.
        *out = device->frameFbo;
        // A multisampled frame cannot be read this way. Framebuffer 0 is accepted only if the
        // frame really is the window; otherwise 0 means that no frame was made.
        return device->samples == 0 && (device->frameFbo != 0 || device->direct);
    }
    if (surface->kind != GFX_SURFACE_TARGET && surface->kind != GFX_SURFACE_LEVEL) {
        return false;
    }
    GLuint name = 0;
    gl.GenFramebuffers(1, &name);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, name);
    Gfx_AttachColour(GL_READ_FRAMEBUFFER, surface);
    *temporary = true;
    if (surface->kind == GFX_SURFACE_TARGET && surface->samples > 0) {
        // The surface is constant to the caller, but the resolved copy is stored in it, hence the
        // cast. The name returned replaces the temporary framebuffer made above.
        name = Gfx_ResolveTarget(const_cast<PlatGfxSurface*>(surface), name);
    }
    *out = name;
    return name != 0;
}

// The OpenGL rows of a surface's top and bottom edges: framebuffers keep
// their top row last, texture levels first.
static void Gfx_SurfaceRows(const PlatGfxSurface* surface, int32_t top, int32_t bottom, GLint* first, GLint* last) {
    // For a colour target 480 high, the rectangle from 0 to 100 gives 480 and 380, running
    // downward; for a texture level it gives 0 and 100. Callers recognise the row order by whether
    // first is smaller than last.
    bool upward = surface->kind == GFX_SURFACE_TARGET || surface->kind == GFX_SURFACE_FRAME_COLOUR;
    *first = upward ? static_cast<GLint>(surface->height) - top : top;
    *last = upward ? static_cast<GLint>(surface->height) - bottom : bottom;
}

/*
Plat_GfxDeviceCopyRects: each rectangle goes through a framebuffer blit,
turned over where the two surfaces keep their rows in opposite orders; a
memory image surface takes the pixels read back.
*/
GfxResult Plat_GfxDeviceCopyRects(PlatGfxDevice* device, PlatGfxSurface* source, const GfxRect* rects, uint32_t count,
                                  PlatGfxSurface* destination, const GfxPoint* points) {
    if (device == nullptr || source == nullptr || destination == nullptr || !Gfx_SurfaceAlive(source) ||
        !Gfx_SurfaceAlive(destination) || !Gfx_Alive(device, gfx_generation) || (count > 0 && rects == nullptr)) {
        return D3DERR_INVALIDCALL;
    }
    // The frame itself and depth surfaces cannot be written to by a copy. Both sides must be
    // 32-bit, as no other conversion is done.
    bool destinationOk = destination->kind == GFX_SURFACE_TARGET || destination->kind == GFX_SURFACE_LEVEL ||
                         (destination->kind == GFX_SURFACE_IMAGE && destination->format == D3DFMT_A8R8G8B8);
    bool sizes = (source->format == D3DFMT_X8R8G8B8 || source->format == D3DFMT_A8R8G8B8) &&
                 (destination->format == D3DFMT_X8R8G8B8 || destination->format == D3DFMT_A8R8G8B8);
    if (!destinationOk || !sizes) {
        return D3DERR_INVALIDCALL;
    }
    // A count of 0 means one rectangle over the whole source. Without points each rectangle lands
    // at the position it had in the source, and the whole source at the upper left corner.
    const GfxRect whole{0, 0, static_cast<int32_t>(source->width), static_cast<int32_t>(source->height)};
    uint32_t n = count > 0 ? count : 1;
    // Every rectangle is checked before anything is copied.
    for (uint32_t i = 0; i < n; i++) {
        const GfxRect& r = count > 0 ? rects[i] : whole;
        GfxPoint at = points != nullptr ? points[i] : GfxPoint{count > 0 ? r.left : 0, count > 0 ? r.top : 0};
        if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top ||
            r.right > static_cast<int32_t>(source->width) || r.bottom > static_cast<int32_t>(source->height) ||
            at.x < 0 || at.y < 0 || static_cast<int64_t>(at.x) + (r.right - r.left) > destination->width ||
            static_cast<int64_t>(at.y) + (r.bottom - r.top) > destination->height) {
            return D3DERR_INVALIDCALL;
        }
    }
    bool readTemporary = false;
    GLuint read = 0;
    if (!Gfx_ReadFramebuffer(device, source, &read, &readTemporary)) {
        return D3DERR_INVALIDCALL;
    }
    // Finding the framebuffer may have changed the bindings, so the source is bound for reading
    // explicitly. The destination's framebuffer is attached afterwards for the same reason.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, read);
    GLuint draw = 0;
    if (destination->kind != GFX_SURFACE_IMAGE) {
        gl.GenFramebuffers(1, &draw);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
        Gfx_AttachColour(GL_DRAW_FRAMEBUFFER, destination);
    }
    for (uint32_t i = 0; i < n; i++) {
        const GfxRect& r = count > 0 ? rects[i] : whole;
        GfxPoint at = points != nullptr ? points[i] : GfxPoint{count > 0 ? r.left : 0, count > 0 ? r.top : 0};
        int32_t w = r.right - r.left;
        int32_t h = r.bottom - r.top;
        GLint sourceTop = 0, sourceBottom = 0;
        Gfx_SurfaceRows(source, r.top, r.bottom, &sourceTop, &sourceBottom);
        if (destination->kind == GFX_SURFACE_IMAGE) {
            // Read row by row into the image, top row first.
            for (int32_t y = 0; y < h; y++) {
                // For a target 480 high and a rectangle from its top, sourceTop is 480 and the
                // first row read is 479, then 478 and so on. A texture level starts at row 0 and
                // counts up. Either way the image receives its top row first.
                GLint row = sourceTop < sourceBottom ? sourceTop + y : sourceTop - 1 - y;
                uint8_t* to = &destination->pixels[(static_cast<size_t>(at.y + y) * destination->width + at.x) * 4];
                gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
                gl.ReadPixels(r.left, row, w, 1, GL_BGRA, GL_UNSIGNED_BYTE, to);
            }
            continue;
        }
        GLint top = 0, bottom = 0;
        Gfx_SurfaceRows(destination, at.y, at.y + h, &top, &bottom);
        // The rows may run downward in either rectangle. If they do in both or in neither, the
        // picture is copied as it is; if in just one, OpenGL mirrors it vertically, which is the
        // turn needed between a target and a texture.
        gl.BlitFramebuffer(r.left, sourceTop, r.right, sourceBottom, at.x, top, at.x + w, bottom, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    }
    // Only framebuffers made for this copy are deleted; the frame's own is merely borrowed. The
    // last bind then returns drawing to the target in force before the call.
    if (readTemporary) {
        gl.DeleteFramebuffers(1, &read);
    }
    if (draw != 0) {
        gl.DeleteFramebuffers(1, &draw);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, Gfx_DrawFbo(device));
    return GFX_OK;
}

GfxResult Plat_GfxSurfaceReadPixels(PlatGfxSurface* surface, uint32_t* out) {
    if (surface == nullptr || out == nullptr || !Gfx_SurfaceAlive(surface)) {
        return D3DERR_INVALIDCALL;
    }
    switch (surface->kind) {
        case GFX_SURFACE_IMAGE:
            std::memcpy(out, surface->pixels.data(), surface->pixels.size());
            return GFX_OK;
        case GFX_SURFACE_LEVEL:
            // A texture level is read straight from the texture, in its own row order, without a
            // framebuffer. The caller's memory must hold width times height 32-bit pixels in every
            // case.
            return Gfx_ReadPixels(surface->texture, surface->textureTarget, surface->level, out);
        case GFX_SURFACE_TARGET:
        case GFX_SURFACE_FRAME_COLOUR: {
            // Through a copy into memory of the same size.
            PlatGfxSurface image{surface->width, surface->height, D3DFMT_A8R8G8B8, {}};
            image.pixels.assign(static_cast<size_t>(surface->width) * surface->height * 4, 0);
            // The temporary image has no device, which the copy permits for memory images. A count
            // of 0 copies all of the surface, and the resolve of a multisampled target and the
            // turning of rows happen there.
            GfxResult result = Plat_GfxDeviceCopyRects(surface->device, surface, nullptr, 0, &image, nullptr);
            if (result == GFX_OK) {
                std::memcpy(out, image.pixels.data(), image.pixels.size());
            }
            return result;
        }
        default:
            return D3DERR_INVALIDCALL;
    }
}

GfxResult Plat_GfxSurfaceLoadPixels(PlatGfxSurface* surface, const void* pixels, uint32_t pitch, uint32_t width,
                                    uint32_t height) {
    // Only texture levels, including single cube faces, can be loaded. The stored target and level
    // lead the pixels to the right image, and the size limits and conversions of Gfx_LoadPixels
    // apply.
    if (surface == nullptr || surface->kind != GFX_SURFACE_LEVEL || !Gfx_SurfaceAlive(surface)) {
        return D3DERR_INVALIDCALL;
    }
    return Gfx_LoadPixels(surface->texture, surface->textureTarget, surface->level, pixels, pitch, width, height);
}
