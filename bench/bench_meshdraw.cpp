// Mesh drawing in the Direct3D mode: one frame of 500 rigid objects (the
// sample package's 24-vertex cube in a 25 x 20 grid 5 m in front of the
// camera, lit by a sun and the ambient colour), each through the DrawRigidMesh
// handler: visibility, level choice, world matrix, fog and one indexed draw
// per group from the shared static buffer.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>

#include "bench_start.h"
#include "render/d3dmesh.h"
#include "render/display.h"
#include "render/dyngeom.h"
#include "render/light.h"
#include "render/meshrender.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/palette.h"
#include "render/qvertex.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/cameracube.h"
#include "world/modelobj.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/tagitem.h"
#include "render/renderobjects.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kObjects = 500;

struct Scene {
    bool ok = false;
    Viewport viewport{};
    TransContext camera{};
    SortRenderList* list = nullptr;
    RigidDynCubeObj objects[kObjects]{};
    Scene() {
        // The sample game folder is the current directory.
        if (chdir(TV_SOURCE_DIR "/data") != 0 ||
            !tv::BenchStart_Display(kWidth, kHeight, tv::BENCH_PARTS_ENGINE, 2 * 1024 * 1024)) {
            return;
        }
        Direct3DRender_SetFilterMode(D3DMESH_FILTER_BILINEAR);
        MTP_SetPathPrefix("LOCAL:common/");
        MTPFile* package = MTP_Load("common");
        if (package == nullptr) {
            return;
        }
        tv::BenchStart_AtEnd([package] { MTP_Free(package); });
        InitModels();
        D3DMesh_LoadEffectTextures();
        tv::BenchStart_AtEnd([] { D3DMesh_FreeEffectTextures(); });
        const float sun[3] = {-1, 0, -1}, white[3] = {1, 1, 1}, none[3] = {0, 0, 0};
        Light_Add(sun, white, none, 0, 0);
        const float ambient[3] = {0.25f, 0.25f, 0.25f};
        Light_SetAmbient(ambient);
        Viewport_Setup(&viewport, 1);
        ViewportRect rect{0, 0, kWidth, kHeight};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        Matrix33 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        Vec3d origin{0, 0, 0};
        TransContext_Setup(&camera, &identity, &origin, 1.0f);
        TransContext_SetActive(&camera);
        RenderCameraState* state = Render_GetCamera();
        state->matrix = identity;
        state->zoomX = 1.0f;
        state->zoomY = 0.75f;
        // The grid lies within ten radii of the camera, where rigid objects
        // are drawn; the cubes overlap on the screen.
        VirModel* box = MTP_GetVirModel("box1");
        for (int i = 0; i < kObjects; i++) {
            ModelObj& m = objects[i].model;
            m.base.obj.task.type = RigidDynCubeObj_GetTypeID();
            m.base.obj.position = Vec3d{(i % 25 - 12) * 1400.0, (i / 25 - 10) * 1200.0, 20000.0};
            Matrix_FromAngles(&m.orientation, 0.1f * i, 0.7f, 0.0f);
            m.scale = Vec3{1, 1, 1};
            m.model = box;
            m.trailing[0] = 1;
        }
        list = SortRender_CreateList(SORTRENDER_VIEWPORT_ITEMS);
        ok = box != nullptr;
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_Frame500RigidObjects(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("no display or no sample package");
        return;
    }
    uint32_t draws = 0;
    for (auto _ : state) {
        Display_SwapBuffers();
        Viewport_Submit(&scene.viewport, 1);
        TransContext_SetActive(&scene.camera);
        SortRender_Open(scene.list);
        Plat_GfxGetTestHooks()->drawCalls = 0;
        for (RigidDynCubeObj& object : scene.objects) {
            MeshDrawRecord record{&object.model.base.obj.task, nullptr, 0, nullptr, 0, 0, 1, 0};
            D3DMesh_DrawRigidMesh(&record);
        }
        SortRender_Submit(scene.list);
        Display_FlushFrame();
        draws = Plat_GfxGetTestHooks()->drawCalls;
    }
    state.counters["draws"] = draws;
}
BENCHMARK(BM_Frame500RigidObjects)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
