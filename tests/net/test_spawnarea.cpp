// Spawn areas and spawn points as a level file gives them: the box from
// "Dimentions", the least-recently-used choice, the inside test with its
// faces, the stage rule for attackers and defenders, the headings towards
// the map computer's highlight, and the numbering both ends share.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/app.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "net/spawnarea.h"
#include "script/objectfile_load.h"
#include "world/rigidobj.h"
#include "game/netmission.h"

namespace {

constexpr float kSpawnPi = 3.14159265358979f;

htest::HumanEnvironment& SpawnAreaTest_Environment() {
    static htest::HumanEnvironment environment;
    return environment;
}

// A marker the map computer's highlight can name: it answers its position as
// a camera target, as a placed object does.
struct SpawnAreaTestMarker {
    QTask task;
    Vec3d position;
};
uint16_t spawnAreaTest_markerType = QTASK_TYPE_UNDEFINED;
ParamList* spawnAreaTest_markerParams;

void SpawnAreaTest_MarkerParams(QTask*, void* data) { *static_cast<ParamList**>(data) = spawnAreaTest_markerParams; }
void SpawnAreaTest_MarkerTarget(QTask* task, void* data) {
    static_cast<CameraTargetRecord*>(data)->position = reinterpret_cast<SpawnAreaTestMarker*>(task)->position;
}

// The declarations every level text of these tests starts with.
const char* const kSpawnDeclarations =
    "Task_DeclareParameters(\"Network_Objective\", \"Order number for objective\", \"Int32\");\n"
    "Task_DeclareParameters(\"SpawnArea\", \"Position\", \"ObjectPos\", \"Orientation\", \"Real32x9\",\n"
    "  \"Dimentions\", \"Real32x3\", \"Camera Position\", \"ObjectPos\", \"Camera Orientation\", \"Real32x9\",\n"
    "  \"Team\", \"Int32\");\n"
    "Task_DeclareParameters(\"SpawnPoint\", \"Position\", \"ObjectPos\", \"Gamma\", \"Angle\");\n"
    "Task_DeclareParameters(\"SpawnAreaTestMarker\", \"Position\", \"Real64x3\");\n"
    "Task_DeclareParameters(\"ComputerHilight\", \"Position\", \"Real64x3\", \"Hilight\", \"VarString\",\n"
    "  \"TaskID\", \"String256\", \"Click to select sprite\", \"String256\", \"Marker mesh\", \"String32\",\n"
    "  \"Marker color\", \"String32\", \"Title text resource\", \"String256\", \"Info text resource\",\n"
    "  \"String256\", \"Objective\", \"Int32\");\n";

class SpawnAreaTest : public htest::HumanTest {
protected:
    static void SetUpTestSuite() {
        SpawnAreaTest_Environment().SetUp();
        spawnAreaTest_markerType =
            TaskType_Create(0, int32_t(sizeof(SpawnAreaTestMarker)), "SpawnAreaTestMarker", QTask_GetTypeID());
        TaskType_SetHandler(spawnAreaTest_markerType, Param_GetParameterListEvent(), SpawnAreaTest_MarkerParams);
        TaskType_SetHandler(spawnAreaTest_markerType, QTASK_EVENT_GETCAMERATARGET, SpawnAreaTest_MarkerTarget);
        spawnAreaTest_markerParams = ParamList_Create(1);
        ParamList_Add(spawnAreaTest_markerParams, "Position", ParamType_GetReal64x3(),
                      int(offsetof(SpawnAreaTestMarker, position)), 7, nullptr);
    }
    static void TearDownTestSuite() {
        ParamList_Free(spawnAreaTest_markerParams);
        spawnAreaTest_markerParams = nullptr;
        TaskType_DeleteAndClear(&spawnAreaTest_markerType);
        SpawnAreaTest_Environment().TearDown();
    }

    void SetUp() override {
        HumanTest::SetUp();
        compile_ = App_GetCompileScripts();
        App_SetCompileScripts(0);
        NetworkMission_SetAttackingTeam(1);
        NetMission_SetCurrentObjective(1);
        SpawnPoint_ResetCounter();
        holder_ = Task_Create(QTask_GetTypeID(), level_, nullptr);
    }
    void TearDown() override {
        Task_Delete(holder_);
        LevelQTaskID_ClearAllDefined();
        ObjectFile_ClearAllDeclarations();
        NetworkMission_SetAttackingTeam(-1);
        NetMission_SetCurrentObjective(0);
        App_SetCompileScripts(compile_);
        HumanTest::TearDown();
    }

