// Stencil shadows in the Direct3D mode: one frame of 200 shadow volumes of
// the sample cube ("box0_sv" of the common package) in a 20 x 10 grid in
// front of the camera under an oblique sun, each extruded from its Enter
// event into the shared buffers (drawn into the stencil whenever they fill
// at 1024 vertices or 9,600 indices), then the draw slots with the stencil
// after each and the darkening layer.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "bench_start.h"
#include "render/display.h"
#include "render/dyngeom.h"
#include "render/mtp.h"
#include "render/palette.h"
#include "render/qvertex.h"
#include "render/shadowvolume.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/cameracube.h"
#include "world/qobj.h"
#include "world/tagitem.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kVolumes = 200;

struct Scene {
    bool ok = false;
    Viewport viewport{};
    TransContext camera{};
    const float sun[3] = {0.6f, -0.8f, 0.0f};
    ShadowVolume volumes[kVolumes]{};
    Scene() {
        if (chdir(TV_SOURCE_DIR "/data") != 0 ||
            !tv::BenchStart_Display(kWidth, kHeight, tv::BENCH_PARTS_ENGINE, 2 * 1024 * 1024)) {
            return;
        }
        MTP_SetPathPrefix("LOCAL:common/");
        MTPFile* package = MTP_Load("common");
        if (package == nullptr) {
            return;
        }
        tv::BenchStart_AtEnd([package] { MTP_Free(package); });
        ShadowVolumeMesh* mesh = MTP_FindShadowVolume("box0_sv");
        Viewport_Setup(&viewport, 1);
        ViewportRect rect{0, 0, kWidth, kHeight};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        Matrix33 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        Vec3d origin{0, 0, 0};
        TransContext_Setup(&camera, &identity, &origin, 1.0f);
        TransContext_SetActive(&camera);
        Shadow_SetState(1, 0.5f, sun);
        for (int i = 0; i < kVolumes; i++) {
            ShadowVolume& v = volumes[i];
            v.base.obj.task.type = ShadowVolume_GetTypeID();
            v.base.obj.position = Vec3d{(i % 20 - 10) * 5000.0, (i / 20 - 5) * 5000.0, 60000.0};
            Matrix_FromAngles(&v.orientation, 0.1f * i, 0.7f, 0.0f);
            v.base.drawQueue = SHADOWVOLUME_DEFAULT_SLOT;
            v.mesh = mesh;
            v.info = ShadowInfo{SHADOWVOLUME_MIN_CAST, SHADOWVOLUME_MIN_CAST, 0, 1, nullptr};
        }
        ok = mesh != nullptr;
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_Frame200ShadowVolumes(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("no display or no sample package");
        return;
    }
    ShadowVolumeStats* stats = ShadowVolume_GetStats();
    int32_t stencilDraws = 0, flushes = 0;
    for (auto _ : state) {
        Display_SwapBuffers();
        Viewport_Submit(&scene.viewport, 1);
        TransContext_SetActive(&scene.camera);
        *stats = ShadowVolumeStats{};
        for (ShadowVolume& v : scene.volumes) {
            Task_SendEvent(&v.base.obj.task, QTASK_EVENT_ENTER, nullptr);
        }
        World_RunDrawSlots();
        Display_FlushFrame();
        stencilDraws = stats->stencilDraws;
        flushes = stats->flushes;
    }
    state.counters["stencil_draws"] = stencilDraws;
    state.counters["flushes"] = flushes;
}
BENCHMARK(BM_Frame200ShadowVolumes)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
