// Environment maps: rendering through render targets, release, saving and
// loading.
#include "render/envmap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/file.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "platform/gfx.h"
#include "platform/image.h"
#include "render/direct3d.h"
#include "render/renderobjects.h"
#include "world/objectsystem.h"
#include "render/shadowvolume.h"
#include "render/transcontext.h"
#include "render/viewport.h"

namespace {

// The look and up directions of the six faces, in the device's face order.
constexpr float ENVMAP_FACE_AXES[GFX_CUBE_FACES][2][3] = {
    {{1, 0, 0}, {0, 0, -1}},   // +X
    {{-1, 0, 0}, {0, 0, -1}},  // -X
    {{0, 0, 1}, {0, 1, 0}},    // +Y
    {{0, 0, -1}, {0, 1, 0}},   // -Y
    {{0, 1, 0}, {0, 0, -1}},   // +Z
    {{0, -1, 0}, {0, 0, -1}},  // -Z
};

// Every face gets an orientation of its own for the caches keyed on it.
uint32_t envmap_faceCounter;

// The targets a render interrupts and gives back.
struct EnvmapTargets {
    PlatGfxSurface* savedTarget;
    PlatGfxSurface* savedDepth;
    PlatGfxSurface* depth;
};

// Releases the stages' cached binding of a texture about to go.
void Envmap_UnbindTexture(PlatGfxTexture* texture) { Direct3D_ForgetTexture(texture); }

/*
Envmap_OpenTargets: keeps the current targets and makes the depth surface
of a size x size render; 0 with a warning (and nothing kept) when the
device cannot give them.
*/
int Envmap_OpenTargets(int32_t size, EnvmapTargets* targets) {
    *targets = {};
    PlatGfxDevice* device = Direct3D.device;
    GfxResult result = Plat_GfxDeviceGetRenderTarget(device, &targets->savedTarget);
    if (result == GFX_OK) {
        result = Plat_GfxDeviceGetDepthStencilSurface(device, &targets->savedDepth);
    }
    if (result == GFX_OK) {
        result = Plat_GfxDeviceCreateDepthStencilSurface(device, static_cast<uint32_t>(size),
                                                         static_cast<uint32_t>(size), D3DFMT_D24X8,
                                                         D3DMULTISAMPLE_NONE, &targets->depth);
    }
    if (result != GFX_OK) {
        PC_Warning("Environmental map: couldn't create the render surfaces (%s)", Direct3D_ErrorName(result));
        Plat_GfxSurfaceRelease(targets->savedTarget);
        Plat_GfxSurfaceRelease(targets->savedDepth);
        *targets = {};
        return 0;
    }
    return 1;
}

// Gives the kept targets back and releases them and the render's depth surface.
void Envmap_CloseTargets(EnvmapTargets* targets) {
    Plat_GfxDeviceSetRenderTarget(Direct3D.device, targets->savedTarget, targets->savedDepth);
    Plat_GfxSurfaceRelease(targets->savedTarget);
    Plat_GfxSurfaceRelease(targets->savedDepth);
    Plat_GfxSurfaceRelease(targets->depth);
    *targets = {};
}

/*
Envmap_DrawInto: one picture of the listed objects into a new render
target, copied into the texture surface. The target is set before the
context, since setting a target resets the device's viewport.
*/
int Envmap_DrawInto(EnvmapEntryList* entries, const TransContext* context, int32_t size, PlatGfxSurface* surface,
                    PlatGfxSurface* depth) {
    PlatGfxDevice* device = Direct3D.device;
    PlatGfxSurface* target = nullptr;
    GfxResult result = Plat_GfxDeviceCreateRenderTarget(device, static_cast<uint32_t>(size),
                                                        static_cast<uint32_t>(size), D3DFMT_X8R8G8B8,
                                                        D3DMULTISAMPLE_NONE, 0, &target);
    if (result == GFX_OK) {
        result = Plat_GfxDeviceSetRenderTarget(device, target, depth);
    }
    if (result == GFX_OK) {
        TransContext_SetActiveForTarget(context, size, size, 1.0f);
        Scene_DrawObjectList(entries);
        result = Plat_GfxDeviceCopyRects(device, target, nullptr, 0, surface, nullptr);
    }
    Plat_GfxSurfaceRelease(target);
    if (result != GFX_OK) {
        PC_Warning("Environmental map: couldn't render into the map (%s)", Direct3D_ErrorName(result));
        return 0;
    }
    return 1;
}

// The local viewport {0, 0, size, size} made current.
void Envmap_UseViewport(Viewport* local, int32_t size) {
    Viewport_Setup(local, 0);
    ViewportRect rect{0, 0, static_cast<float>(size), static_cast<float>(size)};
    Viewport_SetRect(local, &rect);
    Viewport_Submit(local, 0);
}

// Frees the local viewport; the current viewport keeps its rectangle but
// not its freed queue heads.
void Envmap_FreeViewport(Viewport* local) {
    const ViewportQueueHead* extra = local->extra;
    Viewport_Free(local);
    Viewport* current = Viewport_GetCurrent();
    if (current->extra == extra) {
        current->extra = nullptr;
    }
}

// The context of a render: position, tangents and scales of the view
// scale, centred on the target; drawn in layer 3 with the world.
void Envmap_SetupContext(TransContext* context, const float* position, float viewScale, int32_t size) {
    std::memset(context, 0, sizeof(*context));
    context->position = Vec3d{position[0], position[1], position[2]};
    context->horizontalTangent = viewScale;
    context->verticalTangent = viewScale;
    context->scaleX = static_cast<float>(size / 2) * viewScale;
    context->scaleY = context->scaleX;
    context->centreX = static_cast<float>(size) * 0.5f;
    context->centreY = static_cast<float>(size) * 0.5f;
    context->drawWorld = 1;
    context->layer = 3;
}

// The map type is checked before anything is done with it.
void Envmap_CheckType(const Envmap* map) {
    if (map->type != ENVMAP_PLANE && map->type != ENVMAP_CUBE) {
        PC_Fatal("Environmental map render: unknown type of environmental map");
    }
}

// The image scaled to edge x edge by nearest texels, when its size differs.
std::vector<uint32_t> Envmap_FitImage(const uint32_t* pixels, const PlatImageInfo& info, uint32_t edge) {
    std::vector<uint32_t> fitted(static_cast<size_t>(edge) * edge);
    for (uint32_t y = 0; y < edge; y++) {
        uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(y) * info.height / edge);
        for (uint32_t x = 0; x < edge; x++) {
            uint32_t sx = static_cast<uint32_t>(static_cast<uint64_t>(x) * info.width / edge);
            fitted[static_cast<size_t>(y) * edge + x] = pixels[static_cast<size_t>(sy) * info.width + sx];
        }
    }
    return fitted;
}

