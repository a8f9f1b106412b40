// Sub-levels: the file runs once per apply with the sub-level as the parent
// of what it makes, a file that is gone empties it, names outside the game's
// folders and names that would load themselves again are refused with a
// warning, the level file around a sub-level is read whole, the Task_New
// context comes back, and the level's object file keeps only the sub-level
// line. A placed building is ground for every other object and never for
// itself, both in its answer and in a real trace onto its rooms' floors.
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/objectfile.h"
#include "objects/building.h"
#include "world/objmessages.h"
#include "objects/sublevel.h"
#include "sample_packages.h"
#include "script/objectfile_load.h"
#include "temp_dir.h"
#include "world/magicobjcontainer.h"

namespace {

const char* const SUBTEST_DECLARE = "Task_DeclareParameters(\"SubLevel\", \"Sublevel filename\", \"String256\");\n";

// An object file of sub-levels under the given names (empty names make
// plain, empty sub-levels: the simplest task a file can hold).
std::string SubTestFile(const std::vector<std::string>& names) {
    std::string text = SUBTEST_DECLARE;
    for (const std::string& name : names) {
        text += "Task_New(-1, \"SubLevel\", \"part\", \"" + name + "\");\n";
    }
    return text;
}

class SubLevelTest : public htest::HumanTest {
protected:
    QTask* Make(const char* file, QTask* parent = nullptr) {
        QTask* task = Task_Create(SubLevel_GetTypeID(), parent != nullptr ? parent : level_, nullptr);
        Name(task, file);
        return task;
    }
    static void Name(QTask* task, const char* file) {
        std::snprintf(SubLevel_FromTask(task)->fileName, SUBLEVEL_FILENAME_SIZE, "%s", file);
    }
    static void Apply(QTask* task) { Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr); }
    static int Children(QTask* task) {
        int n = 0;
        for (QTask* c = Task_GetFirstChild(task); c != nullptr; c = Task_GetNextSibling(c)) n++;
        return n;
    }
    static int Warnings(const char* part) {
        int n = 0;
        for (const std::string& w : tv::CapturedReports().warnings) n += w.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(SubLevelTest, ApplyingTwiceLeavesOneCopyAndAMissingFileLeavesNothing) {
    tv::WriteWholeFile("three.qsc", SubTestFile({"", "", ""}));
    QTask* sub = Make("three.qsc");
    Apply(sub);
    EXPECT_EQ(Children(sub), 3);
    Apply(sub);
    EXPECT_EQ(Children(sub), 3) << "the second apply replaces the first subtree";

    Name(sub, "gone.qsc");
    tv::CapturedReports() = tv::Reports{};
    Apply(sub);
    EXPECT_EQ(Children(sub), 0) << "the old subtree goes and nothing is created";
    EXPECT_TRUE(tv::CapturedReports().warnings.empty()) << "a missing file is no warning";

    Name(sub, "");
    Apply(sub);
    EXPECT_EQ(Children(sub), 0);
}

TEST_F(SubLevelTest, NamesOutsideTheGameFoldersAreRefusedWithAWarning) {
    tv::WriteWholeFile("three.qsc", SubTestFile({"", "", ""}));
    struct Case {
        const char* name;
        int children;
    };
    const Case cases[] = {
        {"three.qsc", 3},         {"LOCAL:three.qsc", 3},    {"MISSION:../three.qsc", 0},
        {"../three.qsc", 0},      {"/tmp/three.qsc", 0},     {"HTTP:three.qsc", 0},
        {"LOCAL:x/../three.qsc", 0},
    };
    for (const Case& c : cases) {
        QTask* sub = Make("three.qsc");
        Apply(sub);
        Name(sub, c.name);
        tv::CapturedReports() = tv::Reports{};
        Apply(sub);
        EXPECT_EQ(Children(sub), c.children) << c.name;
        EXPECT_EQ(Warnings("refused"), c.children == 0 ? 1 : 0) << c.name;
        Task_Delete(sub);
    }
}

TEST_F(SubLevelTest, ASubLevelNamingItselfDirectlyOrThroughAnotherIsRefused) {
    tv::WriteWholeFile("self.qsc", SubTestFile({"self.qsc", ""}));
    tv::WriteWholeFile("ping.qsc", SubTestFile({"pong.qsc"}));
    tv::WriteWholeFile("pong.qsc", SubTestFile({"ping.qsc"}));
    tv::CapturedReports() = tv::Reports{};
    QTask* self = Make("self.qsc");
    Apply(self);
    ASSERT_EQ(Children(self), 2);
    EXPECT_EQ(Children(Task_GetFirstChild(self)), 0) << "the inner copy of itself loads nothing";
    EXPECT_EQ(Warnings("already being loaded"), 1);

    tv::CapturedReports() = tv::Reports{};
    QTask* ping = Make("ping.qsc");
    Apply(ping);
    QTask* pong = Task_GetFirstChild(ping);
    ASSERT_NE(pong, nullptr);
    QTask* again = Task_GetFirstChild(pong);
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(SubLevel_FromTask(again)->fileName, "ping.qsc");
    EXPECT_EQ(Children(again), 0);
    EXPECT_EQ(Warnings("already being loaded"), 1);
}

TEST_F(SubLevelTest, ALevelFileReadsWholeAroundItsSubLevelsAndWritesBackTheirLinesOnly) {
    // The sub-level's file declares nothing of its own: the second statement
    // of the level file is read with the level file's declaration, which
    // running the sub-level's file must not take away.
    tv::WriteWholeFile("two.qsc", "Task_New(-1, \"SubLevel\", \"a\");\nTask_New(-1, \"SubLevel\", \"b\");\n");
    tv::WriteWholeFile("level.qsc", SubTestFile({"two.qsc", "LOCAL:two.qsc"}));
    ScriptSymbol* symbol = nullptr;
    ASSERT_TRUE(Script_FindSymbol("Task_New", &symbol));
    const uintptr_t before = symbol->value;

    Task_LoadObjectFile("level.qsc", level_, 0);
    std::vector<QTask*> made;
    for (QTask* c = Task_GetFirstChild(level_); c != nullptr; c = Task_GetNextSibling(c)) {
        if (SubLevel_FromTask(c) != nullptr) made.push_back(c);
    }
    ASSERT_EQ(made.size(), 2u);
    QTask* first = made[0];
    QTask* second = made[1];
    EXPECT_STREQ(SubLevel_FromTask(first)->fileName, "two.qsc");
    EXPECT_STREQ(SubLevel_FromTask(second)->fileName, "LOCAL:two.qsc");
    EXPECT_EQ(Children(first), 2);
    EXPECT_EQ(Children(second), 2);
    ASSERT_TRUE(Script_FindSymbol("Task_New", &symbol));
    EXPECT_EQ(symbol->value, before) << "the Task_New context is put back after the runs";

    ASSERT_EQ(Task_SaveObjectFile("written.qsc", level_, 0, 0), 1);
    const std::string written = tv::ReadWholeFile("written.qsc");
    size_t count = 0;
    for (size_t at = written.find(", \"SubLevel\", \""); at != std::string::npos; at = written.find(", \"SubLevel\", \"", at + 1)) {
        count++;
    }
    EXPECT_EQ(count, 2u) << written;  // the two sub-level lines, none of the four tasks they made
    EXPECT_NE(written.find("\"two.qsc\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"LOCAL:two.qsc\""), std::string::npos) << written;
}

TEST_F(SubLevelTest, ABuildingIsGroundForOthersAndNeverForItself) {
    QTask* building = Task_Create(Building_GetTypeID(), level_, nullptr);
    QTask* other = Task_Create(Building_GetTypeID(), level_, nullptr);
    Human* standing = MakeHuman("velko_1", 0.0, 0.0, 4096.0);
    const struct {
        QTask* asking;
        int32_t answer;
    } cases[] = {{reinterpret_cast<QTask*>(standing), 1}, {other, 1}, {nullptr, 1}, {building, 0}};
    for (const auto& c : cases) {
        GroundEvaluateRecord record{c.answer == 1 ? 0 : 1, c.asking};
        Task_SendEvent(building, ObjMsg_GetGetNextZEvaluateEvent(), &record);
        EXPECT_EQ(record.answer, c.answer) << (c.asking == building ? "itself" : "another");
    }
}

// The sample depot ("house" of the building package: a lobby y 0..4 m and a
// study y 4..8 m behind it, x -2..2 m, their floors at its origin's height).
class BuildingGroundTest : public htest::HumanTest {
protected:
    static MTPFile* package_;
    static void SetUpTestSuite() { package_ = otest::LoadSamplePackage("building"); }
    static void TearDownTestSuite() { otest::FreeSamplePackage(package_); }
    void SetUp() override {
        htest::HumanTest::SetUp();
        ASSERT_NE(package_, nullptr);
    }
    QTask* Place(const Vec3d& at) {
        QTask* task = Task_Create(Building_GetTypeID(), level_, nullptr);
        Building* b = reinterpret_cast<Building*>(task);
        b->placedPosition = at;
        std::snprintf(b->modelName, sizeof(b->modelName), "house");
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        return task;
    }
    // The building itself or one of the rooms it carries.
    static bool PartOf(QTask* answer, QTask* building) {
        if (answer == building) return true;
        QTask* parent = answer != nullptr ? answer->parent : nullptr;
        return parent != nullptr && parent->type == MagicObjContainer_Type &&
               reinterpret_cast<MagicObjContainer*>(parent)->owner == building;
    }
};
MTPFile* BuildingGroundTest::package_ = nullptr;

TEST_F(BuildingGroundTest, ObjectsInItFindGroundOnItsFloorsAndTheBuildingNeverOnItself) {
    constexpr double kM = 4096.0;
    const Vec3d at{100000.0, 100000.0, 100000.0};
    QTask* building = Place(at);
    QTask* other = Place({at.x + 40.0 * kM, at.y, at.z});
    Human* standing = MakeHuman("velko_1", at.x, at.y + 2.0 * kM, at.z + 0.5 * kM);
    const struct {
        const char* name;
        QTask* asking;
        double y;      // where the ground is looked for (m from the building's origin)
        bool ground;
    } cases[] = {
        {"a human in the lobby", TaskOf(standing), 2.0, true},
        {"a human in the study", TaskOf(standing), 6.0, true},
        {"another building", other, 2.0, true},
        {"the building in its lobby", building, 2.0, false},
        {"the building in its study", building, 6.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Down from 1 m above the floor to 1 m below it, as a body looks for its ground.
        const Vec3d start{at.x + 0.5 * kM, at.y + c.y * kM, at.z + kM};
        const double offset = -2.0 * kM;
        TraceResult r{};
        GroundEvaluateRecord record{1, c.asking};
        World_TraceVerticalEx(world_, &r, &start, 1, &offset, ObjMsg_GetGetNextZEvaluateEvent(), &record, 0xFFFFFFFFu,
                              0);
        EXPECT_EQ(r.hit != 0, c.ground);
        if (!c.ground) continue;
        EXPECT_TRUE(PartOf(r.object, building));
        EXPECT_NEAR(r.point.z, at.z, 1.0) << "the floor";
    }
}

}  // namespace