    // The parent of the level objects a test loads.
    QTask* holder() { return holder_; }

    // Loads the level text (after the declarations) under the level.
    void Load(const std::string& text) {
        const std::string name = "spawn_" + std::to_string(++files_) + ".qsc";
        std::ofstream(name, std::ios::binary) << kSpawnDeclarations << text;
        ASSERT_NE(Task_LoadObjectFile(name.c_str(), holder(), 0), nullptr) << text;
    }

    static SpawnArea* Area(int32_t id) { return SpawnArea_FromTask(LevelQTaskID_GetTask(id)); }
    static SpawnPoint* Point(int32_t id) { return SpawnPoint_FromTask(LevelQTaskID_GetTask(id)); }

    QTask* holder_ = nullptr;
    int compile_ = 0;
    int files_ = 0;
};

// An unturned area text: id, centre, full size, team, then its children.
std::string SpawnAreaTest_Area(int32_t id, double x, double y, double z, double sx, double sy, double sz,
                               int32_t team, const std::string& children = "") {
    char text[400];
    std::snprintf(text, sizeof(text),
                  "Task_New(%d, \"SpawnArea\", \"Area %d\", %.1f, %.1f, %.1f, 0, 0, 0, %.1f, %.1f, %.1f, "
                  "0, 0, 0, 0, 0, 0, %d",
                  id, id, x, y, z, sx, sy, sz, team);
    return std::string(text) + (children.empty() ? "" : ",\n" + children) + ")";
}

std::string SpawnAreaTest_Point(int32_t id, double x, double y, double z) {
    char text[160];
    std::snprintf(text, sizeof(text), "  Task_New(%d, \"SpawnPoint\", \"Point %d\", %.1f, %.1f, %.1f, 0)", id, id, x,
                  y, z);
    return text;
}

std::string SpawnAreaTest_Objective(int32_t id, int32_t order, const std::string& children) {
    return "Task_New(" + std::to_string(id) + ", \"Network_Objective\", \"Objective\", " + std::to_string(order) +
           ",\n" + children + ")";
}

std::string SpawnAreaTest_Mission(const std::string& objectives) {
    return "Task_New(30, \"Network_Mission\", \"Mission\",\n" + objectives + ");\n";
}

// "Dimentions" 4096, 8192, 2048: half extents 2048, 4096, 1024 and, unturned
// at the origin, the box -2048..2048, -4096..4096, -1024..1024.
TEST_F(SpawnAreaTest, DimentionsGiveHalfExtentsAndTheBoundingBox) {
    Load(SpawnAreaTest_Mission(
        SpawnAreaTest_Objective(31, 1, SpawnAreaTest_Area(40, 0, 0, 0, 4096, 8192, 2048, 0))));
    SpawnArea* area = Area(40);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->half[0], 2048.0f);
    EXPECT_EQ(area->half[1], 4096.0f);
    EXPECT_EQ(area->half[2], 1024.0f);
    EXPECT_EQ(area->boxMin.x, -2048.0);
    EXPECT_EQ(area->boxMax.x, 2048.0);
    EXPECT_EQ(area->boxMin.y, -4096.0);
    EXPECT_EQ(area->boxMax.y, 4096.0);
    EXPECT_EQ(area->boxMin.z, -1024.0);
    EXPECT_EQ(area->boxMax.z, 1024.0);
    EXPECT_EQ(SpawnArea_GetTeam(area), 0);
    EXPECT_EQ(SpawnArea_GetObjective(area), 1);
}

// A new area has the defaults: 4096 each way, team -1.
TEST_F(SpawnAreaTest, NewAreaHasTheDefaults) {
    SpawnArea* area = SpawnArea_FromTask(Task_Create(SpawnArea_Type, holder(), nullptr));
    ASSERT_NE(area, nullptr);
    for (float d : area->dimensions) EXPECT_EQ(d, 4096.0f);
    EXPECT_EQ(area->team, -1);
    EXPECT_EQ(SpawnArea_GetCurrent(), area);
    Task_Delete(&area->task);
    EXPECT_EQ(SpawnArea_GetCurrent(), nullptr);
}