/*
Envmap_LoadSurface: one image decoded into a texture level's surface,
scaled to it when the sizes differ (the loader's default filter); a bad
image leaves the surface as it was, with a warning.
*/
void Envmap_LoadSurface(PlatGfxSurface* surface, const void* image, size_t size) {
    GfxSurfaceDesc desc{};
    Plat_GfxSurfaceGetDesc(surface, &desc);
    PlatImageInfo info{};
    char error[128];
    uint32_t* pixels = Plat_ImageDecode(image, size, &info, error, sizeof(error));
    if (pixels == nullptr) {
        PC_Warning("Environmental map: couldn't load image (%s)", error);
        return;
    }
    GfxResult result;
    if (info.width == desc.width && info.height == desc.height) {
        result = Plat_GfxSurfaceLoadPixels(surface, pixels, info.width * 4, info.width, info.height);
    } else {
        std::vector<uint32_t> fitted = Envmap_FitImage(pixels, info, desc.width);
        result = Plat_GfxSurfaceLoadPixels(surface, fitted.data(), desc.width * 4, desc.width, desc.width);
    }
    Plat_ImageFree(pixels);
    if (result != GFX_OK) {
        PC_Warning("Environmental map: couldn't load image (%s)", Direct3D_ErrorName(result));
    }
}

}  // namespace

void Envmap_GetFaceAxes(int32_t face, float* look, float* up) {
    if (face < 0 || face >= static_cast<int32_t>(GFX_CUBE_FACES)) {
        return;
    }
    std::memcpy(look, ENVMAP_FACE_AXES[face][0], sizeof(float) * 3);
    std::memcpy(up, ENVMAP_FACE_AXES[face][1], sizeof(float) * 3);
}

/*
Envmap_Init: the two events, and the root type's enumeration handler, so
that every type without a handler of its own passes the enumeration on.
*/
void Envmap_Init() {
    uint16_t root = QTask_GetTypeID();
    DrawEnvmap_Event = TaskEvent_Create(root, "DrawEnvmap");
    EnumerateEnvmap_Event = TaskEvent_Create(root, "EnumerateEnvmap");
    TaskType_SetHandler(root, EnumerateEnvmap_Event, Envmap_EnumerateChildren);
}

