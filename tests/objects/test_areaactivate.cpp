// Trigger areas: the oriented box and its faces, the box of an area never
// turned, the criteria counted each step (the player counted by both human
// criteria), the client that stays named when the area empties, the frozen
// count of a network client, the native that tests one object, a mask bit
// that names no criterion, the registry's 31 slots and a level's area read
// from an object file.
#include <cstdio>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/serialize.h"
#include "objects/areaactivate.h"
#include "script/serialize_load.h"
#include "world/editrigidobj.h"
#include "temp_dir.h"

namespace {

// Builds trigger areas under a level, applies their parameters through the update event, then runs
// steps or evaluates script text and compares the count, the client and the answers. Two test
// criteria answer from a shared table of reports, which a test fills before the step that reads
// it. Criteria bits and level ids are noted as a test takes them, and TearDown gives them back, so
// the next test finds the registry as the start-up left it. World lengths are in units, 4096 to
// the metre.
constexpr double AREATEST_METRE = 4096.0;

// What the two test criteria report on the next step.
struct AreaTestReport {
    // Added to the step's record rather than stored in it, so the finds of both criteria sum up.
    int32_t count;
    int32_t clientId;
    // Non-zero raises the record's flag; 0 leaves whatever the other criterion set.
    uint8_t serverDecides;
};
// Index 0 feeds criterion A and index 1 criterion B. Nothing clears the table between steps or
// tests, so set every entry that a registered criterion will read before calling RunStep.
AreaTestReport areatest_reports[2];

// Both criteria write into the same record, one after the other. With reports {1, 5, 0} and {1, 7,
// 0} the count goes 1, then 2, and the client 5, then 7.
int AreaTest_Report(int which, void* data) {
    AreaActivateCount* record = static_cast<AreaActivateCount*>(data);
    const AreaTestReport& r = areatest_reports[which];
    record->count += r.count;
    // A criterion that found nothing must not name a client: {1, 4, 0} followed by {0, 9, 0}
    // leaves client 4.
    if (r.count > 0) record->clientId = r.clientId;
    if (r.serverDecides) record->serverDecides = 1;
    return record->count;
}
// A criterion is called with a task and a record but no index, so each table entry needs a
// function of its own.
int AreaTest_CriterionA(QTask*, void* data) { return AreaTest_Report(0, data); }
int AreaTest_CriterionB(QTask*, void* data) { return AreaTest_Report(1, data); }

class AreaActivateTest : public htest::PlayerTest {
protected:
    // Bits and ids are given back before the base class takes the level down. Ids are cleared by
    // number, not by task, because a test may already have deleted the area that held one.
    void TearDown() override {
        for (uint32_t bit : testBits_) AreaActivate_UnregisterCriteria(bit);
        testBits_.clear();
        for (int id : ids_) LevelQTaskID_ClearDefinedFlag(id);
        htest::PlayerTest::TearDown();
    }

    // An area under the level at a centre with edge lengths (metres) and a
    // criteria text, its parameters applied.
    AreaActivate* Area(Vec3d centre, Vec3 edges, const char* criteria, int id = -1) {
        // The fields are written straight into the task, and SetCriteria then sends the event that
        // applies them. Position, orientation and dimensions must therefore be set before that
        // call; a test that changes one later has to send the event again.
        QTask* task = Task_Create(AreaActivate_Type, level_, nullptr);
        AreaActivate* area = AreaActivate_FromTask(task);
        area->position = centre;
        // An area whose orientation was never set holds every point, so without the identity every
        // inside test here would pass for the wrong reason.
        Matrix_SetIdentity(&area->orientation);
        area->orientation.counter = 0;
        // Whole edges, not half ones: an edge of 2 m is stored as 8192 and reaches 4096 to either
        // side of the centre.
        area->dimensions = Vec3{float(edges.x * AREATEST_METRE), float(edges.y * AREATEST_METRE),
                                float(edges.z * AREATEST_METRE)};
        SetCriteria(area, criteria);
        if (id >= 0) Define(task, id);
        return area;
    }
    static QTask* TaskOf(AreaActivate* area) { return &area->base.task; }
    // The text goes in through the parameter type's own set handler, as a variable string, and the
    // update event afterwards works out criteriaMask from it.
    static void SetCriteria(AreaActivate* area, const char* text) {
        ParamType_CallHandler(ParamType_GetVarString(), Param_GetSetEvent(), &area->criteriaText, &text);
        Task_SendEvent(TaskOf(area), Param_GetUpdateInternalDataEvent(), nullptr);
    }
    void Define(QTask* task, int id) {
        LevelQTaskID_Define(task, id);
        ids_.push_back(id);
    }
    // A result of 0 means no slot was given and is not noted for TearDown. Tests that need the
    // criterion assert on the returned bit.
    uint32_t Register(const char* name, AreaCriteriaTest test) {
        const uint32_t bit = AreaActivate_RegisterCriteria(name, test);
        if (bit != 0) testBits_.push_back(bit);
        return bit;
    }
    static int32_t Eval(const std::string& text) { return Script_EvalIntText(text.c_str()); }

