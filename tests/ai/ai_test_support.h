// Test support for the AI suites: a world with a Level and a step counter, and test
// objects: walls (axis-aligned boxes that stop traces and sight lines, glass
// letting some of the view through) and detectable targets whose detection
// answer a test sets.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/aidetection.h"
#include "ai/humanai.h"
#include "app/startup.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/flowclock.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_test.h"
#include "game/game.h"
#include "core/random.h"
#include "humans/human.h"
#include "humans/humansoldier.h"
#include "world/cubeworld.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/trianglequery.h"
#include "world/worldquery.h"
#include "sample_links.h"

namespace aitest {

// --- Walls -----------------------------------------------------------------------------------
// An axis-aligned box; a sight line through it keeps `transparency` of the view.
struct WallBox {
    Vec3d lo, hi;
    float transparency;
};
// A world object of the rigid objects' class, filed with a radius that
// reaches everywhere a test goes, answering traces and sight lines with its boxes.
struct Walls {
    DynCubeObj obj;
    std::vector<WallBox>* boxes;
};
constexpr double WALLS_RADIUS = 4.0e6;

// Where the segment s..e enters the box, as a share of its length; false when it misses.
inline bool WallBox_Enter(const WallBox& b, const Vec3d& s, const Vec3d& e, double* t) {
    double t0 = 0.0, t1 = 1.0;
    const double S[3] = {s.x, s.y, s.z}, E[3] = {e.x, e.y, e.z}, L[3] = {b.lo.x, b.lo.y, b.lo.z},
                 H[3] = {b.hi.x, b.hi.y, b.hi.z};
    for (int a = 0; a < 3; a++) {
        const double d = E[a] - S[a];
        if (d == 0.0) {
            if (S[a] < L[a] || S[a] > H[a]) return false;
            continue;
        }
        double u = (L[a] - S[a]) / d, v = (H[a] - S[a]) / d;
        if (u > v) std::swap(u, v);
        t0 = u > t0 ? u : t0;
        t1 = v < t1 ? v : t1;
        if (t0 > t1) return false;
    }
    *t = t0;
    return true;
}

inline void Walls_Trace(QTask* task, void* data) {
    const Walls* self = reinterpret_cast<const Walls*>(task);
    const SegmentQuery* q = static_cast<const SegmentQuery*>(data);
    if (!TriangleQuery_TagAllows(task, q->tag, q->data)) return;
    for (int i = 0; i < q->count; i++) {
        const Vec3d& s = q->starts[i];
        const Vec3d& e = q->ends[i];
        const double len = std::sqrt((e.x - s.x) * (e.x - s.x) + (e.y - s.y) * (e.y - s.y) + (e.z - s.z) * (e.z - s.z));
        for (const WallBox& b : *self->boxes) {
            double t;
            if (!WallBox_Enter(b, s, e, &t)) continue;
            TraceResult& r = q->results[i];
            if (r.hit && r.distance <= t * len) continue;
            r.hit = 1;
            r.object = task;
            r.distance = t * len;
            r.point = Vec3d{s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.z + t * (e.z - s.z)};
        }
    }
}

inline void Walls_LineOfSight(QTask* task, void* data) {
    const Walls* self = reinterpret_cast<const Walls*>(task);
    SightQuery* q = static_cast<SightQuery*>(data);
    if (!TriangleQuery_TagAllows(task, q->tag, q->data)) return;
    for (const WallBox& b : *self->boxes) {
        double t;
        if (!WallBox_Enter(b, *q->from, *q->to, &t)) continue;
        q->blocked = 1;
        q->visibility *= b.transparency;
    }
}

inline uint16_t& WallsType() {
    static uint16_t type = QTASK_TYPE_UNDEFINED;
    return type;
}

// --- Targets ---------------------------------------------------------------------------------
// A detectable object whose answer is its `info`.
struct Target {
    QObj obj;
    AIDetectionInfo info;
    int32_t sightAsks;  // sight tests that asked it whether it takes part
};

inline void Target_GetDetectionInfo(QTask* task, void* data) {
    *static_cast<AIDetectionInfo*>(data) = reinterpret_cast<Target*>(task)->info;
}

inline uint16_t& TargetType() {
    static uint16_t type = QTASK_TYPE_UNDEFINED;
    return type;
}
inline uint32_t& TargetClass() {
    static uint32_t bit = 0;
    return bit;
}

// The test types, made once in the program's start-up (which the graph
// suites' environment runs for the whole test program) and kept to its end.
inline void EnsureTypes() {
    if (WallsType() != QTASK_TYPE_UNDEFINED && TaskType_IsDefined(WallsType()) &&
        TaskType_GetName(WallsType()) != nullptr && std::string(TaskType_GetName(WallsType())) == "AITestWalls") {
        return;
    }
    WallsType() = TaskType_Create(0, sizeof(Walls), "AITestWalls", QTask_GetTypeID());
    TaskType_SetHandler(WallsType(), QTASK_EVENT_TRACELINES, Walls_Trace);
    TaskType_SetHandler(WallsType(), QTASK_EVENT_GETNEXTZ, Walls_Trace);
    TaskType_SetHandler(WallsType(), QTASK_EVENT_LINEOFSIGHT, Walls_LineOfSight);
    TaskType_SetFlags(WallsType(), RIGIDOBJ_CLASS_FLAG);
    TargetType() = TaskType_Create(0, sizeof(Target), "AITestTarget", QObj_GetTypeID());
    TaskType_SetHandler(TargetType(), AIDetection_GetDetectionInfo_Event, Target_GetDetectionInfo);
    TargetClass() = AIDetection_RegisterType(TargetType());
}

// A soldier of team 1 under `parent` at a point facing +y, with a brain set up as a level
// load does: its level id when given (recorded in `ids`), its graph by level id.
inline HumanAI* MakeSoldierBrain(QTask* parent, const Vec3d& at, int graphId, int brainId, std::vector<int>* ids) {
    QTask* task = Task_Create(HumanSoldier_GetTypeID(), parent, nullptr);
    Human* h = reinterpret_cast<Human*>(task);
    h->Position = at;
    h->Team = 1;
    *Human_GetPosition(h) = at;
    Matrix_SetIdentity(Human_GetOrientation(h));
    QTask* brain = Task_Create(HumanAI_GetTypeID(), task, nullptr);
    if (brainId >= 0) {
        LevelQTaskID_Define(brain, brainId);
        ids->push_back(brainId);
    }
    HumanAI* ai = HumanAI_FromTask(brain);
    ai->graphID = graphId;
    std::snprintf(ai->szScriptFile, sizeof(ai->szScriptFile), "%s", "MISSION:AI/elsewhere.qsc");
    Task_SendEvent(brain, Param_GetUpdateInternalDataEvent(), nullptr);
    Task_SendEvent(brain, QTask_GetUpdateInternalDataAfterLoadEvent(), nullptr);
    return ai;
}

// The cover file of the graph with this level id, where MISSION: (the game folder) puts it.
inline std::filesystem::path CoverFile(int levelId) {
    return std::filesystem::current_path() / "graphs" / ("graphcover" + std::to_string(levelId) + ".dat");
}

// A world with walls, a Level in it, and the step counter at 0.
class AIWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTypes();
        step_ = 0;
        offset_ = 0;
        FlowClock_Attach(&step_, &offset_);
        world_ = CubeWorld_Create(64);
        Game_SetCurrentWorld(world_);
        level_ = Level_Create(nullptr);
        walls_ = reinterpret_cast<Walls*>(Task_Create(WallsType(), level_, nullptr));
        walls_->boxes = &boxes_;
        const Vec3d centre{0.0, 0.0, 0.0};
        CubeWorld_Insert(&walls_->obj, &centre, world_, float(WALLS_RADIUS));
    }
    void TearDown() override {
        for (Target* t : targets_) {
            AIDetection_RemoveTask(&t->obj.task);
        }
        targets_.clear();
        CubeWorld_Remove(world_, &walls_->obj);
        Task_Delete(level_);
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(world_);
        FlowClock_Attach(nullptr, nullptr);
    }

    // A detectable target at a position: alive, detectable, of the test class,
    // its sample points its eye 1.7 m up, its middle and its feet raised 0.1 m.
    Target* MakeTarget(const Vec3d& at, int32_t team, float radius = 2048.0f) {
        Target* t = reinterpret_cast<Target*>(Task_Create(TargetType(), level_, nullptr));
        t->obj.position = at;
        t->obj.radius = radius;
        SetTargetAt(t, at);
        t->info.classBit = TargetClass();
        t->info.team = team;
        t->info.alive = 1;
        t->info.inWorld = 1;
        AIDetection_AddTask(&t->obj.task);
        targets_.push_back(t);
        return t;
    }
    static void SetTargetAt(Target* t, const Vec3d& at) {
        t->obj.position = at;
        t->info.eye = {at.x, at.y, at.z + 6963.2};
        t->info.feet = {at.x, at.y, at.z + 409.6};
        t->info.body = {at.x, at.y, (t->info.eye.z + t->info.feet.z) * 0.5};
    }
    void DeleteTarget(Target* t) {
        AIDetection_RemoveTask(&t->obj.task);
        std::erase(targets_, t);
        Task_Delete(&t->obj.task);
    }

    int32_t step_ = 0;
    uint32_t offset_ = 0;
    CubeWorld* world_ = nullptr;
    QTask* level_ = nullptr;
    Walls* walls_ = nullptr;
    std::vector<WallBox> boxes_;
    std::vector<Target*> targets_;
};

// A private folder with the sample data linked in, the current folder for the
// test's tool runs (mission 5 played through the tool).
class SampleDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        char pattern[] = "/tmp/tv_aiplay_XXXXXX";
        dir_ = mkdtemp(pattern);
        std::filesystem::current_path(dir_);
        const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        tv::LinkSampleData(".");
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path old_, dir_;
};

}  // namespace aitest
