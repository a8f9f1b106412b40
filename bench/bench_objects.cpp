// Level objects: the activation search over a full activation list, and one
// step of a level's doors and trigger boxes among its humans, to be read as a
// share of the 33 ms step.
//
// - BM_AIFindActivate512: the AI's door search at a link (HumanAIFindActivate
//   asks every member of the activation list for its distance), with the list
//   full: 512 doors on a 32 x 16 grid 2 m apart. Reference: the same search
//   with no usable object placed.
// - BM_PlayerActivationFullList: the player's own search (the objects whose
//   cubes meet his reach, in his view cone) standing amid 511 of those doors:
//   the player is a member of the same list (every human is, for the blasts
//   it shares with the exploding objects), so 511 doors fill it.
// - BM_DoorsAreasStep: one step of 100 swinging doors and 32 trigger boxes
//   counting CRITERIA_HUMAN | CRITERIA_HUMANPLAYER among 64 standing humans
//   and the player (every door turned round every 15 steps, so that they keep
//   moving). Reference: the same step with the boxes' criteria empty.
// The program starts through its own start-up lists in a private folder
// holding the sample weapons, "common", the game materials and the objects
// package; the objects come from an object file, as a level loads them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_start.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "engine_start.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "objects/areaactivate.h"
#include "objects/door.h"
#include "objects/levelobjects.h"
#include "player_world.h"
#include "render/mtp.h"
#include "script/objectfile_load.h"
#include "world/cubeworld.h"
#include "world/qobj.h"

namespace {

constexpr double BENCHOBJ_METRE = 4096.0;
constexpr int BENCHOBJ_USABLE = 512;     // the activation list's size
constexpr int BENCHOBJ_STEP_DOORS = 100;
constexpr int BENCHOBJ_STEP_AREAS = 32;
constexpr int BENCHOBJ_STEP_HUMANS = 64;
constexpr int BENCHOBJ_TOGGLE_EVERY = 15;  // steps between the doors' turns (the default swing takes 15)
constexpr int BENCHOBJ_WORLD_NODES = 3500;

const char* const BENCHOBJ_DECLARATIONS =
    "Task_DeclareParameters(\"Door\", \"Position start\", \"ObjectPos\", \"Orientation\", \"Real32x9\", \"Model\", "
    "\"String16\", \"Max angle\", \"Real32\", \"Open time\", \"Real32\", \"Link up to a portal\", \"bool8\");\n"
    "Task_DeclareParameters(\"AreaActivate\", \"Position\", \"ObjectPos\", \"Orientation\", \"Real32x9\", "
    "\"Dimensions\", \"Real32x3\", \"Criteria\", \"VarString\");\n"
    "Task_DeclareParameters(\"Human\", \"Position\", \"ObjectPos\", \"Gamma\", \"Angle\", \"Model\", \"String16\", "
    "\"Team\", \"Int32\", \"Weapon\", \"VarString\");\n";

// A door of the objects package at a point, closed, swinging 90 degrees in 0.5 s.
std::string BenchObj_Door(double x, double y) {
    char line[256];
    std::snprintf(line, sizeof(line), "  Task_New(-1, \"Door\", \"\", %.1f, %.1f, 0, 0, 0, 0, \"dr_hinge_1\", 90, 0.5, 0)",
                  x, y);
    return line;
}

struct BenchObjects {
    std::filesystem::path oldDir, dir;
    QTask* definitions = nullptr;
    MTPFile* common = nullptr;
    MTPFile* objects = nullptr;
    CubeWorld* world = nullptr;
    QTask* level = nullptr;
    int32_t step = 0;
    uint32_t offset = 0;
    bool ok = false;

