// The video player over the platform's video layer: the player object (made
// by Video_CreateGraph, freed by Video_Release), the playing flag, the kept
// file name, and the frame texture drawn over the whole screen after the
// frame's viewports.
#include "game/video.h"

#include <cstring>
#include <initializer_list>

#include "core/app.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "platform/gfx.h"
#include "platform/video.h"
#include "render/direct3d.h"

namespace {

// Failure codes of Video_CreateGraph, in the form of the device's results.
constexpr int32_t VIDEO_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);

// The pre-transformed, textured vertex of the frame's quad.
struct VideoVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t VIDEO_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A file of the game folder read by the decoder's thread. The handle is
// used by that thread alone once the player runs; it is opened and closed
// on the main thread.
struct VideoFileReader {
    FileHandle* handle;
    int64_t position;
    int64_t size;
};

struct VideoState {
    PlatVideo* player;
    int playing;
    char name[VIDEO_NAME_SIZE];
    PlatVideoFrame frame;       // the last frame taken (valid while the player lives)
    int haveFrame;
    PlatGfxTexture* texture;
    uint32_t textureWidth;      // as the device made it (maybe rounded up)
    uint32_t textureHeight;
    int frameWidth, frameHeight;
    uint32_t textureSerial;     // the frame it holds
    uint32_t uploads;
};

VideoState video;

size_t Video_FileRead(void* user, void* buffer, size_t count) {
    auto* file = static_cast<VideoFileReader*>(user);
    int64_t left = file->size - file->position;
    size_t n = left <= 0 ? 0 : (static_cast<uint64_t>(left) < count ? static_cast<size_t>(left) : count);
    if (n == 0 || File_Read(file->handle, buffer, n) != 1) {
        return 0;
    }
    file->position += static_cast<int64_t>(n);
    return n;
}

// A seek the device refuses, or one that lands elsewhere, fails.
int Video_FileSeek(void* user, int64_t position) {
    auto* file = static_cast<VideoFileReader*>(user);
    if (position < 0 || position > file->size) {
        return -1;
    }
    if (File_Seek(file->handle, position, 0) != 0 || File_Tell(file->handle) != position) {
        return -1;
    }
    file->position = position;
    return 0;
}

void Video_FileClose(void* user) {
    auto* file = static_cast<VideoFileReader*>(user);
    File_Close(file->handle);
    Mem_Free(file);
}

bool Video_OpenReader(const char* name, PlatVideoReader* out) {
    FileHandle* handle = File_Open("r", name);
    if (handle == nullptr) {
        return false;
    }
    auto* file = static_cast<VideoFileReader*>(Mem_Alloc(8, sizeof(VideoFileReader)));
    file->handle = handle;
    file->position = 0;
    file->size = File_GetSize(handle);
    *out = PlatVideoReader{file, file->size, Video_FileRead, Video_FileSeek, Video_FileClose};
    return true;
}

void Video_ReleaseTexture() {
    if (video.texture != nullptr) {
        Direct3D_ForgetTexture(video.texture);
        Plat_GfxTextureRelease(video.texture);
        video.texture = nullptr;
    }
    video.textureSerial = 0;
}

/*
Video_ReleaseLinked: whether the texture's release step is in the device
layer's list. It is linked with the first texture and stays (a removed
callback keeps its pool slot); the layer's start clears its lists.
*/
bool Video_ReleaseLinked() {
    for (const Direct3DCallback* entry = Direct3D.releaseList; entry != nullptr; entry = entry->next) {
        if (entry->function == Video_ReleaseTexture) {
            return true;
        }
    }
    return false;
}

bool Video_DeviceReady() {
    return App_IsGraphicsEnabled() && Direct3D.device != nullptr && !Direct3D_IsDeviceLost();
}

