// Test support for the height-field terrain suites: the keyframe fixture with
// the devices (no display mode set) and the engine's types started, a mission folder in the test's folder, and
// helpers that build terrains and maps and set their heights directly.
#pragma once

#include <filesystem>
#include <functional>

#include "../world/anim_test.h"
#include "core/file.h"
#include "core/resource.h"
#include "environment/terrain.h"
#include "../render/gfx_test.h"
#include "core/app.h"
#include "engine_start.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/palette.h"
#include "render/rendermode.h"
#include "render/texture.h"

class TerrainFixture : public AnimTest {
protected:
    TerrainFixture() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    void SetUp() override {
        AnimTest::SetUp();
        std::filesystem::create_directories("mission/heightmaps");
        File_RegisterAlias("MISSION:", "LOCAL:mission/");
    }
    void TearDown() override {
        Task_DeleteChildren(level);
        File_RemoveAlias("MISSION:");
        AnimTest::TearDown();
    }
    QTask* TaskOf(Terrain* t) { return &t->base.obj.task; }
    Terrain* NewTerrain(double x = 0, double y = 0, double z = 0, float width = 1000, float height = 1000) {
        Terrain* t = reinterpret_cast<Terrain*>(Task_Create(Terrain_Type, level, nullptr));
        t->position = {x, y, z};
        t->worldWidth = width;
        t->worldHeight = height;
        return t;
    }
    // A map under the terrain with its sizes, updated once (which loads its grids).
    TerrainMap* NewMap(Terrain* t, int32_t n, int32_t m, double x, double y, float width, float height,
                       int32_t id = -1) {
        TerrainMap* map = reinterpret_cast<TerrainMap*>(Task_Create(TerrainMap_Type, TaskOf(t), nullptr));
        if (id >= 0) map->id = id;
        map->mapWidth = n;
        map->mapHeight = m;
        map->position = {x, y, t->position.z};
        map->worldWidth = width;
        map->worldHeight = height;
        Update(&map->task);
        return map;
    }
    // Sets every height through a function of the sample indices and rebuilds the pyramids.
    static void Fill(Terrain* t, TerrainMap* map, const std::function<float(int, int)>& f) {
        for (int j = 0; j < map->loadedHeight; j++)
            for (int i = 0; i < map->loadedWidth; i++) map->heights[j * map->loadedWidth + i] = f(i, j);
        Terrain_BuildPyramids(t);
    }
};

// The Direct3D display of the drawing suites, whose fixture started the
// devices: a size x size windowed mode on the harness's window, as the game
// sets its own, with textures uncompressed at full detail; the close unsets
// it. Check Direct3D.device after the open.
inline void TerrainTest_OpenDisplay(int size) {
    *Plat_GfxGetTestHooks() = GfxTestHooks{};
    App_SetWindow(tv::Engine_Window());
    App_SetFullscreen(0);
    App_SetWindowedMode(size, size);
    Texture_SetCompression(0);
    Texture_SetLOD(0);
}
inline void TerrainTest_CloseDisplay() {
    RenderMode_Select(Direct3D_GetModeIndex());
    Display_UnsetMode(nullptr);
    RenderMode_CallMethod(Direct3D_GetModeIndex(), Display_Methods.unsetMode, nullptr);
    App_SetWindow(nullptr);
    *Plat_GfxGetTestHooks() = GfxTestHooks{};
}