void Envmap_Quit() {
    TaskEvent_DeleteAndClear(&EnumerateEnvmap_Event);
    TaskEvent_DeleteAndClear(&DrawEnvmap_Event);
}

uint16_t Envmap_GetDrawEventID() { return DrawEnvmap_Event; }
uint16_t Envmap_GetEnumerateEventID() { return EnumerateEnvmap_Event; }

void Envmap_EnumerateChildren(QTask* object, void* record) {
    Task_SendEventToChildren(object, EnumerateEnvmap_Event, record);
}

/*
Envmap_Render: the world's children append the objects that take part;
without any the map stays as it is. A render the device could not do
leaves the map released and not rendered.
*/
void Envmap_Render(Envmap* map, const float* planePosition, float planeOffset) {
    EnvmapEntryList list{static_cast<EnvmapEntry*>(std::malloc(sizeof(EnvmapEntry) * ENVMAP_ENTRIES_START)), 0,
                         ENVMAP_ENTRIES_START, ENVMAP_ENTRIES_GROW};
    if (list.items == nullptr) {
        list.capacity = 0;
    }
    // The list goes with the render, also when a fatal error leaves it.
    struct ListOwner {
        EnvmapEntryList* list;
        ~ListOwner() { std::free(list->items); }
    } owner{&list};
    EnvmapEnumeration record{&list, map->enumWord, map->enumFlags};
    QTask* root = World_GetRoot();
    if (root != nullptr && EnumerateEnvmap_Event < QTASK_MAX_EVENTS) {
        Task_SendEventToChildren(root, EnumerateEnvmap_Event, &record);
    }
    if (list.count == 0) {
        return;
    }
    Envmap_Release(map);
    int done = 0;
    if (map->type == ENVMAP_CUBE) {
        const float position[3] = {static_cast<float>(map->position.x), static_cast<float>(map->position.y),
                                   static_cast<float>(map->position.z)};
        done = Envmap_RenderCube(&list, position, map->viewScale, map->size, map->enumWord, map);
    } else {
        float position[3] = {planePosition[0], planePosition[1], planePosition[2] - planeOffset / map->viewScale};
        done = Envmap_RenderPlane(&list, position, &map->orientation, map->viewScale, map->size, map->enumWord, map);
    }
    map->rendered = done;
}