// Points A, B, C in child order granted four spawns give A, B, C, A; a lone
// point is always chosen; an area without points (or none) gives none.
TEST_F(SpawnAreaTest, SpawnsGoToTheLeastRecentlyUsedPoint) {
    Load(SpawnAreaTest_Mission(SpawnAreaTest_Objective(
        31, 1,
        SpawnAreaTest_Area(40, 0, 0, 0, 8192, 8192, 4096, 0,
                           SpawnAreaTest_Point(41, -2048, 0, 0) + ",\n" + SpawnAreaTest_Point(42, 0, 0, 0) + ",\n" +
                               SpawnAreaTest_Point(43, 2048, 0, 0)) +
            ",\n" + SpawnAreaTest_Area(50, 40960, 0, 0, 8192, 8192, 4096, 1, SpawnAreaTest_Point(51, 40960, 0, 0)) +
            ",\n" + SpawnAreaTest_Area(60, 81920, 0, 0, 8192, 8192, 4096, 1))));
    const int32_t want[] = {41, 42, 43, 41};
    for (int32_t id : want) {
        SpawnPoint* chosen = SpawnArea_ChooseSpawnPoint(Area(40));
        ASSERT_EQ(chosen, Point(id));
        SpawnPoint_MarkUsed(chosen);
    }
    for (int i = 0; i < 3; i++) {
        SpawnPoint* chosen = SpawnArea_ChooseSpawnPoint(Area(50));
        ASSERT_EQ(chosen, Point(51));
        SpawnPoint_MarkUsed(chosen);
    }
    EXPECT_EQ(SpawnArea_ChooseSpawnPoint(Area(60)), nullptr);
    EXPECT_EQ(SpawnArea_ChooseSpawnPoint(nullptr), nullptr);
}

// Spawn points are numbered in creation order from 0 and found by number;
// when a level's last point goes, the next level numbers from 0 again.
TEST_F(SpawnAreaTest, PointsAreNumberedInCreationOrder) {
    const std::string level = SpawnAreaTest_Mission(SpawnAreaTest_Objective(
        31, 1,
        SpawnAreaTest_Area(40, 0, 0, 0, 8192, 8192, 4096, 0,
                           SpawnAreaTest_Point(41, 100, 0, 0) + ",\n" + SpawnAreaTest_Point(42, 200, 0, 0))));
    for (int round = 0; round < 2; round++) {
        Load(level);
        ASSERT_EQ(SpawnPoint_FindByNumber(0), Point(41)) << round;
        ASSERT_EQ(SpawnPoint_FindByNumber(1), Point(42)) << round;
        EXPECT_EQ(SpawnPoint_FindByNumber(2), nullptr);
        EXPECT_EQ(SpawnPoint_FindByNumber(-1), nullptr);
        Vec3d at{};
        float heading = 1.0f;
        SpawnPoint_GetPosition(Point(42), &at, &heading);
        EXPECT_EQ(at.x, 200.0);
        SpawnPoint_GetPosition(Point(42), nullptr, nullptr);
        while (QTask* child = Task_GetFirstChild(holder())) Task_Delete(child);
        LevelQTaskID_ClearAllDefined();
    }
}

// A point on a face is inside, 1 unit beyond is not, along every axis and on
// a turned box too; a point inside the other team's area is not inside.
TEST_F(SpawnAreaTest, FacesBelongToTheBox) {
    // Area 40: centre (8192, 0, 1024), 4096 x 8192 x 2048. Area 50 turned a
    // quarter turn about z (its local x runs along world y).
    Load(SpawnAreaTest_Mission(SpawnAreaTest_Objective(
        31, 1,
        SpawnAreaTest_Area(40, 8192, 0, 1024, 4096, 8192, 2048, 0) + ",\n" +
            "Task_New(50, \"SpawnArea\", \"Turned\", 0, 40960, 0, 0, 0, 1.5707963267949, 4096, 8192, 2048, "
            "0, 0, 0, 0, 0, 0, 1)")));
    struct Case {
        int32_t team;
        Vec3d point;
        int inside;
    };
    const Case cases[] = {
        {0, {8192, 0, 1024}, 1},          {0, {10240, 0, 1024}, 1},        {0, {10241, 0, 1024}, 0},
        {0, {6144, 0, 1024}, 1},          {0, {6143, 0, 1024}, 0},         {0, {8192, 4096, 1024}, 1},
        {0, {8192, 4097, 1024}, 0},       {0, {8192, -4097, 1024}, 0},     {0, {8192, 0, 0}, 1},
        {0, {8192, 0, -1}, 0},            {0, {8192, 0, 2048}, 1},         {0, {8192, 0, 2049}, 0},
        {1, {8192, 0, 1024}, 0},          {-1, {8192, 0, 1024}, 1},        {1, {0, 40960 + 2048, 0}, 1},
        {1, {0, 40960 + 2049, 0}, 0},     {1, {4096, 40960, 0}, 1},        {1, {4097, 40960, 0}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpawnArea_IsInside(c.team, &c.point), c.inside)
            << "team " << c.team << " at " << c.point.x << ", " << c.point.y << ", " << c.point.z;
    }
}