    BenchObjects() {
        oldDir = std::filesystem::current_path();
        dir = tv::BenchPlayerWorld_EnterFolder("tv_bench_objects", {"weapons", "common", "material", "levels/objects"});
        if (dir.empty()) return;
        tv::Engine_StartProfile(APP_PROFILE_TOOL);
        definitions = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        AmmoType_LoadDefinitions(definitions);
        WeaponType_LoadDefinitions(definitions);
        MTP_SetPathPrefix("LOCAL:common/");
        common = MTP_Load("common");
        MTP_SetPathPrefix("LOCAL:levels/objects/");
        objects = MTP_Load("objects");
        FlowClock_Attach(&step, &offset);
        world = CubeWorld_Create(BENCHOBJ_WORLD_NODES);
        Game_SetCurrentWorld(world);
        ok = common != nullptr && objects != nullptr;
    }
    ~BenchObjects() {
        Clear();
        Game_SetCurrentWorld(nullptr);
        if (world != nullptr) CubeWorld_Free(world);
        FlowClock_Attach(nullptr, nullptr);
        if (objects != nullptr) MTP_Free(objects);
        if (common != nullptr) MTP_Free(common);
        if (definitions != nullptr) Task_Delete(definitions);
        tv::Engine_StopProfile(APP_PROFILE_TOOL);
        std::filesystem::current_path(oldDir);
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    void Clear() {
        if (level != nullptr) {
            DynCubeObjRemoveData rem{world};
            Task_SendEventToChildren(level, DynCubeObjRemove_Event, &rem);
            Task_Delete(level);
        }
        level = nullptr;
        LevelQTaskID_ClearAllDefined();
    }

    // A new level of the statements, loaded from an object file and filed in the world.
    bool Load(const std::string& statements) {
        Clear();
        {
            std::ofstream out("bench_objects.qsc", std::ios::binary);
            out << BENCHOBJ_DECLARATIONS << statements;
        }
        level = Level_Create(nullptr);
        Task_LoadObjectFile("bench_objects.qsc", level, 0);
        DynCubeObjRegisterData reg{0, world, 2};
        Task_SendEventToChildren(level, DynCubeObjRegister_Event, &reg);
        return true;
    }

    // The live tasks of a type under the level.
    std::vector<QTask*> Of(uint16_t type) const {
        std::vector<QTask*> out;
        for (QTask* t = level != nullptr ? Task_GetFirstChild(level) : nullptr; t != nullptr; t = Task_GetNextSibling(t)) {
            for (QTask* c = Task_GetFirstChild(t); c != nullptr; c = Task_GetNextSibling(c)) {
                if (TaskType_IsA(c->type, type)) out.push_back(c);
            }
        }
        return out;
    }
};

BenchObjects& BenchObjects_Get() {
    static BenchObjects bench;
    return bench;
}

// The level of the activation benchmarks: the player at the grid's middle
// facing +y, and `doors` doors 2 m apart around him (none for the reference).
bool BenchObjects_LoadGrid(BenchObjects& bench, int doors) {
    std::string text = "Task_New(1, \"Static\", \"\"";
    for (int i = 0; i < doors; i++) {
        text += ",\n" + BenchObj_Door(2.0 * BENCHOBJ_METRE * (i % 32 - 16) + 1024.0,
                                      2.0 * BENCHOBJ_METRE * (i / 32 - 8) + 2048.0);
    }
    text += ");\n";
    return bench.Load(text);
}

void BenchObjects_AIFindActivate(benchmark::State& state, int doors) {
    BenchObjects& bench = BenchObjects_Get();
    if (!bench.ok || !BenchObjects_LoadGrid(bench, doors) || int(bench.Of(Door_GetTypeID()).size()) != doors) {
        state.SkipWithError("the objects package or the doors did not load");
        return;
    }
    QTask* found = nullptr;
    for (auto _ : state) {
        HumanAIFindActivateQuery query{{BENCHOBJ_METRE * 3.3, BENCHOBJ_METRE * 1.1, 0.0}, -1.0, nullptr};
        HumanAIFindActivate(&query);
        found = query.result;
        benchmark::DoNotOptimize(found);
    }
    if ((doors > 0) != (found != nullptr)) {
        state.SkipWithError("the search found no door among many, or one where there is none");
    }
    state.SetItemsProcessed(state.iterations() * doors);
}

void BM_AIFindActivate512(benchmark::State& state) { BenchObjects_AIFindActivate(state, BENCHOBJ_USABLE); }
void BM_AIFindActivateEmptyReference(benchmark::State& state) { BenchObjects_AIFindActivate(state, 0); }

void BM_PlayerActivationFullList(benchmark::State& state) {
    BenchObjects& bench = BenchObjects_Get();
    if (!bench.ok || !BenchObjects_LoadGrid(bench, BENCHOBJ_USABLE - 1)) {
        state.SkipWithError("the objects package or the doors did not load");
        return;
    }
    HumanPlayer* player = reinterpret_cast<HumanPlayer*>(Task_Create(HumanPlayer_GetTypeID(), bench.level, nullptr));
    Human* h = &player->human;
    std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
    h->Position = Vec3d{1024.0 + 3482.0, 2048.0 - 3400.0, 0.0};
    Task_SendEvent(&h->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    h->State.bStateSignal |= HUMAN_SIGNAL_ON_GROUND;
    for (auto _ : state) {
        Human_UpdateActivation(h);
        bench.step++;
    }
    state.SetItemsProcessed(state.iterations());
}

// 100 doors on a 10 x 10 grid, 32 boxes of 4 m over them, 64 humans standing among them.
void BenchObjects_Step(benchmark::State& state, const char* criteria) {
    BenchObjects& bench = BenchObjects_Get();
    std::string text = "Task_New(1, \"Static\", \"\"";
    for (int i = 0; i < BENCHOBJ_STEP_DOORS; i++) {
        text += ",\n" + BenchObj_Door(3.0 * BENCHOBJ_METRE * (i % 10), 3.0 * BENCHOBJ_METRE * (i / 10));
    }
    for (int i = 0; i < BENCHOBJ_STEP_AREAS; i++) {
        char line[192];
        std::snprintf(line, sizeof(line),
                      ",\n  Task_New(-1, \"AreaActivate\", \"\", %.1f, %.1f, 4096, 0, 0, 0, 16384, 16384, 8192, \"%s\")",
                      4.0 * BENCHOBJ_METRE * (i % 8), 4.0 * BENCHOBJ_METRE * (i / 8), criteria);
        text += line;
    }
    for (int i = 0; i < BENCHOBJ_STEP_HUMANS; i++) {
        char line[192];
        std::snprintf(line, sizeof(line), ",\n  Task_New(-1, \"Human\", \"\", %.1f, %.1f, 0, 0, \"velko_1\", 1, \"\")",
                      3.0 * BENCHOBJ_METRE * (i % 8) + 6144.0, 3.0 * BENCHOBJ_METRE * (i / 8) + 1024.0);
        text += line;
    }
    text += ");\n";
    if (!bench.ok || !bench.Load(text)) {
        state.SkipWithError("the objects package did not load");
        return;
    }
    const std::vector<QTask*> doors = bench.Of(Door_GetTypeID());
    const std::vector<QTask*> areas = bench.Of(AreaActivate_Type);
    if (int(doors.size()) != BENCHOBJ_STEP_DOORS || int(areas.size()) != BENCHOBJ_STEP_AREAS ||
        Human_GetList() == nullptr || Human_GetList()->count < BENCHOBJ_STEP_HUMANS) {
        state.SkipWithError("the doors, boxes or humans did not load");
        return;
    }
    const Vec3d opener{0.0, -BENCHOBJ_METRE, 0.0};
    int64_t counted = 0;
    for (auto _ : state) {
        if (bench.step % BENCHOBJ_TOGGLE_EVERY == 0) {
            for (QTask* door : doors) Door_Toggle(door, &opener);
        }
        for (QTask* door : doors) Task_SendEventNoArg(door, QTASK_EVENT_RUN);
        for (QTask* area : areas) Task_SendEventNoArg(area, QTASK_EVENT_RUN);
        counted = 0;
        for (QTask* area : areas) counted += AreaActivate_GetActive(area);
        bench.step++;
    }
    if ((criteria[0] != '\0') != (counted > 0)) {
        state.SkipWithError("the boxes counted no human among them, or counted without criteria");
    }
    state.counters["counted"] = double(counted);
    state.SetItemsProcessed(state.iterations() * (BENCHOBJ_STEP_DOORS + BENCHOBJ_STEP_AREAS));
}

void BM_DoorsAreasStep(benchmark::State& state) { BenchObjects_Step(state, "CRITERIA_HUMAN | CRITERIA_HUMANPLAYER"); }
void BM_DoorsAreasStepNoCriteriaReference(benchmark::State& state) { BenchObjects_Step(state, ""); }

}  // namespace

BENCHMARK(BM_AIFindActivate512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AIFindActivateEmptyReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerActivationFullList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DoorsAreasStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DoorsAreasStepNoCriteriaReference)->Unit(benchmark::kMicrosecond);
TV_BENCHMARK_MAIN();
