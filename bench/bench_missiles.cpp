// Missiles with their smoke trails per frame, in the running program on
// mission 13 (the RPG-7's rocket "110_02_1" of its house package and its
// physics type): N rockets fired level 60 m above the plain, seen from 40 m
// behind their line. A frame is the step (every rocket's guidance, flight and
// emission, and every trail's puffs) and the draw (the enter event of each
// rocket and each trail); the step alone is timed too (second argument 0).
// A rocket that has burnt out or gone is fired again from its start, as a
// launcher team would keep firing; its old trail fades on its own and is
// stepped and drawn until it has gone.
// The reference from the same run is one rocket with its trail.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "game_start.h"
#include "render/transcontext.h"
#include "vehicles/missile.h"

namespace {

constexpr double kMissileBenchMetre = 4096.0;
constexpr float kMissileBenchSpeed = 115.0f;  // the launcher's muzzle velocity, m/s

uint32_t g_missileBenchClock;

bool MissileBench_Start() {
    static bool started = false;
    static bool ok = false;
    if (started) return ok;
    started = true;
    ok = tv::BenchGame_Start("Level13", &g_missileBenchClock, 10) && Dynamic_GetCurrent() != nullptr;
    return ok;
}

struct MissileBenchRocket {
    QTaskRef* task = nullptr;
    Vec3d start{};
};

class MissileBenchSalvo {
public:
    MissileBenchSalvo(int count, const Vec3d& centre, const Vec3d& along) : along_(along) {
        // Side by side, 2 m apart across the line of flight, level.
        const Vec3d across{along.y, -along.x, 0.0};
        for (int i = 0; i < count; i++) {
            const double offset = (i - (count - 1) * 0.5) * 2.0 * kMissileBenchMetre;
            MissileBenchRocket r;
            r.start = Vec3d{centre.x + across.x * offset, centre.y + across.y * offset, centre.z};
            rockets_.push_back(r);
        }
        // The forward (second) column along the flight, up the third.
        const Vec3 f{float(along.x), float(along.y), float(along.z)};
        const Vec3 side{f.y, -f.x, 0.0f};
        orientation_.m[0] = side.x, orientation_.m[3] = side.y, orientation_.m[6] = side.z;
        orientation_.m[1] = f.x, orientation_.m[4] = f.y, orientation_.m[7] = f.z;
        orientation_.m[2] = 0.0f, orientation_.m[5] = 0.0f, orientation_.m[8] = 1.0f;
        for (MissileBenchRocket& r : rockets_) Fire(&r);
    }
    ~MissileBenchSalvo() {
        for (MissileBenchRocket& r : rockets_) {
            if (QTask* t = QTaskRef_GetTask(r.task)) Task_Delete(t);
            if (r.task != nullptr) Task_ReleaseRef(r.task);
        }
        for (QTaskRef* t : trails_) {
            if (QTask* task = QTaskRef_GetTask(t)) Task_Delete(task);
            Task_ReleaseRef(t);
        }
    }
    bool Ok() const {
        for (const MissileBenchRocket& r : rockets_) {
            if (QTaskRef_GetTask(r.task) == nullptr) return false;
        }
        return true;
    }
    // Rockets that have burnt out or gone are fired again (outside the timing).
    bool NeedsRefire() const {
        for (const MissileBenchRocket& r : rockets_) {
            Missile* m = Missile_FromTask(QTaskRef_GetTask(r.task));
            if (m == nullptr || m->fuel <= 0.0f) return true;
        }
        return false;
    }
    void Refire() {
        for (MissileBenchRocket& r : rockets_) {
            Missile* m = Missile_FromTask(QTaskRef_GetTask(r.task));
            if (m != nullptr && m->fuel > 0.0f) continue;
            if (m != nullptr) Task_Delete(QTaskRef_GetTask(r.task));
            Fire(&r);
        }
        std::vector<QTaskRef*> kept;
        for (QTaskRef* t : trails_) {
            if (QTaskRef_GetTask(t) != nullptr) {
                kept.push_back(t);
            } else {
                Task_ReleaseRef(t);
            }
        }
        trails_.swap(kept);
    }
    void Step() {
        for (MissileBenchRocket& r : rockets_) {
            if (QTask* t = QTaskRef_GetTask(r.task)) Task_SendEvent(t, QTASK_EVENT_RUN, nullptr);
        }
        for (QTaskRef* t : trails_) {
            if (QTask* task = QTaskRef_GetTask(t)) Task_SendEvent(task, QTASK_EVENT_RUN, nullptr);
        }
    }
    void Draw() {
        for (MissileBenchRocket& r : rockets_) {
            if (QTask* t = QTaskRef_GetTask(r.task)) Task_SendEvent(t, QTASK_EVENT_ENTER, nullptr);
        }
        for (QTaskRef* t : trails_) {
            if (QTask* task = QTaskRef_GetTask(t)) Task_SendEvent(task, QTASK_EVENT_ENTER, nullptr);
        }
    }
    size_t Trails() const { return trails_.size(); }

private:
    void Fire(MissileBenchRocket* r) {
        if (r->task != nullptr) Task_ReleaseRef(r->task);
        r->task = nullptr;
        QTask* t = Missile_Create("110_02_1", Dynamic_GetCurrent(), nullptr, nullptr, &r->start, &orientation_,
                                  kMissileBenchSpeed, nullptr, nullptr, 0);
        if (t == nullptr) return;
        r->task = Task_NewRef(t);
        if (QTask* trail = QTaskRef_GetTask(Missile_FromTask(t)->smoke)) trails_.push_back(Task_NewRef(trail));
    }
    Vec3d along_;
    Matrix33 orientation_{};
    std::vector<MissileBenchRocket> rockets_;
    std::vector<QTaskRef*> trails_;
};

void BM_MissilesWithTrailsPerFrame(benchmark::State& state) {
    if (!MissileBench_Start()) {
        state.SkipWithError("the program did not load mission 13");
        return;
    }
    const int count = int(state.range(0));
    const bool draw = state.range(1) != 0;
    // The view's eye and axis; the rockets fly away from it, starting 40 m ahead and 60 m up.
    const TransContext* view = TransContext_GetActive();
    // The view's forward axis (its rotation's third row), levelled.
    const double fx = view->rotation[6], fy = view->rotation[7];
    const double flat = std::sqrt(fx * fx + fy * fy);
    const Vec3d along = flat > 1e-3 ? Vec3d{fx / flat, fy / flat, 0.0} : Vec3d{0.0, 1.0, 0.0};
    const Vec3d eye = view->position;
    const Vec3d centre{eye.x + along.x * 40.0 * kMissileBenchMetre, eye.y + along.y * 40.0 * kMissileBenchMetre,
                       eye.z + 60.0 * kMissileBenchMetre};
    MissileBenchSalvo salvo(count, centre, along);
    if (!salvo.Ok()) {
        state.SkipWithError("the rocket \"110_02_1\" could not be fired");
        return;
    }
    for (auto _ : state) {
        if (salvo.NeedsRefire()) {
            state.PauseTiming();
            salvo.Refire();
            state.ResumeTiming();
        }
        salvo.Step();
        if (draw) salvo.Draw();
    }
    state.SetLabel(draw ? "step and draw" : "step only");
    state.counters["rockets"] = double(count);
    state.counters["trails"] = double(salvo.Trails());
}
BENCHMARK(BM_MissilesWithTrailsPerFrame)
    ->Args({20, 1})
    ->Args({20, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
