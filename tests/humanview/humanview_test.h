// Test support for the human view suites: the program's start-up in a
// private game folder; skinned and rigid models held in memory under the
// names the view looks up; a body type with the Human record but without its
// set-up (the view reads only the body's channels, angles, pose and place);
// and a wall that answers traces at a plane across one axis.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/startup.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "engine_test.h"
#include "game/game.h"
#include "game_folder.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/worldquery.h"
#include "humans/humanaiconfig.h"
#include "humans/humancamera.h"
#include "humans/humansoldier.h"
#include "humans/playerweapon.h"
#include "humans/playeractivation.h"
#include "humans/humanprobe.h"
#include "humans/humanplayerinput.h"

namespace hvtest {

// A one-level model held in memory: skinned over a one-bone skeleton, or rigid.
struct MemoryModel {
    Mesh mesh{};
    MTPModel level{};
    uint8_t tree[1] = {0};
    float offsets[3] = {0.0f, 0.0f, 0.0f};
    VirModel* slot = nullptr;

    void Make(const char* name, bool skinned) {
        mesh.header.kind = skinned ? MESH_KIND_SKINNED : 0;
        mesh.header.boneCount = skinned ? 1 : 0;
        mesh.header.sphereRadius = 400.0f;
        mesh.slots.skeleton = skinned ? tree : nullptr;
        mesh.slots.boneOffsets = skinned ? reinterpret_cast<const uint8_t*>(offsets) : nullptr;
        std::strncpy(mesh.name, name, sizeof(mesh.name) - 1);
        level.mesh = &mesh;
        level.name = name;
        slot = MTP_NewVirModel(name);
        slot->levels[0] = &level;
        slot->levelCount = 1;
    }
};

// The models the suites look up; they live as long as the program.
struct Models {
    MemoryModel fallback;  // the view's fallback name, skinned
    MemoryModel hands;     // a skinned view model
    MemoryModel crate;     // a rigid model
};
inline Models& TheModels() {
    static Models models;
    return models;
}
inline constexpr const char* kHandsModel = "hv_hands_1";
inline constexpr const char* kCrateModel = "hv_crate_1";

// The body: the Human record under a type of its own that keeps the record
// as the test sets it.
inline uint16_t& BodyType() {
    static uint16_t type = QTASK_TYPE_UNDEFINED;
    return type;
}
inline void BodyCreate(QTask* task, void*) {
    Human* human = reinterpret_cast<Human*>(task);
    std::memset(reinterpret_cast<uint8_t*>(human) + sizeof(QTask), 0, sizeof(Human) - sizeof(QTask));
}

// The wall: a plane across one axis at `at`, hit by any segment that crosses it while `on`.
struct Wall {
    QTask task;
    int axis;  // 0 x, 1 y, 2 z
    double at;
    int on;
};
inline uint16_t& WallType() {
    static uint16_t type = QTASK_TYPE_UNDEFINED;
    return type;
}
inline double WallAxis(const Vec3d& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
inline void WallTrace(QTask* task, void* data) {
    Wall* wall = reinterpret_cast<Wall*>(task);
    SegmentQuery* query = static_cast<SegmentQuery*>(data);
    if (!wall->on || query == nullptr) {
        return;
    }
    for (int i = 0; i < query->count; i++) {
        const Vec3d& s = query->starts[i];
        const Vec3d& e = query->ends[i];
        double a = WallAxis(s, wall->axis) - wall->at;
        double b = WallAxis(e, wall->axis) - wall->at;
        if (a == b || a * b > 0.0) {
            continue;
        }
        double t = a / (a - b);
        Vec3d d = {e.x - s.x, e.y - s.y, e.z - s.z};
        double distance = t * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        TraceResult& r = query->results[i];
        if (!r.hit || distance < r.distance) {
            r.hit = 1;
            r.distance = distance;
            r.object = task;
            r.point = {s.x + d.x * t, s.y + d.y * t, s.z + d.z * t};
        }
    }
}

class HumanViewEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        oldDir_ = std::filesystem::current_path();
        char pattern[] = "/tmp/tv_humanview_XXXXXX";
        dir_ = mkdtemp(pattern);
        std::filesystem::current_path(dir_);
        tv::ProvideWeaponsArchive(dir_);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        App_StartProfile(APP_PROFILE_TOOL);
        tv::InstallCaptureHandlers();
        TheModels().fallback.Make(HUMANVIEW_FALLBACK_MODEL, true);
        TheModels().hands.Make(kHandsModel, true);
        TheModels().crate.Make(kCrateModel, false);
        BodyType() = TaskType_Create(0, int32_t(sizeof(Human)), "HvTestBody", Human_Type);
        TaskType_SetHandler(BodyType(), QTASK_EVENT_CREATE, BodyCreate);
        TaskType_SetHandlerNoArg(BodyType(), QTASK_EVENT_DELETE, QTask_Nothing);
        TaskType_SetHandlerNoArg(BodyType(), QTASK_EVENT_RUN, QTask_Nothing);
        WallType() = TaskType_Create(0, int32_t(sizeof(Wall)), "HvTestWall", QTask_GetTypeID());
        TaskType_SetHandler(WallType(), QTASK_EVENT_TRACELINES, WallTrace);
    }
    void TearDown() override {
        TaskType_DeleteAndClear(&WallType());
        TaskType_DeleteAndClear(&BodyType());
        App_StopProfile(APP_PROFILE_TOOL);
        PC_ClearHandlers();
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path oldDir_;
    std::filesystem::path dir_;
};

// A world with a wall (off until a case places it) and a standing body at
// (4096, 8192, 0) looking along +y, with a view of the hands model.
class HumanViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        world_ = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        world_->alwaysTested = QTaskList_New(4);
        previousWorld_ = Game_GetCurrentWorld();
        Game_SetCurrentWorld(world_);
        wall_ = reinterpret_cast<Wall*>(Task_Create(WallType(), nullptr, nullptr));
        wall_->on = 0;
        QTaskList_Add(world_->alwaysTested, &wall_->task);
        body_ = reinterpret_cast<Human*>(Task_Create(BodyType(), nullptr, nullptr));
        body_->bone.model.base.obj.position = {4096.0, 8192.0, 0.0};
        view_ = reinterpret_cast<HumanView*>(HumanView_Create(body_, kHandsModel));
    }
    void TearDown() override {
        Task_Delete(&body_->bone.model.base.obj.task);
        Task_Delete(&wall_->task);
        QTaskList_Delete(world_->alwaysTested);
        world_->alwaysTested = nullptr;
        CubeWorld_Free(world_);
        Game_SetCurrentWorld(previousWorld_);
    }

    void PlaceWall(int axis, double at) {
        wall_->axis = axis;
        wall_->at = at;
        wall_->on = 1;
    }
    // Both steps' channel `index` set to `value` (this and the previous step).
    void HoldChannel(int index, float value) {
        body_->avChannel[index] = value;
        body_->avLastChannel[index] = value;
    }
    void Step(int advance = 0) {
        HumanView_UpdateAngles(view_, body_);
        HumanView_Update(view_, body_, advance);
    }
    Vec3d Eye() const { return view_->tPos; }

    CubeWorld* world_ = nullptr;
    CubeWorld* previousWorld_ = nullptr;
    Wall* wall_ = nullptr;
    Human* body_ = nullptr;
    HumanView* view_ = nullptr;
};

}  // namespace hvtest