// The frame's texture at the frame's size (the device may round it up), made on first need.
bool Video_EnsureTexture(int width, int height) {
    if (video.texture != nullptr && video.frameWidth == width && video.frameHeight == height) {
        return true;
    }
    Video_ReleaseTexture();
    uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height), levels = 1;
    int32_t format = D3DFMT_X8R8G8B8;
    Plat_GfxCheckTextureRequirements(Direct3D.device, &w, &h, &levels, 0, &format, D3DPOOL_MANAGED);
    if (w < static_cast<uint32_t>(width) || h < static_cast<uint32_t>(height) ||
        Plat_GfxDeviceCreateTexture(Direct3D.device, w, h, 1, 0, format, D3DPOOL_MANAGED, &video.texture) != GFX_OK) {
        video.texture = nullptr;
        return false;
    }
    if (!Video_ReleaseLinked()) {
        Direct3D_AddReleaseCallback(Video_ReleaseTexture);
    }
    video.textureWidth = w;
    video.textureHeight = h;
    video.frameWidth = width;
    video.frameHeight = height;
    return true;
}

void Video_RS(uint32_t state, uint32_t value) { Plat_GfxDeviceSetRenderState(Direct3D.device, state, value); }
void Video_TSS(uint32_t stage, uint32_t state, uint32_t value) {
    Plat_GfxDeviceSetTextureStageState(Direct3D.device, stage, state, value);
}