/*
Scene_DrawObjectList: opaque entries before transparent ones (the order
among entries of one kind is not kept), with the shadow flag and strength
cleared for the pass; the flag comes back only where stencil shadows can
be drawn.
*/
void Scene_DrawObjectList(EnvmapEntryList* entries) {
    PlatGfxDevice* device = Direct3D.device;
    Plat_GfxDeviceBeginScene(device);
    Plat_GfxDeviceClear(device, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    if (entries->count > 1) {
        std::qsort(entries->items, static_cast<size_t>(entries->count), sizeof(EnvmapEntry),
                   [](const void* a, const void* b) {
                       return static_cast<const EnvmapEntry*>(a)->kind - static_cast<const EnvmapEntry*>(b)->kind;
                   });
    }
    int32_t flag = Shadow_IsEnabled();
    float strength = Shadow_GetStrength();
    Shadow_SetEnabled(0, 0.0f);
    for (int32_t i = 0; i < entries->count; i++) {
        QTask* object = entries->items[i].object;
        QTaskHandler handler = object != nullptr && DrawEnvmap_Event < QTASK_MAX_EVENTS
                                   ? QTask_GetHandler(DrawEnvmap_Event, object->type)
                                   : nullptr;
        if (handler != nullptr) {
            handler(object, nullptr);
        }
    }
    Shadow_SetEnabled(flag, strength);
    Plat_GfxDeviceEndScene(device);
}

/*
Envmap_RenderCube: the frame's scene is interrupted; each face is drawn
through the 90-degree view of its look and up directions into a render
target and copied into the cube texture. Afterwards no context is active
and the viewport keeps the faces' rectangle.
*/
int Envmap_RenderCube(EnvmapEntryList* entries, const float* position, float viewScale, int32_t size, int32_t word,
                      Envmap* map) {
    PlatGfxDevice* device = Direct3D.device;
    Plat_GfxDeviceEndScene(device);
    Plat_GfxDeviceSetRenderState(device, D3DRS_MULTISAMPLEANTIALIAS, 1);
    PlatGfxTexture* cube = nullptr;
    GfxResult result = size > 0 ? Plat_GfxDeviceCreateCubeTexture(device, static_cast<uint32_t>(size), 1, 0,
                                                                  D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube)
                                : D3DERR_INVALIDCALL;
    EnvmapTargets targets{};
    if (result != GFX_OK) {
        PC_Warning("Environmental map: couldn't create cube texture (%s)", Direct3D_ErrorName(result));
    }
    int done = result == GFX_OK && Envmap_OpenTargets(size, &targets);
    if (done) {
        Viewport local;
        Envmap_UseViewport(&local, size);
        TransContext context;
        Envmap_SetupContext(&context, position, viewScale, size);
        const float eye[3] = {0, 0, 0};
        for (uint32_t face = 0; face < GFX_CUBE_FACES && done; face++) {
            Direct3DMatrix view;
            Direct3D_MatrixLookAtLH(&view, eye, ENVMAP_FACE_AXES[face][0], ENVMAP_FACE_AXES[face][1]);
            for (int row = 0; row < 3; row++) {
                for (int column = 0; column < 3; column++) {
                    context.rotation[row * 3 + column] = view.m[column][row];
                }
            }
            context.changeCounter = ++envmap_faceCounter;
            PlatGfxSurface* surface = nullptr;
            result = Plat_GfxCubeTextureGetCubeMapSurface(cube, face, 0, &surface);
            if (result != GFX_OK) {
                PC_Warning("Environmental map: couldn't get cube face %u (%s)", face, Direct3D_ErrorName(result));
                done = 0;
                break;
            }
            done = Envmap_DrawInto(entries, &context, size, surface, targets.depth);
            Plat_GfxSurfaceRelease(surface);
        }
        Envmap_CloseTargets(&targets);
        TransContext_ClearValid();
        Envmap_FreeViewport(&local);
    }
    Plat_GfxDeviceSetRenderState(device, D3DRS_MULTISAMPLEANTIALIAS, 0);
    if (!done && cube != nullptr) {
        Plat_GfxTextureRelease(cube);
        cube = nullptr;
    }
    map->texture = cube;
    Plat_GfxDeviceBeginScene(device);
    return done;
}

/*
Envmap_RenderPlane: the plane's view drawn once into a render target and
copied into a flat texture; the context and viewport that were current
come back afterwards.
*/
int Envmap_RenderPlane(EnvmapEntryList* entries, const float* position, const Matrix33* orientation, float viewScale,
                       int32_t size, int32_t word, Envmap* map) {
    PlatGfxDevice* device = Direct3D.device;
    Plat_GfxDeviceEndScene(device);
    PlatGfxTexture* texture = nullptr;
    GfxResult result = size > 0 ? Plat_GfxDeviceCreateTexture(device, static_cast<uint32_t>(size),
                                                              static_cast<uint32_t>(size), 1, 0, D3DFMT_X8R8G8B8,
                                                              D3DPOOL_MANAGED, &texture)
                                : D3DERR_INVALIDCALL;
    EnvmapTargets targets{};
    if (result != GFX_OK) {
        PC_Warning("Environmental map: couldn't create texture (%s)", Direct3D_ErrorName(result));
    }
    int done = result == GFX_OK && Envmap_OpenTargets(size, &targets);
    if (done) {
        const bool keptContext = TransContext_IsValid() != 0;
        const TransContext savedContext = *TransContext_GetActive();
        const Viewport savedViewport = *Viewport_GetCurrent();
        Viewport local;
        Envmap_UseViewport(&local, size);
        TransContext context;
        Envmap_SetupContext(&context, position, viewScale, size);
        std::memcpy(context.rotation, orientation->m, sizeof(context.rotation));
        context.changeCounter = static_cast<uint32_t>(orientation->counter);
        PlatGfxSurface* surface = nullptr;
        result = Plat_GfxTextureGetSurfaceLevel(texture, 0, &surface);
        if (result != GFX_OK) {
            PC_Warning("Environmental map: couldn't get the texture's surface (%s)", Direct3D_ErrorName(result));
            done = 0;
        } else {
            done = Envmap_DrawInto(entries, &context, size, surface, targets.depth);
            Plat_GfxSurfaceRelease(surface);
        }
        Envmap_CloseTargets(&targets);
        if (keptContext) {
            TransContext_SetActive(&savedContext);
        }
        Viewport kept = savedViewport;
        Viewport_Submit(&kept, 0);
        Envmap_FreeViewport(&local);
    }
    if (!done && texture != nullptr) {
        Plat_GfxTextureRelease(texture);
        texture = nullptr;
    }
    map->texture = texture;
    Plat_GfxDeviceBeginScene(device);
    return done;
}

void Envmap_Release(Envmap* map) {
    Envmap_CheckType(map);
    if (map->texture != nullptr) {
        Envmap_UnbindTexture(map->texture);
        Plat_GfxTextureRelease(map->texture);
        map->texture = nullptr;
    }
    map->rendered = 0;
}

void Envmap_Invalidate(Envmap* map) { map->rendered = 0; }

/*
Envmap_Save: six 24-bit bitmaps of a cube map's faces. A name too long for
the file-name buffer is fatal; a map without a texture writes nothing.
*/
void Envmap_Save(Envmap* map, const char* baseName) {
    if (std::strlen(baseName) > ENVMAP_MAX_BASE_NAME) {
        PC_Fatal("Environmental map: file name is too long");
    }
    if (map->type != ENVMAP_CUBE) {
        return;
    }
    if (map->texture == nullptr || !Plat_GfxTextureIsCube(map->texture)) {
        PC_Warning("Environmental map: nothing to save as %s", baseName);
        return;
    }
    for (uint32_t face = 0; face < GFX_CUBE_FACES; face++) {
        char name[ENVMAP_NAME_BUFFER];
        std::snprintf(name, sizeof(name), "%s_%d.%s", baseName, static_cast<int>(face), "bmp");
        PlatGfxSurface* surface = nullptr;
        GfxSurfaceDesc desc{};
        std::vector<uint32_t> pixels;
        GfxResult result = Plat_GfxCubeTextureGetCubeMapSurface(map->texture, face, 0, &surface);
        if (result == GFX_OK) {
            Plat_GfxSurfaceGetDesc(surface, &desc);
            pixels.resize(static_cast<size_t>(desc.width) * desc.height);
            result = Plat_GfxSurfaceReadPixels(surface, pixels.data());
        }
        Plat_GfxSurfaceRelease(surface);
        size_t bytes = 0;
        uint8_t* file = result == GFX_OK ? Plat_BmpEncode(pixels.data(), desc.width, desc.height, &bytes) : nullptr;
        FileHandle* handle = file != nullptr ? File_Open("w", name) : nullptr;
        bool written = handle != nullptr && File_Write(handle, file, bytes) != 0;
        if (handle != nullptr) {
            written = File_Close(handle) == 0 && written;
        }
        Plat_ImageFreeBytes(file);
        if (!written) {
            PC_Warning("Environmental map: couldn't save %s", name);
        }
    }
}

/*
Envmap_CreateFromMemory: the texture made at the first image's width, each
image loaded into its face (or the plane's level). A texture the map held
is released first; an image that cannot be read leaves its face black.
*/
void Envmap_CreateFromMemory(Envmap* map, size_t size, const void* const* images) {
    if (map->type != ENVMAP_CUBE && map->type != ENVMAP_PLANE) {
        return;
    }
    PlatImageInfo info{};
    if (images == nullptr || images[0] == nullptr || !Plat_ImageGetInfo(images[0], size, &info)) {
        PC_Warning("Environmental map: unreadable image");
        return;
    }
    if (map->texture != nullptr) {
        Envmap_UnbindTexture(map->texture);
        Plat_GfxTextureRelease(map->texture);
        map->texture = nullptr;
    }
    PlatGfxDevice* device = Direct3D.device;
    const bool cube = map->type == ENVMAP_CUBE;
    GfxResult result = cube ? Plat_GfxDeviceCreateCubeTexture(device, info.width, 1, 0, D3DFMT_X8R8G8B8,
                                                              D3DPOOL_MANAGED, &map->texture)
                            : Plat_GfxDeviceCreateTexture(device, info.width, info.width, 1, 0, D3DFMT_X8R8G8B8,
                                                          D3DPOOL_MANAGED, &map->texture);
    if (result != GFX_OK) {
        PC_Warning("Environmental map: couldn't create texture (%s)", Direct3D_ErrorName(result));
        map->texture = nullptr;
        return;
    }
    for (uint32_t i = 0; i < (cube ? GFX_CUBE_FACES : 1); i++) {
        PlatGfxSurface* surface = nullptr;
        result = cube ? Plat_GfxCubeTextureGetCubeMapSurface(map->texture, i, 0, &surface)
                      : Plat_GfxTextureGetSurfaceLevel(map->texture, 0, &surface);
        if (result == GFX_OK && images[i] != nullptr) {
            Envmap_LoadSurface(surface, images[i], size);
        }
        Plat_GfxSurfaceRelease(surface);
    }
}