    std::vector<uint32_t> testBits_;
    std::vector<int> ids_;
};

TEST_F(AreaActivateTest, APointOnAFaceIsInsideAndOneUnitBeyondIsNot) {
    // 2 m x 4 m x 6 m, turned a quarter about z: its x axis is the world's +y,
    // its y axis the world's -x.
    AreaActivate* area = Area(Vec3d{1000.0, 2000.0, 3000.0}, Vec3{2.0f, 4.0f, 6.0f}, "");
    // Stored row by row: the first column is (0, 1, 0), so the area's x axis becomes the world's
    // +y. Area() has already applied the identity, hence the second update event on the next line.
    area->orientation = Matrix33{{0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, 0};
    Task_SendEvent(TaskOf(area), Param_GetUpdateInternalDataEvent(), nullptr);
    struct Case {
        const char* what;
        Vec3d offset;
        int inside;
    };
    const Case cases[] = {
        {"the centre", {0.0, 0.0, 0.0}, 1},
        {"on the face of its x axis", {0.0, 4096.0, 0.0}, 1},
        {"a unit past that face", {0.0, 4097.0, 0.0}, 0},
        {"on the face of its y axis", {8192.0, 0.0, 0.0}, 1},
        {"a unit past the far face of its y axis", {-8193.0, 0.0, 0.0}, 0},
        {"on its top", {0.0, 0.0, 12288.0}, 1},
        {"a corner", {-8192.0, -4096.0, -12288.0}, 1},
        {"where the unturned box would reach", {0.0, 8192.0, 0.0}, 0},
    };
    // The half extents are 4096, 8192 and 12288. After the quarter turn 4096 counts along world y
    // and 8192 along world x, so an offset of 8192 in y, inside the unturned box, is now outside.
    for (const Case& c : cases) {
        const Vec3d p{1000.0 + c.offset.x, 2000.0 + c.offset.y, 3000.0 + c.offset.z};
        EXPECT_EQ(AreaActivate_IsPointInside(&p, area), c.inside) << c.what;
    }
    // The bounding box of the turned corners.
    EXPECT_DOUBLE_EQ(area->boundsMin.x, 1000.0 - 8192.0);
    // The short edge lies along y after the turn, so the bounds reach 4096 there and 8192 along x.
    EXPECT_DOUBLE_EQ(area->boundsMax.y, 2000.0 + 4096.0);
    EXPECT_DOUBLE_EQ(area->boundsMin.z, 3000.0 - 12288.0);
}

TEST_F(AreaActivateTest, AnAreaWhoseOrientationWasNeverSetHoldsEveryPoint) {
    // Created by hand because Area() would set the orientation, which this test needs untouched.
    QTask* task = Task_Create(AreaActivate_Type, level_, nullptr);
    AreaActivate* area = AreaActivate_FromTask(task);
    ASSERT_NE(area, nullptr);
    EXPECT_FLOAT_EQ(area->dimensions.x, 4096.0f) << "a metre each way by default";
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    // The points lie up to 5e8 units out, far beyond a default box of 4096 units, so no ordinary
    // box test could accept them.
    for (const Vec3d& p : {Vec3d{0.0, 0.0, 0.0}, Vec3d{1.0e7, -3.0e6, 42.0}, Vec3d{-5.0e8, 0.0, 5.0e8}}) {
        EXPECT_EQ(AreaActivate_IsPointInside(&p, area), 1) << p.x << " " << p.y << " " << p.z;
    }
}

TEST_F(AreaActivateTest, TheHumanCriteriaCountThePlayerOnceEachAndTwiceTogether) {
    Define(Task(), 0);
    H()->isInWorld = 1;
    struct Case {
        const char* criteria;
        Vec3d centre;
        int32_t count;
    };
    const Case cases[] = {
        {"CRITERIA_HUMAN", {0.0, 0.0, 4096.0}, 1},
        {"CRITERIA_HUMANPLAYER", {0.0, 0.0, 4096.0}, 1},
        {"CRITERIA_HUMAN | CRITERIA_HUMANPLAYER", {0.0, 0.0, 4096.0}, 2},
        {"CRITERIA_HUMAN | CRITERIA_HUMANPLAYER", {40960.0, 0.0, 4096.0}, 0},
        {"", {0.0, 0.0, 4096.0}, 0},
    };
    // The 4 m box reaches 8192 units each way. Centred at x 40960 it begins at 32768 and misses
    // the player; with both criteria the one player is counted twice.
    for (const Case& c : cases) {
        AreaActivate* area = Area(c.centre, Vec3{4.0f, 4.0f, 4.0f}, c.criteria);
        RunStep();
        EXPECT_EQ(area->nActive, c.count) << c.criteria << " at x " << c.centre.x;
        // Deleted after its count is read, so areas do not pile up under the level from case to
        // case.
        Task_Delete(TaskOf(area));
    }
}

TEST_F(AreaActivateTest, TheClientOfTheLastFindStaysNamedWhenTheAreaEmpties) {
    const uint32_t a = Register("CRITERIA_AREATEST_A", AreaTest_CriterionA);
    const uint32_t b = Register("CRITERIA_AREATEST_B", AreaTest_CriterionB);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    AreaActivate* area = Area(Vec3d{0.0, 0.0, 0.0}, Vec3{1.0f, 1.0f, 1.0f}, "CRITERIA_AREATEST_A | CRITERIA_AREATEST_B");
    EXPECT_EQ(area->criteriaMask, a | b);
    struct Step {
        AreaTestReport a, b;
        int32_t nActive;
        int32_t nClientID;
    };
    const Step steps[] = {
        {{2, 5, 0}, {0, 0, 0}, 2, 5},
        {{1, 5, 0}, {1, 7, 0}, 2, 7},   // the later criterion's find names the client
        {{1, 4, 0}, {0, 9, 0}, 1, 4},   // a criterion that found nothing names no one
        {{0, 0, 0}, {0, 0, 0}, 0, 4},   // emptied: the client stays
        {{0, 0, 0}, {0, 0, 0}, 0, 4},
    };
    // One area goes through all rows in order, because each row may depend on the last: client 4
    // in the fourth row was named by the third.
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
        areatest_reports[0] = steps[i].a;
        areatest_reports[1] = steps[i].b;
        RunStep();
        EXPECT_EQ(area->nActive, steps[i].nActive) << "step " << i;
        EXPECT_EQ(area->nClientID, steps[i].nClientID) << "step " << i;
    }
    // A network client's criterion freezes the count: only the server's word sets it.
    areatest_reports[0] = {3, 2, 1};
    areatest_reports[1] = {0, 0, 0};
    RunStep();
    EXPECT_EQ(area->isCountFrozen, 1);
    // The area was empty in the last row, so 0 is the old count, while the criterion reported 3.
    EXPECT_EQ(area->nActive, 0) << "the tests still ran, but the count was left";
    // Sets the count to 6 and the client to 11 from outside. The next step reports no finds, so a
    // count still taken from the criteria would fall back to 0.
    AreaActivate_SetActive(TaskOf(area), 6, 11);
    areatest_reports[0] = {0, 0, 1};
    RunStep();
    EXPECT_EQ(AreaActivate_GetActive(TaskOf(area)), 6);
    EXPECT_EQ(area->nClientID, 11);
}

TEST_F(AreaActivateTest, TheCountAndTheClientAreTheAreasScriptVariables) {
    const uint32_t a = Register("CRITERIA_AREATEST_A", AreaTest_CriterionA);
    ASSERT_NE(a, 0u);
    AreaActivate* area = Area(Vec3d{0.0, 0.0, 0.0}, Vec3{1.0f, 1.0f, 1.0f}, "CRITERIA_AREATEST_A", 300);
    // The script variables exist once this event has run, and their names carry the id, so the
    // area has to be defined as 300 first.
    Task_SendEvent(TaskOf(area), QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
    areatest_reports[0] = {3, 12, 0};
    RunStep();
    EXPECT_EQ(Eval("AreaActivate_300.nActive"), 3);
    EXPECT_EQ(Eval("AreaActivate_300.nClientID"), 12);
    Task_Delete(TaskOf(area));
    // -9999 is what the helper gives for a name the scripts do not know.
    EXPECT_EQ(htest::Constant("AreaActivate_300.nActive"), -9999) << "removed with the area";
}

TEST_F(AreaActivateTest, IdInAreaAnswersOneForAnObjectInsideAndZeroForAnythingElse) {
    // The criteria are empty and no step is run: the native answers from the object's position,
    // not from the area's count.
    Area(Vec3d{0.0, 0.0, 0.0}, Vec3{2.0f, 2.0f, 2.0f}, "", 310);
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    identity.counter = 0;
    // The box reaches 4096 units each way. The first object sits exactly on an edge and is inside,
    // the second is one unit past it.
    const Vec3d in{4096.0, -4096.0, 0.0}, out{4097.0, 0.0, 0.0};
    Define(&EditRigidObj_Create(level_, "", &in, &identity)->rigid.model.base.obj.task, 311);
    Define(&EditRigidObj_Create(level_, "", &out, &identity)->rigid.model.base.obj.task, 312);
    // A plain task with an id but no position, to show that the native checks the type before it
    // looks for one.
    Define(Task_Create(QTask_GetTypeID(), level_, nullptr), 313);
    struct Case {
        const char* call;
        int32_t answer;
    };
    const Case cases[] = {
        {"AreaActivate_IdInArea(310, 311)", 1},
        {"AreaActivate_IdInArea(310, 312)", 0},
        {"AreaActivate_IdInArea(311, 310)", 0},   // an object is no area
        {"AreaActivate_IdInArea(310, 313)", 0},   // a bare task is no world object
        {"AreaActivate_IdInArea(310, 4000)", 0},  // a free id
        {"AreaActivate_IdInArea(310, 4096)", 0},
        {"AreaActivate_IdInArea(-1, 311)", 0},
        {"AreaActivate_IdInArea(310)", 0},
        {"AreaActivate_IdInArea(310, 311, 0)", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.call), c.answer) << c.call;
}

TEST_F(AreaActivateTest, AMaskBitOfAFreeSlotIsReportedAndSkipped) {
    ASSERT_EQ(AreaActivate_GetCriteriaTest(30), nullptr) << "the start-up leaves the last slot free";
    // Cleared so that a warning found below can only come from the area made next.
    tv::CapturedReports() = tv::Reports{};
    // The criteria may also be a number: 1073741824 is 1 shifted left by 30, or 0x40000000, the
    // bit of the last slot.
    AreaActivate* area = Area(Vec3d{0.0, 0.0, 0.0}, Vec3{1.0f, 1.0f, 1.0f}, "1073741824");
    EXPECT_EQ(area->criteriaMask, 1u << 30);
    bool reported = false;
    for (const std::string& w : tv::CapturedReports().warnings) {
        reported = reported || w.find("criteria bits 0x40000000 name no criterion") != std::string::npos;
    }
    EXPECT_TRUE(reported);
    // The bit stays in the mask, so the step has to get past a slot that has no test to call.
    RunStep();
    EXPECT_EQ(area->nActive, 0);
}

TEST_F(AreaActivateTest, TheRegistryHoldsThirtyOneCriteriaAndTheThirtySecondIsFatal) {
    int used = 0;
    // Counted rather than written down, so the test still holds when the start-up registers more
    // or fewer criteria.
    for (int slot = 0; slot < AREAACTIVATE_CRITERIA_SLOTS; slot++) used += AreaActivate_GetCriteriaTest(slot) != nullptr;
    ASSERT_GT(used, 0) << "the start-up registers its criteria";
    for (const char* name : {"CRITERIA_CAMERA", "CRITERIA_HUMAN", "CRITERIA_HUMANPLAYER", "CRITERIA_HUMANAI_SIDEKICK"}) {
        const int32_t value = htest::Constant(name);
        EXPECT_GT(value, 0) << name;
        // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4.
        EXPECT_EQ(value & (value - 1), 0) << name << " is one bit";
    }
    uint32_t taken = 0;
    char names[AREAACTIVATE_CRITERIA_SLOTS][32];
    // Fills exactly the slots the start-up left. With 10 in use that makes 21 names, numbered 0 to
    // 20.
    for (int i = 0; i < AREAACTIVATE_CRITERIA_SLOTS - used; i++) {
        std::snprintf(names[i], sizeof(names[i]), "CRITERIA_AREATEST_%d", i);
        const uint32_t bit = Register(names[i], AreaTest_CriterionA);
        ASSERT_NE(bit, 0u) << i;
        EXPECT_EQ(bit & (bit - 1), 0u) << "one bit";
        EXPECT_EQ(bit & taken, 0u) << "a bit of its own";
        EXPECT_EQ(uint32_t(htest::Constant(names[i])), bit);
        taken |= bit;
    }
    EXPECT_NE(taken & (1u << 30), 0u) << "the last slot is bit 30";
    // Called directly, not through Register, since this registration must fail and leaves no bit
    // to give back.
    EXPECT_FATAL(AreaActivate_RegisterCriteria("CRITERIA_AREATEST_FULL", AreaTest_CriterionB),
                 "Unable to register AreaActivate criteria");
    EXPECT_EQ(htest::Constant("CRITERIA_AREATEST_FULL"), -9999);
    // Unregistered by its bit, a slot is free again and its constant gone.
    AreaActivate_UnregisterCriteria(1u << 30);
    EXPECT_EQ(AreaActivate_GetCriteriaTest(30), nullptr);
    char last[32];
    // The last name registered took the last free slot, so its number is one less than the count
    // of slots that were free.
    std::snprintf(last, sizeof(last), "CRITERIA_AREATEST_%d", AREAACTIVATE_CRITERIA_SLOTS - used - 1);
    EXPECT_EQ(htest::Constant(last), -9999);
    // With all other slots taken, the freed bit 30 is the one left to hand out.
    EXPECT_EQ(Register("CRITERIA_AREATEST_AGAIN", AreaTest_CriterionB), 1u << 30);
}

TEST_F(AreaActivateTest, ALevelsAreaIsReadFromItsObjectFileAndKeepsItsCountInTheSavedState) {
    // The first call fixes the order of the columns. The numbers that follow the name are the
    // position, three angles and three edge lengths.
    tv::WriteWholeFile("area.qsc",
                       "Task_DeclareParameters(\"AreaActivate\", \"Position\", \"ObjectPos\", \"Orientation\", "
                       "\"Real32x9\", \"Dimensions\", \"Real32x3\", \"Criteria\", \"VarString\");\n"
                       "Task_New(320, \"AreaActivate\", \"Hall\", 0, 0, 4096, 0, 0, 0, 16384, 8192, 12288, "
                       "\"CRITERIA_HUMANPLAYER\");\n");
    Task_LoadObjectFile("area.qsc", level_, 0);
    // The file itself defined the id, not Define(), so it is noted here for TearDown.
    ids_.push_back(320);
    AreaActivate* area = AreaActivate_FromTask(LevelQTaskID_GetTask(320));
    ASSERT_NE(area, nullptr);
    EXPECT_FLOAT_EQ(area->dimensions.y, 8192.0f);
    // Half of the 12288 edge.
    EXPECT_FLOAT_EQ(area->halfExtents.z, 6144.0f);
    EXPECT_EQ(area->criteriaMask, HumanPlayer_GetCriteriaBit());
    EXPECT_FLOAT_EQ(area->orientation.m[0], 1.0f) << "angles of 0 are no turn";
    ParamList* saved = Serialize_GetParameterList(AreaActivate_Type);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->count, 1);
    EXPECT_STREQ(saved->entries[0].name, "nActive");
    area->nActive = 4;
    ASSERT_EQ(Serialize_Serialize("area_state.qsc", level_), 1) << Serialize_GetSaveError();
    // Overwritten after saving, so the 4 below can only come from the file.
    area->nActive = 0;
    Serialize_DeSerialize("area_state.qsc", level_);
    EXPECT_EQ(area->nActive, 4);
}

}  // namespace