// The device states of the frame's quad: the texture as it is, no depth, no blending.
void Video_SetStates() {
    Video_RS(D3DRS_ZENABLE, 0);
    Video_RS(D3DRS_ZWRITEENABLE, 0);
    Video_RS(D3DRS_ALPHABLENDENABLE, 0);
    Video_RS(D3DRS_ALPHATESTENABLE, 0);
    Video_RS(D3DRS_FOGENABLE, 0);
    Video_RS(D3DRS_SPECULARENABLE, 0);
    Video_RS(D3DRS_LIGHTING, 0);
    Video_RS(D3DRS_STENCILENABLE, 0);
    Video_RS(D3DRS_CULLMODE, D3DCULL_NONE);
    Video_RS(D3DRS_FILLMODE, D3DFILL_SOLID);
    Video_RS(D3DRS_COLORWRITEENABLE, 0xF);
    Video_TSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Video_TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Video_TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Video_TSS(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Video_TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    Video_TSS(0, D3DTSS_TEXCOORDINDEX, 0);
    Video_TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    Video_TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    Video_TSS(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    Video_TSS(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    Video_TSS(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    Video_TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Video_TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    Direct3D_SetTexture(0, video.texture);
    Direct3D_SetVertexShader(VIDEO_FVF);
    // Drawing from memory leaves the device's stream and index bindings unknown,
    // and the states set here are not the ones the shared switches remember.
    Direct3D_Cache.streamBuffer[0] = -1;
    Direct3D_Cache.streamStride[0] = -1;
    Direct3D_Cache.indexBuffer = -1;
    Direct3D_Cache.baseIndex = -1;
    for (StateSwitch* stateSwitch : {Direct3D_StageSwitch, Direct3D_BlendSwitch, Direct3D_MaterialSwitch}) {
        if (stateSwitch != nullptr) {
            stateSwitch->current = -1;
        }
    }
}

// The frame stretched over the whole back buffer, as the video window covered the main window.
void Video_DrawQuad() {
    const GfxPresentParams* present = Direct3D_GetPresentParams();
    const uint32_t width = present->backBufferWidth, height = present->backBufferHeight;
    if (width == 0 || height == 0) {
        return;
    }
    GfxViewport saved{};
    Plat_GfxDeviceGetViewport(Direct3D.device, &saved);
    const GfxViewport whole{0, 0, width, height, 0.0f, 1.0f};
    Plat_GfxDeviceSetViewport(Direct3D.device, &whole);
    Video_SetStates();
    const float right = static_cast<float>(width) - 0.5f, bottom = static_cast<float>(height) - 0.5f;
    const float u = static_cast<float>(video.frameWidth) / static_cast<float>(video.textureWidth);
    const float v = static_cast<float>(video.frameHeight) / static_cast<float>(video.textureHeight);
    const VideoVertex quad[4] = {
        {-0.5f, -0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
        {right, -0.5f, 0.0f, 1.0f, 0xFFFFFFFFu, u, 0.0f},
        {-0.5f, bottom, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, v},
        {right, bottom, 0.0f, 1.0f, 0xFFFFFFFFu, u, v},
    };
    Direct3D_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(VideoVertex));
    Plat_GfxDeviceSetViewport(Direct3D.device, &saved);
}

}  // namespace

/*
Video_CreateGraph: the player object, which opens one file at a time. A
player left from an earlier file is released first.
*/
int32_t Video_CreateGraph() {
    Video_Release();
    video.player = Plat_VideoCreate();
    if (video.player == nullptr) {
        Video_Release();
        return VIDEO_E_OUTOFMEMORY;
    }
    return 0;
}

/*
Video_OpenFile: playing drops to 0; a name of VIDEO_NAME_SIZE characters
or more is refused whole (the kept copy could only hold a cut name, which
may be another file's); the file opens through the game folder's devices
and the player reads its header, then runs. Only then is the flag 1.
Without the video decoder (its module missing beside the program) the
warning log says why, and the video is passed over as an unreadable one is.
*/
void Video_OpenFile(const char* name) {
    video.playing = 0;
    if (name == nullptr || video.player == nullptr) {
        return;
    }
    const size_t length = strnlen(name, VIDEO_NAME_SIZE);
    if (length >= static_cast<size_t>(VIDEO_NAME_SIZE)) {
        return;
    }
    std::memcpy(video.name, name, length + 1);
    char reason[PC_MESSAGE_BUFFER / 2];
    if (!Plat_VideoDecoderReady(reason, sizeof(reason))) {
        PC_Warning("Video '%s' not played: %s.", video.name, reason);
        return;
    }
    PlatVideoReader reader;
    if (!Video_OpenReader(video.name, &reader)) {
        return;
    }
    if (!Plat_VideoOpen(video.player, reader, nullptr, 0) || !Plat_VideoRun(video.player)) {
        return;
    }
    video.haveFrame = 0;
    video.textureSerial = 0;
    video.playing = 1;
}

int Video_Play(const char* name) {
    if (Video_CreateGraph() == 0) {
        Video_OpenFile(name);
    }
    return video.playing;
}

void Video_Open(const char* name) { Video_Play(name); }

void Video_PollEvent() {
    if (video.playing && Plat_VideoGetEvent(video.player) == VIDEO_EVENT_COMPLETE) {
        video.playing = 0;
    }
}

int Video_Update() {
    Video_PollEvent();
    return video.playing;
}

int Video_IsPlaying() { return video.playing; }

double Video_GetFrameInterval() {
    PlatVideoInfo info{};
    if (!video.playing || video.player == nullptr || !Plat_VideoGetInfo(video.player, &info)) {
        return 0.0;
    }
    return info.frameInterval > 0.0 ? info.frameInterval : 0.0;
}

void Video_Stop() {
    Plat_VideoStop(video.player);
    video.playing = 0;
    Video_Release();
}

/*
Video_Release: the player and the frame texture go. Nothing plays without
a player, so the flag drops too (a flag left up would be polled on a
player that is gone, and never drop).
*/
void Video_Release() {
    Plat_VideoDestroy(video.player);
    video.playing = 0;
    video.player = nullptr;
    video.haveFrame = 0;
    Video_ReleaseTexture();
}

const char* Video_GetName() { return video.name; }

uint32_t Video_GetUploadCount() { return video.uploads; }

/*
Video_DrawFrame: the newest frame due goes into the texture (when the
device is there; otherwise it waits there for the device), and the texture
is drawn over the whole screen.
*/
void Video_DrawFrame() {
    if (!video.playing || video.player == nullptr) {
        return;
    }
    PlatVideoFrame frame;
    if (Plat_VideoTakeFrame(video.player, &frame)) {
        video.frame = frame;
        video.haveFrame = 1;
    }
    if (!video.haveFrame || !Video_DeviceReady()) {
        return;
    }
    if (video.textureSerial != video.frame.serial || video.texture == nullptr) {
        if (!Video_EnsureTexture(video.frame.width, video.frame.height)) {
            return;
        }
        if (Plat_GfxTextureLoadLevel(video.texture, 0, video.frame.pixels, static_cast<uint32_t>(video.frame.pitch),
                                     static_cast<uint32_t>(video.frame.width),
                                     static_cast<uint32_t>(video.frame.height)) != GFX_OK) {
            return;
        }
        video.textureSerial = video.frame.serial;
        video.uploads++;
    }
    Video_DrawQuad();
}
