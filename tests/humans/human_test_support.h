// Test support for the human suites: the program's start-up once per
// program in a private game folder holding the sample weapon definitions
// and the "common" model package (its skinned strip "velko_1" and its rigid
// box "box0"), a Level in a fresh world, and helpers that make humans with
// a hit table.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "engine_test.h"
#include "game/gamestate.h"
#include "game/statusmessage.h"
#include "game/game.h"
#include "net/netgamemsgs.h"
#include "net/netbomb.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/localmode.h"
#include "net/server.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/gameitem.h"
#include "net/session.h"
#include "net/netconnect.h"
#include "menus/statusscreen.h"
#include "core/random.h"
#include "menus/slotcategory.h"
#include "net/bandwidth.h"
#include "net/humanremote.h"
#include "net/mapcontrol.h"
#include "net/netadmin.h"
#include "net/netclock.h"
#include "net/netlog.h"
#include "net/netshop.h"
#include "net/network.h"
#include "net/networkcommand.h"
#include "net/replication.h"
#include "net/serverposes.h"
#include "net/slotselector.h"
#include "net/spawnarea.h"
#include "net/teammanager.h"
#include "platform/net.h"
#include "game_folder.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "menus/actionmenu.h"
#include "menus/config.h"
#include "render/mtp.h"
#include "script/objectfile_load.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"
#include "humans/humanaiconfig.h"
#include "humans/humancamera.h"
#include "humans/humansoldier.h"
#include "humans/playerweapon.h"
#include "humans/playeractivation.h"
#include "humans/humanprobe.h"
#include "humans/humanplayerinput.h"

namespace htest {

inline std::filesystem::path& GameDir() {
    static std::filesystem::path dir;
    return dir;
}
inline MTPFile*& CommonPackage() {
    static MTPFile* package = nullptr;
    return package;
}

inline QTask*& Definitions() {
    static QTask* root = nullptr;
    return root;
}

// --- Test surfaces ------------------------------------------------------------------------
// An infinite plane n . x = d; a segment that crosses it from its front
// (n . start >= d) to its back hits it, reporting `hitNormal`.
struct TestPlane {
    Vec3 normal;
    Vec3 hitNormal;
    double d;
};
// A world object of the rigid objects' class, filed in the cube world with
// a radius that reaches everywhere a test goes, answering segment traces and
// vertical queries with its planes.
struct TestPlanes {
    DynCubeObj obj;
    std::vector<TestPlane>* planes;
};
constexpr double TEST_PLANES_RADIUS = 4.0e6;

inline void TestPlanes_Trace(QTask* task, void* data) {
    const TestPlanes* self = reinterpret_cast<const TestPlanes*>(task);
    const SegmentQuery* q = static_cast<const SegmentQuery*>(data);
    for (int i = 0; i < q->count; i++) {
        const Vec3d& s = q->starts[i];
        const Vec3d& e = q->ends[i];
        const double len = std::sqrt((e.x - s.x) * (e.x - s.x) + (e.y - s.y) * (e.y - s.y) + (e.z - s.z) * (e.z - s.z));
        for (const TestPlane& p : *self->planes) {
            const double a = p.normal.x * s.x + p.normal.y * s.y + p.normal.z * s.z - p.d;
            const double b = p.normal.x * e.x + p.normal.y * e.y + p.normal.z * e.z - p.d;
            if (!(a >= 0.0 && b < 0.0)) continue;
            const double t = a / (a - b);
            TraceResult& r = q->results[i];
            if (r.hit && r.distance <= t * len) continue;
            r.hit = 1;
            r.object = task;
            r.distance = t * len;
            r.point = Vec3d{s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.z + t * (e.z - s.z)};
            r.normal = p.hitNormal;
        }
    }
}

inline uint16_t& TestPlanesType() {
    static uint16_t type = QTASK_TYPE_UNDEFINED;
    return type;
}

// The start-up once for the program, in a folder with the sample weapons and common package.
class HumanEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        oldDir_ = std::filesystem::current_path();
        char pattern[] = "/tmp/tv_humans_XXXXXX";
        GameDir() = mkdtemp(pattern);
        const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        for (const char* folder : {"weapons", "common", "material", "physicsobj"}) {
            std::filesystem::copy(data / folder, GameDir() / folder, std::filesystem::copy_options::recursive);
        }
        for (const char* file : {"magicobjconfig.qsc", "magicobjconfig.qvm"}) {
            std::filesystem::copy(data / file, GameDir() / file);
        }
        std::filesystem::current_path(GameDir());
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        App_StartProfile(APP_PROFILE_TOOL);
        tv::InstallCaptureHandlers();
        // The sample definitions, as the root task loads them at program start.
        Definitions() = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        AmmoType_LoadDefinitions(Definitions());
        WeaponType_LoadDefinitions(Definitions());
        MTP_SetPathPrefix("LOCAL:common/");
        CommonPackage() = MTP_Load("common");
        TestPlanesType() = TaskType_Create(0, sizeof(TestPlanes), "HumanTestPlanes", QTask_GetTypeID());
        TaskType_SetHandler(TestPlanesType(), QTASK_EVENT_TRACELINES, TestPlanes_Trace);
        TaskType_SetHandler(TestPlanesType(), QTASK_EVENT_GETNEXTZ, TestPlanes_Trace);
        TaskType_SetFlags(TestPlanesType(), RIGIDOBJ_CLASS_FLAG);
    }
    void TearDown() override {
        TaskType_DeleteAndClear(&TestPlanesType());
        if (CommonPackage() != nullptr) MTP_Free(CommonPackage());
        CommonPackage() = nullptr;
        Task_Delete(Definitions());
        Definitions() = nullptr;
        App_StopProfile(APP_PROFILE_TOOL);
        PC_ClearHandlers();
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(GameDir());
    }

