// Environment maps: the objects that take part, cube and plane renders
// through render targets with the faces' views, the shadow switches around
// the object list, the context and viewport afterwards, saving, loading
// from images in memory, and the faults: unknown types, long names and
// device failures.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/qtask.h"
#include "display_test.h"
#include "platform/image.h"
#include "render/envmap.h"
#include "render/renderobjects.h"
#include "world/objectsystem.h"
#include "render/shadowvolume.h"
#include "render/transcontext.h"
#include "render/viewport.h"

namespace {

// A world object that takes part in maps: its kind, and the colours it
// draws over the top half (opaque) or the bottom half (transparent) of the
// target, raised by the number of the picture it is drawn into.
struct EnvmapTestObject {
    QTask task;
    int32_t kind;
    uint32_t colour;
};

struct EnvmapDraw {
    QTask* object;
    int32_t pictures;  // pictures begun before this draw
    float rotation[9];
    Vec3d position;
    int32_t shadowFlag;
    float shadowStrength;
};

struct EnvmapSeen {
    std::vector<EnvmapDraw> draws;
    int32_t pictures = 0;
    QTask* lastObject = nullptr;
};
EnvmapSeen* envmapSeen;

void EnvmapTestEnumerate(QTask* task, void* data) {
    auto* record = static_cast<EnvmapEnumeration*>(data);
    if (record->flags & ENVMAP_ENUM_COLLECT) {
        EnvmapEntryList_Append(record->entries, task, reinterpret_cast<EnvmapTestObject*>(task)->kind);
    }
}

void EnvmapTestDraw(QTask* task, void*) {
    auto* object = reinterpret_cast<EnvmapTestObject*>(task);
    // An opaque object begins a new picture (they come first in each).
    if (object->kind == ENVMAP_KIND_OPAQUE) {
        envmapSeen->pictures++;
    }
    const TransContext* context = TransContext_GetActive();
    EnvmapDraw draw{task, envmapSeen->pictures, {}, context->position, Shadow_IsEnabled(), Shadow_GetStrength()};
    std::memcpy(draw.rotation, context->rotation, sizeof(draw.rotation));
    envmapSeen->draws.push_back(draw);
    PlatGfxDevice* device = Direct3D.device;
    GfxViewport viewport{};
    Plat_GfxDeviceGetViewport(device, &viewport);
    struct Vertex {
        float x, y, z, rhw;
        uint32_t diffuse;
    };
    float w = static_cast<float>(viewport.width);
    float half = static_cast<float>(viewport.height) / 2;
    float top = object->kind == ENVMAP_KIND_OPAQUE ? 0 : half;
    uint32_t colour = 0xFF000000u | (object->colour + static_cast<uint32_t>(envmapSeen->pictures));
    const Vertex quad[4] = {{0, top, 0.5f, 1, colour}, {w, top, 0.5f, 1, colour}, {0, top + half, 0.5f, 1, colour},
                            {w, top + half, 0.5f, 1, colour}};
    Plat_GfxDeviceSetRenderState(device, D3DRS_CULLMODE, D3DCULL_NONE);
    Plat_GfxDeviceSetRenderState(device, D3DRS_LIGHTING, 0);
    Plat_GfxDeviceSetRenderState(device, D3DRS_ALPHABLENDENABLE, 0);
    Plat_GfxDeviceSetRenderState(device, D3DRS_FOGENABLE, 0);
    Plat_GfxDeviceSetVertexShader(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Plat_GfxDeviceSetTextureStageState(device, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Plat_GfxDeviceDrawPrimitiveUP(device, D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    Direct3D_ResetStateCache();
}

// A size x size 32-bit image whose every texel differs from its neighbours.
std::vector<uint32_t> EnvmapPattern(uint32_t size, uint32_t seed) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    for (uint32_t i = 0; i < pixels.size(); i++) {
        pixels[i] = 0xFF000000u | ((i % size) * 8 + seed) << 16 | ((i / size) * 8) << 8 | (seed * 40);
    }
    return pixels;
}

std::string EnvmapBmp(const std::vector<uint32_t>& pixels, uint32_t size) {
    size_t bytes = 0;
    uint8_t* file = Plat_BmpEncode(pixels.data(), size, size, &bytes);
    std::string out(reinterpret_cast<const char*>(file), bytes);
    Plat_ImageFreeBytes(file);
    return out;
}

class EnvmapMaps : public DisplayTest {
protected:
    EnvmapSeen seen;
    Viewport viewport{};
    QTask* root = nullptr;
    uint16_t type = QTASK_TYPE_UNDEFINED;
    static constexpr unsigned kTypes = tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    std::vector<Envmap*> maps;

    void SetUp() override {
        DisplayTest::SetUp();
        envmapSeen = &seen;
        // The engine's types (the environment map's events among them)
        // before the mode, as at start-up.
        tv::Engine_Start(kTypes);
        SetDirect3DMode(32, 32);
        ASSERT_NE(Direct3D.device, nullptr);
        Viewport_Setup(&viewport, 2);
        ViewportRect rect{0, 0, 32, 32};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 1);
        Plat_GfxDeviceBeginScene(Direct3D.device);
        root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        World_SetRoot(root);
        type = TaskType_Create(0, sizeof(EnvmapTestObject), "EnvmapTestObject", QTask_GetTypeID());
        TaskType_SetHandler(type, Envmap_GetEnumerateEventID(), EnvmapTestEnumerate);
        TaskType_SetHandler(type, Envmap_GetDrawEventID(), EnvmapTestDraw);
        Shadow_SetEnabled(0, 0.5f);
    }
    void TearDown() override {
        for (Envmap* map : maps) {
            if (map->texture != nullptr) {
                Plat_GfxTextureRelease(map->texture);
            }
            delete map;
        }
        Task_Delete(root);
        World_SetRoot(nullptr);
        TaskType_DeleteAndClear(&type);
        tv::Engine_Stop(kTypes);
        Viewport_ResetFrameList();
        Viewport_Free(&viewport);
        envmapSeen = nullptr;
        DisplayTest::TearDown();
    }
    // An object under a parent (the world root by default).
    QTask* Add(int32_t kind, uint32_t colour, QTask* parent = nullptr) {
        auto* object = reinterpret_cast<EnvmapTestObject*>(Task_Create(type, parent != nullptr ? parent : root, nullptr));
        object->kind = kind;
        object->colour = colour;
        return &object->task;
    }
    Envmap* Map(int32_t mapType, int32_t size) {
        Envmap* map = new Envmap{};
        map->type = mapType;
        map->size = size;
        map->viewScale = 1.0f;
        map->enumFlags = ENVMAP_ENUM_COLLECT;
        map->orientation = Matrix33{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        maps.push_back(map);
        return map;
    }
    // Six (or one) images of `size` texels loaded into the map.
    std::vector<std::vector<uint32_t>> Load(Envmap* map, uint32_t size, int count) {
        std::vector<std::vector<uint32_t>> pictures;
        std::vector<std::string> files;
        for (int i = 0; i < count; i++) {
            pictures.push_back(EnvmapPattern(size, static_cast<uint32_t>(i)));
            files.push_back(EnvmapBmp(pictures.back(), size));
        }
        std::vector<const void*> images;
        for (const std::string& file : files) {
            images.push_back(file.data());
        }
        Envmap_CreateFromMemory(map, files[0].size(), images.data());
        return pictures;
    }
    std::vector<uint32_t> Face(Envmap* map, uint32_t face) {
        PlatGfxSurface* surface = nullptr;
        GfxResult result = map->type == ENVMAP_CUBE
                               ? Plat_GfxCubeTextureGetCubeMapSurface(map->texture, face, 0, &surface)
                               : Plat_GfxTextureGetSurfaceLevel(map->texture, 0, &surface);
        EXPECT_EQ(result, GFX_OK);
        GfxSurfaceDesc desc{};
        Plat_GfxSurfaceGetDesc(surface, &desc);
        std::vector<uint32_t> pixels(static_cast<size_t>(desc.width) * desc.height);
        EXPECT_EQ(Plat_GfxSurfaceReadPixels(surface, pixels.data()), GFX_OK);
        Plat_GfxSurfaceRelease(surface);
        for (uint32_t& p : pixels) {
            p &= 0xFFFFFFu;
        }
        return pixels;
    }
};

std::vector<uint32_t> EnvmapRgb(std::vector<uint32_t> pixels) {
    for (uint32_t& p : pixels) {
        p &= 0xFFFFFFu;
    }
    return pixels;
}

TEST_F(EnvmapMaps, RenderWithoutTakingPartObjectsKeepsTextureAndFlag) {
    Envmap* map = Map(ENVMAP_CUBE, 8);
    Load(map, 8, 6);
    ASSERT_NE(map->texture, nullptr);
    PlatGfxTexture* texture = map->texture;
    map->rendered = 1;
    const float plane[3] = {0, 0, 0};
    Envmap_Render(map, plane, 0);  // an empty world
    // Objects that are not asked to take part do not.
    QTask* group = Task_Create(QTask_GetTypeID(), root, nullptr);
    Add(ENVMAP_KIND_OPAQUE, 0x100000, group);
    map->enumFlags = 0;
    Envmap_Render(map, plane, 0);
    EXPECT_EQ(map->texture, texture);
    EXPECT_EQ(map->rendered, 1);
    EXPECT_TRUE(seen.draws.empty());
}

// Every face is drawn through the look and up directions of its row of the
// table, opaque objects first (the enumeration passes through plain tasks),
// and lands in its own face top row first. No context is active afterwards,
// and the viewport keeps the faces' rectangle.
TEST_F(EnvmapMaps, CubeRenderDrawsEachFaceThroughItsViewIntoItsFace) {
    QTask* group = Task_Create(QTask_GetTypeID(), root, nullptr);
    QTask* transparent = Add(ENVMAP_KIND_TRANSPARENT, 0x0000A0, group);
    QTask* opaque = Add(ENVMAP_KIND_OPAQUE, 0x00A000);
    Envmap* map = Map(ENVMAP_CUBE, 16);
    map->position = Vec3d{100, 200, 300};
    Shadow_SetEnabled(1, 0.5f);
    ASSERT_EQ(Shadow_IsEnabled(), 1);
    const float plane[3] = {0, 0, 0};
    Envmap_Render(map, plane, 0);
    ASSERT_NE(map->texture, nullptr);
    EXPECT_EQ(Plat_GfxTextureIsCube(map->texture), 1);
    EXPECT_EQ(map->rendered, 1);
    ASSERT_EQ(seen.draws.size(), 12u);
    for (int face = 0; face < 6; face++) {
        SCOPED_TRACE(face);
        const EnvmapDraw& first = seen.draws[2 * face];
        EXPECT_EQ(first.object, opaque);
        EXPECT_EQ(seen.draws[2 * face + 1].object, transparent);
        EXPECT_EQ(first.shadowFlag, 0);  // shadows are off while maps are drawn
        EXPECT_EQ(first.shadowStrength, 0.0f);
        EXPECT_DOUBLE_EQ(first.position.z, 300.0);
        float look[3], up[3];
        Envmap_GetFaceAxes(face, look, up);
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(first.rotation[3 + i], up[i]);
            EXPECT_FLOAT_EQ(first.rotation[6 + i], look[i]);
        }
        std::vector<uint32_t> pixels = Face(map, static_cast<uint32_t>(face));
        EXPECT_EQ(pixels[2 * 16 + 5], 0x00A000u + static_cast<uint32_t>(face + 1));
        EXPECT_EQ(pixels[13 * 16 + 5], 0x0000A0u + static_cast<uint32_t>(face + 1));
    }
    // Face 0 looks along +x with -z as its screen's down axis: right is -y.
    EXPECT_FLOAT_EQ(seen.draws[0].rotation[1], -1.0f);
    EXPECT_EQ(TransContext_IsValid(), 0);
    EXPECT_EQ(Viewport_GetCurrent()->clip.window.width, 16.0f);
    EXPECT_EQ(Shadow_IsEnabled(), 1);
    EXPECT_EQ(Shadow_GetStrength(), 0.5f);
    // The frame's scene is open again.
    EXPECT_EQ(Plat_GfxDeviceEndScene(Direct3D.device), GFX_OK);
    Plat_GfxDeviceBeginScene(Direct3D.device);
    // A second render replaces the texture.
    Envmap_Render(map, plane, 0);
    EXPECT_EQ(map->rendered, 1);
}

// A plane map is drawn once from the plane position lowered by the offset
// over the view scale, through the map's orientation; the context and the
// viewport that were current come back.
TEST_F(EnvmapMaps, PlaneRenderGivesTheContextAndViewportBack) {
    Add(ENVMAP_KIND_OPAQUE, 0x300000);
    Add(ENVMAP_KIND_TRANSPARENT, 0x000030);
    TransContext before{};
    before.rotation[0] = before.rotation[4] = before.rotation[8] = 1.0f;
    before.position = Vec3d{1, 2, 3};
    before.horizontalTangent = 1.0f;
    before.verticalTangent = 0.75f;
    before.layer = 1;
    TransContext_SetActive(&before);
    ASSERT_EQ(TransContext_IsValid(), 1);
    Envmap* map = Map(ENVMAP_PLANE, 8);
    map->viewScale = 2.0f;
    map->orientation = Matrix33{{0, 0, 1, 1, 0, 0, 0, 1, 0}, 5};
    const float plane[3] = {10, 20, 1000};
    Envmap_Render(map, plane, 100);
    ASSERT_NE(map->texture, nullptr);
    EXPECT_EQ(Plat_GfxTextureIsCube(map->texture), 0);
    EXPECT_EQ(map->rendered, 1);
    ASSERT_EQ(seen.draws.size(), 2u);
    EXPECT_DOUBLE_EQ(seen.draws[0].position.x, 10.0);
    EXPECT_DOUBLE_EQ(seen.draws[0].position.z, 950.0);
    EXPECT_EQ(seen.draws[0].rotation[2], 1.0f);
    EXPECT_EQ(seen.draws[0].rotation[7], 1.0f);
    std::vector<uint32_t> pixels = Face(map, 0);
    EXPECT_EQ(pixels[1 * 8 + 1], 0x300001u);
    EXPECT_EQ(pixels[7 * 8 + 1], 0x000031u);
    EXPECT_EQ(TransContext_IsValid(), 1);
    EXPECT_DOUBLE_EQ(TransContext_GetActive()->position.y, 2.0);
    EXPECT_EQ(TransContext_GetActive()->layer, 1);
    EXPECT_EQ(Viewport_GetCurrent()->clip.window.width, 32.0f);
    GfxViewport device{};
    Plat_GfxDeviceGetViewport(Direct3D.device, &device);
    EXPECT_EQ(device.width, 32u);
}

// The shadow flag comes back after the list only where the device can draw
// stencil shadows; the strength always does.
TEST_F(EnvmapMaps, ShadowFlagAfterTheListFollowsStencilSupport) {
    Add(ENVMAP_KIND_OPAQUE, 0x010101);
    auto* params = const_cast<GfxPresentParams*>(Direct3D_GetPresentParams());
    const int32_t format = params->autoDepthStencilFormat;
    struct Case {
        int32_t depthFormat;
        int32_t flag;
    };
    for (const Case& c : {Case{D3DFMT_D24S8, 1}, Case{D3DFMT_D16, 0}, Case{D3DFMT_D24X8, 0}}) {
        SCOPED_TRACE(c.depthFormat);
        Shadow_SetEnabled(1, 0.25f);
        ASSERT_EQ(Shadow_IsEnabled(), 1);
        params->autoDepthStencilFormat = c.depthFormat;
        EnvmapEntryList list{nullptr, 0, 0, ENVMAP_ENTRIES_GROW};
        EnvmapEntryList_Append(&list, Task_GetFirstChild(root), ENVMAP_KIND_OPAQUE);
        Plat_GfxDeviceEndScene(Direct3D.device);
        Scene_DrawObjectList(&list);
        Plat_GfxDeviceBeginScene(Direct3D.device);
        std::free(list.items);
        params->autoDepthStencilFormat = format;
        EXPECT_EQ(Shadow_IsEnabled(), c.flag);
        EXPECT_EQ(Shadow_GetStrength(), 0.25f);
    }
}

// Images in memory become the faces as they are; a cube map saved as "env"
// writes env_0.bmp .. env_5.bmp holding the faces, a plane map nothing.
TEST_F(EnvmapMaps, LoadedFacesReadBackAndSaveAsSixBitmaps) {
    Envmap* cube = Map(ENVMAP_CUBE, 0);
    std::vector<std::vector<uint32_t>> pictures = Load(cube, 8, 6);
    ASSERT_NE(cube->texture, nullptr);
    for (uint32_t face = 0; face < 6; face++) {
        SCOPED_TRACE(face);
        EXPECT_EQ(Face(cube, face), EnvmapRgb(pictures[face]));
    }
    Envmap_Save(cube, "env");
    for (int face = 0; face < 6; face++) {
        SCOPED_TRACE(face);
        std::string file = tv::ReadWholeFile("env_" + std::to_string(face) + ".bmp");
        PlatImageInfo info{};
        char error[64];
        uint32_t* pixels = Plat_BmpDecode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &info, error,
                                          sizeof(error));
        ASSERT_NE(pixels, nullptr) << error;
        EXPECT_EQ(info.width, 8u);
        EXPECT_EQ(EnvmapRgb(std::vector<uint32_t>(pixels, pixels + 64)), EnvmapRgb(pictures[face]));
        Plat_ImageFree(pixels);
    }
    EXPECT_FALSE(std::filesystem::exists("env_6.bmp"));

    Envmap* plane = Map(ENVMAP_PLANE, 0);
    std::vector<std::vector<uint32_t>> one = Load(plane, 4, 1);
    ASSERT_NE(plane->texture, nullptr);
    EXPECT_EQ(Face(plane, 0), EnvmapRgb(one[0]));
    Envmap_Save(plane, "plane");
    EXPECT_FALSE(std::filesystem::exists("plane_0.bmp"));
    // Loading again replaces the texture; an image no reader takes leaves the map as it was.
    Load(plane, 2, 1);
    EXPECT_EQ(Face(plane, 0).size(), 4u);
    PlatGfxTexture* kept = plane->texture;
    const char* junk = "not an image at all";
    const void* images[1] = {junk};
    Envmap_CreateFromMemory(plane, std::strlen(junk), images);
    EXPECT_EQ(plane->texture, kept);
}

TEST_F(EnvmapMaps, UnknownTypesAndLongNamesAreFatal) {
    Envmap* map = Map(2, 8);
    EXPECT_FATAL(Envmap_Release(map), "Environmental map render: unknown type of environmental map");
    Add(ENVMAP_KIND_OPAQUE, 0);
    const float plane[3] = {0, 0, 0};
    EXPECT_FATAL(Envmap_Render(map, plane, 0), "Environmental map render: unknown type of environmental map");
    map->type = ENVMAP_PLANE;
    EXPECT_FATAL(Envmap_Save(map, std::string(506, 'a').c_str()), "Environmental map: file name is too long");
    Envmap_Save(map, std::string(505, 'a').c_str());  // fits; a plane map writes nothing
    Envmap_Release(map);
    EXPECT_EQ(map->rendered, 0);
    map->rendered = 1;
    Envmap_Invalidate(map);
    EXPECT_EQ(map->rendered, 0);
}

// A texture the device cannot make leaves the map released, unrendered,
// with a warning, and the frame's scene open.
TEST_F(EnvmapMaps, DeviceFailuresLeaveTheMapUnrendered) {
    Add(ENVMAP_KIND_OPAQUE, 0x111111);
    for (int32_t mapType : {ENVMAP_CUBE, ENVMAP_PLANE}) {
        SCOPED_TRACE(mapType);
        Envmap* map = Map(mapType, 8);
        Load(map, 8, mapType == ENVMAP_CUBE ? 6 : 1);
        map->rendered = 1;
        map->size = 1 << 20;
        size_t warnings = tv::CapturedReports().warnings.size();
        const float plane[3] = {0, 0, 0};
        Envmap_Render(map, plane, 0);
        EXPECT_EQ(map->texture, nullptr);
        EXPECT_EQ(map->rendered, 0);
        ASSERT_GT(tv::CapturedReports().warnings.size(), warnings);
        EXPECT_NE(tv::CapturedReports().warnings.back().find("Environmental map"), std::string::npos);
        EXPECT_EQ(Plat_GfxDeviceEndScene(Direct3D.device), GFX_OK);
        Plat_GfxDeviceBeginScene(Direct3D.device);
        // Saving a cube map without a texture writes nothing.
        Envmap_Save(map, "none");
        EXPECT_FALSE(std::filesystem::exists("none_0.bmp"));
    }
    EXPECT_TRUE(seen.draws.empty());
}

}  // namespace