// The stage rule: with objective 1 current an attacker in its own area of
// objective 2 is outside, a defender in its own area under objective 3 is
// inside; team -1 takes both teams' areas, only up to the current objective.
TEST_F(SpawnAreaTest, LaterObjectivesCountForTheDefendersOnly) {
    // Team 1 attacks. Areas at x = 0 (objective 1), 40960 (2), 81920 (3), one per team (y 0 and 40960).
    std::string objectives;
    for (int32_t order = 1; order <= 3; order++) {
        const double x = 40960.0 * (order - 1);
        const int32_t base = 40 + 20 * (order - 1);
        objectives += (order > 1 ? ",\n" : "") +
                      SpawnAreaTest_Objective(31 + order, order,
                                              SpawnAreaTest_Area(base, x, 0, 0, 8192, 8192, 4096, 0) + ",\n" +
                                                  SpawnAreaTest_Area(base + 10, x, 40960, 0, 8192, 8192, 4096, 1));
    }
    Load(SpawnAreaTest_Mission(objectives));
    // The objectives name no team of their own: the first one's (none) was taken at the load.
    NetworkMission_SetAttackingTeam(1);
    struct Case {
        int32_t current;
        int32_t team;
        int32_t objective;  // the area's objective (x), the area's team by y
        int32_t areaTeam;
        int inside;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 1},  {1, 1, 2, 1, 0},  {1, 1, 3, 1, 0},  {2, 1, 2, 1, 1},  {2, 1, 3, 1, 0},
        {1, 0, 1, 0, 1},  {1, 0, 2, 0, 1},  {1, 0, 3, 0, 1},  {1, -1, 1, 0, 1}, {1, -1, 1, 1, 1},
        {1, -1, 2, 0, 0}, {1, -1, 3, 1, 0}, {3, -1, 3, 0, 1}, {3, 1, 3, 0, 0},
    };
    for (const Case& c : cases) {
        NetMission_SetCurrentObjective(c.current);
        const Vec3d at{40960.0 * (c.objective - 1), c.areaTeam == 0 ? 0.0 : 40960.0, 0.0};
        EXPECT_EQ(SpawnArea_IsInside(c.team, &at), c.inside)
            << "current " << c.current << ", team " << c.team << " in the area of team " << c.areaTeam
            << " under objective " << c.objective;
    }
}

// Without any spawn area nothing is inside.
TEST_F(SpawnAreaTest, NothingIsInsideWithoutAreas) {
    const Vec3d origin{0.0, 0.0, 0.0};
    EXPECT_EQ(SpawnArea_IsInside(-1, &origin), 0);
    EXPECT_EQ(SpawnArea_IsInside(0, &origin), 0);
    Vec3d out{1.0, 2.0, 3.0};
    EXPECT_EQ(SpawnArea_GetObjectivePosition(1, 0, &out), 0);
    EXPECT_EQ(out.x, 1.0);
}