private:
    std::filesystem::path oldDir_;
};

// A hit table whose multipliers differ by part: part p multiplies by 1 + p / 4.
inline const HumanHitTable& TestHitTable() {
    static HumanHitTable table = [] {
        HumanHitTable t{};
        for (int p = 0; p < HUMANBODYPART_COUNT; p++) t.rows[p].multiplier = 1.0f + float(p) / 4.0f;
        return t;
    }();
    return table;
}

// The integer value of a script constant; -9999 when no symbol has the name.
inline int32_t Constant(const char* name) {
    ScriptSymbol* symbol = nullptr;
    if (!Script_FindSymbol(name, &symbol) || symbol == nullptr) return -9999;
    ScriptValue v{};
    Script_ReadSymbol(symbol, &v);
    return v.i;
}

// A world, a Level in it, single player at step 0 with a Flow step counter.
class HumanTest : public ::testing::Test {
protected:
    void SetUp() override {
        Game_SetMode(0);
        NetManager_SetServer(0);
        step_ = 0;
        offset_ = 0;
        FlowClock_Attach(&step_, &offset_);
        world_ = CubeWorld_Create(64);
        Game_SetCurrentWorld(world_);
        level_ = Level_Create(nullptr);
        surfaces_.clear();
        planes_ = reinterpret_cast<TestPlanes*>(Task_Create(TestPlanesType(), level_, nullptr));
        planes_->planes = &surfaces_;
        const Vec3d centre{0.0, 0.0, 0.0};
        CubeWorld_Insert(&planes_->obj, &centre, world_, float(TEST_PLANES_RADIUS));
    }
    void TearDown() override {
        CubeWorld_Remove(world_, &planes_->obj);
        DynCubeObjRemoveData rem{world_};
        Task_SendEventToChildren(level_, DynCubeObjRemove_Event, &rem);
        Task_Delete(level_);
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(world_);
        FlowClock_Attach(nullptr, nullptr);
        Game_SetMode(0);
    }

    // A human under the level with a model, placed at x, y, z (world units), damage limit 100.
    Human* MakeHuman(const char* model = "velko_1", double x = 0.0, double y = 0.0, double z = 0.0) {
        Human* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level_, nullptr));
        std::snprintf(h->Model, sizeof(h->Model), "%s", model);
        h->Position = Vec3d{x, y, z};
        Task_SendEvent(&h->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
        h->damage.maxDamage = 100.0f;
        h->damage.hitTable = &TestHitTable();
        HumanHit_Reset(&h->damage);
        return h;
    }
    static QTask* TaskOf(Human* h) { return &h->bone.model.base.obj.task; }
    // Runs the level's children once, then the delayed runs, and counts the step.
    void RunStep() {
        Task_RunChildren(level_);
        RunDelayed_Flush();
        step_++;
    }
    // Whether a task of the level is still there.
    bool Alive(QTask* task) const {
        for (QTask* c = Task_GetFirstChild(level_); c != nullptr; c = Task_GetNextSibling(c)) {
            if (c == task) return true;
        }
        return false;
    }

    int32_t step_ = 0;
    uint32_t offset_ = 0;
    CubeWorld* world_ = nullptr;
    QTask* level_ = nullptr;
    // The test surfaces of the level (none unless a test or fixture adds them).
    TestPlanes* planes_ = nullptr;
    std::vector<TestPlane> surfaces_;
};

// A HumanPlayer "velko_1" under the level at the origin, in the world, with a
// damage limit of 100 (no player configuration is loaded here), standing on
// a floor at z 0.
// Copies the HUD archive and pictures into the test game folder (once), for a test that makes a status screen.
inline void ProvideHudArchive() {
    const std::filesystem::path hud = GameDir() / "screens/game/status";
    if (std::filesystem::exists(hud)) return;
    std::filesystem::create_directories(hud.parent_path());
    std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data/screens/game/status", hud,
                          std::filesystem::copy_options::recursive);
}

// Takes the HUD's pictures out of the game folder again, so that the next
// fixture's players find the folder as the suite's start left it.
inline void RemoveHudArchive() {
    std::error_code error;
    std::filesystem::remove_all(GameDir() / "screens", error);
}

class PlayerTest : public HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        surfaces_ = {TestPlane{Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, 0.0}};
        tv::CapturedReports() = tv::Reports{};
        QTask* task = Task_Create(HumanPlayer_GetTypeID(), level_, nullptr);
        player_ = reinterpret_cast<HumanPlayer*>(task);
        Human* h = &player_->human;
        std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
        h->Position = Vec3d{0.0, 0.0, 0.0};
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        h->damage.maxDamage = 100.0f;
        h->isInWorld = 1;
        // The HUD's action menu, which the player's offers and actions use.
        ActionMenuScreen_New(level_);
    }
    void TearDown() override {
        player_ = nullptr;
        HumanTest::TearDown();
    }
    QTask* Task() { return &player_->human.bone.model.base.obj.task; }
    Human* H() { return &player_->human; }

    HumanPlayer* player_ = nullptr;
};

}  // namespace htest