// A spawn point faces its objective's only highlight: straight along +x gives
// -pi/2, along -x pi/2, along +y 0; a point on its target, a point whose
// objective has no highlight and a point outside any objective face -pi/2.
TEST_F(SpawnAreaTest, PointsFaceTheObjectivesHighlight) {
    const std::string markers =
        "Task_New(70, \"SpawnAreaTestMarker\", \"Mast\", 40960.0, 0.0, 0.0);\n"
        "Task_New(71, \"ComputerHilight\", \"Mast\", 0, 0, 0, \"1\", \"70\", \"\", \"MARKER_BOX\",\n"
        "  \"MARKER_COLOR_YELLOW\", \"\", \"\", 1);\n";
    Load(markers +
         SpawnAreaTest_Mission(
             SpawnAreaTest_Objective(
                 31, 1,
                 SpawnAreaTest_Area(40, 40960, 0, 0, 163840, 163840, 4096, 0,
                                    SpawnAreaTest_Point(41, 0, 0, 0) + ",\n" + SpawnAreaTest_Point(42, 81920, 0, 0) +
                                        ",\n" + SpawnAreaTest_Point(43, 40960, -20480, 0) + ",\n" +
                                        SpawnAreaTest_Point(44, 40960, 0, 0))) +
             ",\n" +
             SpawnAreaTest_Objective(32, 2,
                                     SpawnAreaTest_Area(50, 0, 0, 0, 8192, 8192, 4096, 1,
                                                        SpawnAreaTest_Point(51, 0, 0, 0)))) +
         // An area outside any objective ignores the highlights that name no objective.
         "Task_New(72, \"SpawnAreaTestMarker\", \"Post\", 0.0, 40960.0, 0.0);\n"
         "Task_New(73, \"ComputerHilight\", \"Post\", 0, 0, 0, \"1\", \"72\", \"\", \"MARKER_BOX\",\n"
         "  \"MARKER_COLOR_YELLOW\", \"\", \"\", 0);\n" +
         SpawnAreaTest_Area(60, 0, 0, 0, 8192, 8192, 4096, 0, SpawnAreaTest_Point(61, 0, 0, 0)) + ";\n");
    struct Case {
        int32_t point;
        float heading;
    };
    const Case cases[] = {
        {41, -kSpawnPi / 2}, {42, kSpawnPi / 2}, {43, 0.0f}, {44, -kSpawnPi / 2}, {51, -kSpawnPi / 2},
        {61, -kSpawnPi / 2},
    };
    for (const Case& c : cases) {
        ASSERT_NE(Point(c.point), nullptr);
        float heading = 0.0f;
        SpawnPoint_GetPosition(Point(c.point), nullptr, &heading);
        EXPECT_NEAR(heading, c.heading, 1e-5f) << "point " << c.point;
    }
}

// With two highlights of the objective each point faces one of them by a
// draw of the level's random generator. Read into a new level, as a saved
// level is read back, the same objects draw the same and keep their headings.
TEST_F(SpawnAreaTest, HeadingsReadBackTheSameInANewLevel) {
    const std::string markers =
        "Task_New(70, \"SpawnAreaTestMarker\", \"Mast\", 40960.0, 0.0, 0.0);\n"
        "Task_New(71, \"ComputerHilight\", \"Mast\", 0, 0, 0, \"1\", \"70\", \"\", \"MARKER_BOX\",\n"
        "  \"MARKER_COLOR_YELLOW\", \"\", \"\", 1);\n"
        "Task_New(72, \"SpawnAreaTestMarker\", \"Post\", 0.0, 40960.0, 0.0);\n"
        "Task_New(73, \"ComputerHilight\", \"Post\", 0, 0, 0, \"1\", \"72\", \"\", \"MARKER_BOX\",\n"
        "  \"MARKER_COLOR_YELLOW\", \"\", \"\", 1);\n";
    constexpr int32_t kFirstPoint = 41;
    constexpr int32_t kPoints = 8;
    std::string points;
    for (int32_t id = kFirstPoint; id < kFirstPoint + kPoints; id++) {
        points += (points.empty() ? "" : ",\n") + SpawnAreaTest_Point(id, 0, 0, 0);
    }
    const std::string text =
        markers + SpawnAreaTest_Mission(SpawnAreaTest_Objective(
                      31, 1, SpawnAreaTest_Area(40, 0, 0, 0, 163840, 163840, 4096, 0, points)));
    // The headings of the points as loaded: towards the mast (+x) or the post (+y).
    auto headings = [&]() {
        std::vector<float> result;
        for (int32_t id = kFirstPoint; id < kFirstPoint + kPoints; id++) {
            float heading = 1.0f;
            if (SpawnPoint* point = Point(id)) {
                SpawnPoint_GetPosition(point, nullptr, &heading);
            }
            EXPECT_TRUE(std::fabs(heading + kSpawnPi / 2) < 1e-5f || std::fabs(heading) < 1e-5f)
                << "point " << id << " heading " << heading;
            result.push_back(heading);
        }
        return result;
    };
    Load(text);
    const std::vector<float> first = headings();

    Task_Delete(holder_);
    LevelQTaskID_ClearAllDefined();
    QTask* again = Level_Create(nullptr);
    holder_ = Task_Create(QTask_GetTypeID(), again, nullptr);
    SpawnPoint_ResetCounter();
    Load(text);
    const std::vector<float> second = headings();
    Task_Delete(again);
    LevelQTaskID_ClearAllDefined();
    holder_ = Task_Create(QTask_GetTypeID(), level_, nullptr);

    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); i++) {
        EXPECT_EQ(first[i], second[i]) << "point " << kFirstPoint + int32_t(i);
    }
}

// The first point of the first area of a team under an objective (the lost
// bomb's way home); none for an objective without such an area.
TEST_F(SpawnAreaTest, ObjectivePositionIsTheTeamsFirstPoint) {
    Load(SpawnAreaTest_Mission(SpawnAreaTest_Objective(
        31, 1,
        SpawnAreaTest_Area(40, 0, 0, 0, 8192, 8192, 4096, 0, SpawnAreaTest_Point(41, 512, 0, 0)) + ",\n" +
            SpawnAreaTest_Area(50, 40960, 0, 0, 8192, 8192, 4096, 1,
                               SpawnAreaTest_Point(51, 40000, 0, 0) + ",\n" + SpawnAreaTest_Point(52, 41000, 0, 0)))));
    Vec3d at{};
    ASSERT_EQ(SpawnArea_GetObjectivePosition(1, 1, &at), 1);
    EXPECT_EQ(at.x, 40000.0);
    ASSERT_EQ(SpawnArea_GetObjectivePosition(1, 0, &at), 1);
    EXPECT_EQ(at.x, 512.0);
    EXPECT_EQ(SpawnArea_GetObjectivePosition(2, 0, &at), 0);
}

// Areas are numbered within their team from 1; each objective starts again.
TEST_F(SpawnAreaTest, AreasAreNumberedWithinTheirTeamPerObjective) {
    Load(SpawnAreaTest_Mission(
        SpawnAreaTest_Objective(31, 1,
                                SpawnAreaTest_Area(40, 0, 0, 0, 4096, 4096, 4096, 0) + ",\n" +
                                    SpawnAreaTest_Area(41, 0, 0, 0, 4096, 4096, 4096, 1) + ",\n" +
                                    SpawnAreaTest_Area(42, 0, 0, 0, 4096, 4096, 4096, 0)) +
        ",\n" + SpawnAreaTest_Objective(32, 2, SpawnAreaTest_Area(50, 0, 0, 0, 4096, 4096, 4096, 0))));
    EXPECT_EQ(Area(40)->number, 1);
    EXPECT_EQ(Area(41)->number, 1);
    EXPECT_EQ(Area(42)->number, 2);
    EXPECT_EQ(Area(50)->number, 1);
}

}  // namespace

namespace {

// A human is in its own spawn area only inside an area of its own team; a
// human without a team is in none.
TEST_F(SpawnAreaTest, HumansKnowTheirOwnSpawnArea) {
    Load(SpawnAreaTest_Mission(SpawnAreaTest_Objective(
        31, 1,
        SpawnAreaTest_Area(40, 0, 0, 0, 8192, 8192, 4096, 0) + ",\n" +
            SpawnAreaTest_Area(50, 40960, 0, 0, 8192, 8192, 4096, 1))));
    struct Case {
        int32_t team;
        double x;
        bool inside;
    };
    const Case cases[] = {{0, 0.0, true}, {1, 0.0, false}, {1, 40960.0, true}, {0, 40960.0, false},
                          {0, 20480.0, false}, {-1, 0.0, false}};
    for (const Case& c : cases) {
        Human* h = MakeHuman("velko_1", c.x, 0.0, 0.0);
        h->Team = c.team;
        EXPECT_EQ(Human_IsInOwnSpawnArea(h), c.inside) << "team " << c.team << " at x " << c.x;
    }
}

}  // namespace
