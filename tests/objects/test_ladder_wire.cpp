// Ladders and wires: the rung count, the ladder list's numbering, the offers
// from the foot and the top and the clear line each needs, a ladder built
// into another model as its magic object; the wire's offer clamped to its
// ends, its useable expression, its slope, its in-use flags and a wire of no
// length.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "ai/aidetection.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "humans/humanquery.h"
#include "objects/ladder.h"
#include "objects/levelobjects.h"
#include "objects/wire.h"
#include "sample_packages.h"
#include "script/script_expr.h"
#include "usable_model.h"
#include "world/editrigidobj.h"
#include "world/magicobjconfig.h"
#include "world/modelobj.h"
#include "world/objmessages.h"

namespace {

constexpr double kMetre = 4096.0;
constexpr float kPi = 3.14159265f;

class LadderWireTest : public htest::HumanTest {
protected:
    std::vector<std::unique_ptr<otest::UsableModel>> models_;

    // A model under a name of its own (a table slot keeps what it first showed).
    const char* Model(std::initializer_list<Vec3> points) {
        models_.push_back(std::make_unique<otest::UsableModel>(points));
        return models_.back()->name;
    }
    // A placed usable object at `at` turned by `heading` about z, with a model.
    QTask* Usable(uint16_t type, Vec3d at, float heading, const char* model) {
        QTask* task = Task_Create(type, level_, nullptr);
        EditRigidObj* e = reinterpret_cast<EditRigidObj*>(task);
        e->placedPosition = at;
        Matrix_SetRotationZ(&e->placedOrientation, heading);
        std::snprintf(e->modelName, sizeof(e->modelName), "%s", model);
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        return task;
    }
    // A ladder 4 m high at the origin facing +y (its foot vertex 0, top vertex 1), rungs over `span` m.
    QTask* PlaceLadder(double span) {
        const char* name = Model({{0.0f, 0.0f, 0.0f},
                     {0.0f, 0.0f, float(4.0 * kMetre)},
                     {0.0f, 0.0f, 0.0f},
                     {0.0f, 0.0f, float(span * kMetre)}});
        return Usable(Ladder_Type, {0.0, 0.0, 0.0}, 0.0f, name);
    }
    // A wire from start to stop (metres), its model 1 m along y with vertex 0 at 0 and 1 at 1 m.
    Wire* PlaceWire(Vec3d start, Vec3d stop, const char* useable = nullptr) {
        const char* model = Model({{0.0f, 0.0f, 0.0f}, {0.0f, float(kMetre), 0.0f}});
        QTask* task = Task_Create(Wire_Type, level_, nullptr);
        Wire* w = reinterpret_cast<Wire*>(task);
        w->startPosition = {start.x * kMetre, start.y * kMetre, start.z * kMetre};
        w->stopPosition = {stop.x * kMetre, stop.y * kMetre, stop.z * kMetre};
        std::snprintf(w->object.modelName, sizeof(w->object.modelName), "%s", model);
        if (useable != nullptr) w->useable.source = ObjectFile_CopyText(useable);
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        return w;
    }
    // An asker standing at a point (world units), its body and eyes turned by `heading`.
    static HumanActivateQuery Query(Vec3d at, float heading, double eyeHeight = 0.0) {
        HumanActivateQuery q{};
        q.eyePosition = Vec3d{at.x, at.y, at.z + eyeHeight};
        Matrix_SetRotationZ(&q.eyeOrientation, heading);
        q.bodyOrientation = q.eyeOrientation;
        q.coneHorizontal = q.coneVertical = HUMAN_ACTIVATE_CONE_PLAYER;
        q.range = HUMAN_ACTIVATE_RANGE;
        return q;
    }
    static bool Offered(QTask* task, HumanActivateQuery* q) {
        Task_SendEvent(task, ObjMsg_GetEvaluateActivateEvent(), q);
        return q->answer == task;
    }
};

TEST_F(LadderWireTest, TheRungCountIsTheSpanOfVerticesTwoAndThreeInWholeThirtyCentimetres) {
    const struct {
        double span;
        int32_t rungs;
    } cases[] = {{3.0, 10}, {2.9, 9}, {0.0, 0}, {0.29, 0}, {0.3, 1}};
    for (const auto& c : cases) {
        QTask* ladder = PlaceLadder(c.span);
        EXPECT_EQ(Ladder_GetStepCount(ladder), c.rungs) << c.span << " m";
        Task_Delete(ladder);
    }
}

TEST_F(LadderWireTest, DeletingALadderRenumbersTheOnesBehindIt) {
    QTask* ladders[3];
    for (QTask*& l : ladders) l = PlaceLadder(3.0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(Ladder_GetIndex(ladders[i]), i);
    Task_Delete(ladders[0]);
    EXPECT_EQ(Ladder_GetIndex(ladders[1]), 0);
    EXPECT_EQ(Ladder_GetIndex(ladders[2]), 1);
    EXPECT_EQ(Ladder_FromIndex(0), ladders[1]);
    EXPECT_EQ(Ladder_FromIndex(1), ladders[2]);
    EXPECT_EQ(Ladder_FromIndex(2), nullptr);
    EXPECT_EQ(Ladder_FromIndex(-1), nullptr);
    EXPECT_EQ(Ladder_GetIndex(level_), -1) << "what is no ladder has no number";
}

TEST_F(LadderWireTest, TheFootIsOfferedFacingTheLadderAndFromAboveTheTopOnlyTheTop) {
    QTask* ladder = PlaceLadder(3.0);
    int32_t kind = 0;
    Task_SendEvent(ladder, ObjMsg_GetGetActivateEvent(), &kind);
    EXPECT_EQ(kind, 8);
    // 1 m before the foot (+y), facing the ladder (heading pi looks along -y) or turned away.
    const struct {
        float heading;
        bool offered;
    } foot[] = {{kPi, true}, {kPi - 0.7f, true}, {kPi + 0.7f, true}, {kPi - 0.9f, false}, {0.0f, false}};
    for (const auto& c : foot) {
        HumanActivateQuery q = Query({0.0, kMetre, 0.0}, c.heading);
        EXPECT_EQ(Offered(ladder, &q), c.offered) << "heading " << c.heading;
    }
    // Standing above the top, 0.5 m behind the ladder's plane, looking down at the top: the
    // top is offered, never the foot, whichever way the asker faces the ladder.
    for (float heading : {kPi, 0.0f}) {
        const Vec3d above{0.0, -0.5 * kMetre, 4.5 * kMetre};
        HumanActivateQuery q = Query(above, heading);
        const Vec3 down{0.0f, 0.5f, -0.5f};
        Matrix_FromDirection(Vec3{down.x / std::sqrt(0.5f), down.y / std::sqrt(0.5f), down.z / std::sqrt(0.5f)},
                             &q.eyeOrientation);
        q.coneHorizontal = 1.5f;
        const bool offered = Offered(ladder, &q);
        EXPECT_TRUE(offered) << "the top, heading " << heading;
        HumanActivateQuery away = Query(above, heading);
        Matrix_FromDirection(Vec3{0.0f, -1.0f, 0.0f}, &away.eyeOrientation);
        EXPECT_FALSE(Offered(ladder, &away)) << "looking away from the top, the foot is no offer either";
    }
}

TEST_F(LadderWireTest, ALadderBlocksASightTestUnlessTheTestIsItsOwn) {
    QTask* ladder = PlaceLadder(3.0);
    QTask* other = level_;
    const struct {
        QTask* observer;
        QTask* again;
        QTask* target;
        uint8_t takesPart;
    } cases[] = {{other, other, other, 1}, {ladder, other, other, 0}, {other, ladder, other, 0}, {other, other, ladder, 0}};
    for (const auto& c : cases) {
        AIDetectionSightQuery q{7, c.observer, c.again, c.target};
        Task_SendEvent(ladder, AIDetection_LineOfSight_Event, &q);
        EXPECT_EQ(q.takesPart, c.takesPart);
    }
}

// The suite with the objects package and the game's magic-object configurations loaded,
// as the program loads them: the package's door leaf (0.98 x 0.04 x 1.99 m from its hinge
// at the origin along +x, with a collision set) stands in a line of sight, and its water
// tank carries a ladder as a magic object.
class LadderPackageTest : public LadderWireTest {
protected:
    static MTPFile* package_;
    static QTask* configs_;
    static void SetUpTestSuite() {
        package_ = otest::LoadSamplePackage("objects");
        configs_ = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        MagicObjConfigContainer_Load("magicobjconfig.qsc", configs_);
    }
    static void TearDownTestSuite() {
        Task_Delete(configs_);
        configs_ = nullptr;
        otest::FreeSamplePackage(package_);
    }
    void SetUp() override {
        LadderWireTest::SetUp();
        ASSERT_NE(package_, nullptr);
    }
    // The ladder among the magic objects the placed model carries, or NULL.
    static QTask* CarriedLadder(QTask* carrier) {
        for (QTask* t = ModelObj_FirstMagicObj(reinterpret_cast<ModelObj*>(carrier)); t != nullptr;
             t = Task_GetNextSibling(t)) {
            if (Ladder_GetIndex(t) >= 0) return t;
        }
        return nullptr;
    }
};
MTPFile* LadderPackageTest::package_ = nullptr;
QTask* LadderPackageTest::configs_ = nullptr;

TEST_F(LadderPackageTest, TheLadderIsOfferedOnlyOverAClearLineFromItsAxisOrItsTop) {
    QTask* ladder = PlaceLadder(3.0);
    const Vec3d foot{0.0, kMetre, 0.0};        // 1 m before the foot, facing the ladder
    const Vec3d above{0.0, -0.5 * kMetre, 4.5 * kMetre};  // behind the top (4 m up), looking down at it
    const struct {
        const char* name;
        bool fromTop;
        bool wall;
        Vec3d leaf;  // the door leaf's hinge (metres)
        bool offered;
    } cases[] = {
        {"nothing between the foot and the asker", false, false, {}, true},
        {"a door leaf across the line from the foot", false, true, {-0.49, 0.5, -1.0}, false},
        {"the leaf beside that line", false, true, {1.5, 0.5, -1.0}, true},
        {"nothing between the top and the asker", true, false, {}, true},
        {"a door leaf across the line from the top", true, true, {-0.49, -0.25, 3.25}, false},
        {"the leaf above that line", true, true, {-0.49, -0.25, 4.6}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTask* leaf = c.wall ? Usable(EditRigidObj_Type, {c.leaf.x * kMetre, c.leaf.y * kMetre, c.leaf.z * kMetre},
                                      0.0f, "dr_hinge_1")
                             : nullptr;
        HumanActivateQuery q = Query(c.fromTop ? above : foot, kPi);
        if (c.fromTop) {
            Matrix_FromDirection(Vec3{0.0f, 1.0f / std::sqrt(2.0f), -1.0f / std::sqrt(2.0f)}, &q.eyeOrientation);
            q.coneHorizontal = 1.5f;
        }
        // What the search chose before: taken over by an offer, dropped by a blocked line.
        q.answer = level_;
        Task_SendEvent(ladder, ObjMsg_GetEvaluateActivateEvent(), &q);
        EXPECT_EQ(q.answer, c.offered ? ladder : nullptr);
        if (leaf != nullptr) Task_Delete(leaf);
    }
}

TEST_F(LadderPackageTest, ALadderBuiltIntoAModelIsMadeFromItsMagicObjectAndFollowsIt) {
    const int32_t before = Ladder_GetCount();
    // The water tank turned a quarter turn: its ladder's front (+y) now faces -x.
    const Vec3d at{10.0 * kMetre, 20.0 * kMetre, 0.0};
    QTask* tank = Usable(EditRigidObj_Type, at, kPi / 2.0f, "tank_1");
    QTask* ladder = CarriedLadder(tank);
    ASSERT_NE(ladder, nullptr);
    EXPECT_EQ(Ladder_GetCount(), before + 1);
    EXPECT_EQ(Ladder_FromIndex(Ladder_GetIndex(ladder)), ladder);
    EXPECT_EQ(Ladder_IsMagicObj(ladder), 1);
    EXPECT_EQ(Ladder_IsMagicObj(PlaceLadder(3.0)), 0) << "a placed ladder";
    // The ladder model's rails: 3 m between magic vertices 2 and 3.
    EXPECT_EQ(Ladder_GetStepCount(ladder), 10);
    const Vec3d* position = &reinterpret_cast<ModelObj*>(ladder)->base.obj.position;
    EXPECT_NEAR(position->x, at.x, 1.0);
    EXPECT_NEAR(position->y, at.y, 1.0);
    // An asker 1 m before its foot (west of it) facing east is offered it; facing away, not.
    const struct {
        float heading;
        bool offered;
    } askers[] = {{-kPi / 2.0f, true}, {kPi / 2.0f, false}};
    for (const auto& a : askers) {
        HumanActivateQuery q = Query({at.x - kMetre, at.y, 0.0}, a.heading);
        EXPECT_EQ(Offered(ladder, &q), a.offered) << "heading " << a.heading;
    }
    // Moved with its carrier.
    EditRigidObj* e = reinterpret_cast<EditRigidObj*>(tank);
    e->placedPosition = {at.x + 5.0 * kMetre, at.y, 0.0};
    Task_SendEvent(tank, Param_GetUpdateInternalDataEvent(), nullptr);
    ASSERT_EQ(CarriedLadder(tank), ladder);
    EXPECT_NEAR(position->x, at.x + 5.0 * kMetre, 1.0);
    HumanActivateQuery moved = Query({at.x + 4.0 * kMetre, at.y, 0.0}, -kPi / 2.0f);
    EXPECT_TRUE(Offered(ladder, &moved));
    // Gone with its carrier.
    Task_Delete(tank);
    EXPECT_EQ(Ladder_GetCount(), before + 1) << "only the placed ladder is left";
}

TEST_F(LadderWireTest, AWireOffersItsNearestPointHeldToItsEnds) {
    Wire* w = PlaceWire({0.0, 0.0, 3.0}, {10.0, 0.0, 3.0});
    QTask* task = &w->object.rigid.model.base.obj.task;
    int32_t kind = 0;
    Task_SendEvent(task, ObjMsg_GetGetActivateEvent(), &kind);
    EXPECT_EQ(kind, 7);
    // An asker 2 m from the wire's line, looking at the expected point.
    const struct {
        double x;        // asker's position along the wire (m)
        double pointX;   // the point it is offered (m)
    } cases[] = {{4.0, 4.0}, {-3.0, 0.0}, {14.0, 10.0}};
    for (const auto& c : cases) {
        const Vec3d asker{c.x * kMetre, -2.0 * kMetre, 3.0 * kMetre};
        const Vec3d point{c.pointX * kMetre, 0.0, 3.0 * kMetre};
        HumanActivateQuery q = Query(asker, 0.0f);
        const Vec3 d{float(point.x - asker.x), float(point.y - asker.y), 0.0f};
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        Matrix_FromDirection(Vec3{d.x / len, d.y / len, 0.0f}, &q.eyeOrientation);
        q.coneHorizontal = 0.05f;
        EXPECT_TRUE(Offered(task, &q)) << "asker at " << c.x << " m";
        // Looking at the point beyond the end instead finds nothing.
        if (c.x != c.pointX) {
            HumanActivateQuery beyond = Query(asker, 0.0f);
            Matrix_FromDirection(Vec3{0.0f, 1.0f, 0.0f}, &beyond.eyeOrientation);
            beyond.coneHorizontal = 0.05f;
            EXPECT_FALSE(Offered(task, &beyond)) << "not the point beyond the end, asker at " << c.x << " m";
        }
    }
}

TEST_F(LadderWireTest, AUseableExpressionOfZeroBlocksTheWireAnyOtherValueAllowsIt) {
    const struct {
        const char* expression;
        bool offered;
    } cases[] = {{nullptr, true}, {"0", false}, {"-1", true}, {"2 - 2", false}, {"0.5", true}};
    for (const auto& c : cases) {
        Wire* w = PlaceWire({-5.0, 2.0, 0.0}, {5.0, 2.0, 0.0}, c.expression);
        QTask* task = &w->object.rigid.model.base.obj.task;
        HumanActivateQuery q = Query({0.0, 0.0, 0.0}, 0.0f);
        EXPECT_EQ(Offered(task, &q), c.offered) << (c.expression ? c.expression : "(none)");
        Task_Delete(task);
    }
}

TEST_F(LadderWireTest, OneMetreOverThirtyIsLevelOverTwentyFiveInclined) {
    const struct {
        double run, rise;
        bool inclined;
    } cases[] = {{30.0, 1.0, false}, {30.0, -1.0, false}, {25.0, 1.0, true}, {25.0, -1.0, true}, {25.0, 0.0, false}};
    for (const auto& c : cases) {
        Wire* w = PlaceWire({0.0, 0.0, 5.0}, {0.0, c.run, 5.0 + c.rise});
        QTask* task = &w->object.rigid.model.base.obj.task;
        EXPECT_EQ(Wire_IsInclined(task), c.inclined) << c.rise << " m over " << c.run << " m";
        Vec3 direction{};
        Matrix33 frame{};
        Wire_GetDirection(task, &direction, &frame);
        const double length = std::sqrt(c.run * c.run + c.rise * c.rise);
        EXPECT_NEAR(direction.y, c.run / length, 1e-6);
        EXPECT_NEAR(direction.z, c.rise / length, 1e-6);
        EXPECT_NEAR(frame.m[4], direction.y, 1e-6) << "the frame's y axis is the direction";
        EXPECT_NEAR(w->object.rigid.model.scale.y, length, 1e-4) << "the 1 m model stretched to the wire";
        Task_Delete(task);
    }
}

TEST_F(LadderWireTest, TheLastInUseFlagLagsInUseByOneStepAndBothAreScriptVariables) {
    Wire* w = PlaceWire({0.0, 0.0, 0.0}, {0.0, 10.0, 0.0});
    QTask* task = &w->object.rigid.model.base.obj.task;
    LevelQTaskID_Define(task, 31);
    Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    const std::string both = std::string(unique) + ".isInUse * 10 + " + unique + ".isLastInUse";
    Task_SendEvent(task, ObjMsg_GetActivateEvent(), nullptr);
    EXPECT_EQ(Script_EvalRealTextValue(both.c_str()), 10.0) << "grabbed: in use, not yet last";
    RunStep();
    EXPECT_EQ(Script_EvalRealTextValue(both.c_str()), 11.0);
    Wire_SetInUse(task, 0);
    EXPECT_EQ(Script_EvalRealTextValue(both.c_str()), 1.0) << "let go: the last step still held";
    RunStep();
    EXPECT_EQ(Script_EvalRealTextValue(both.c_str()), 0.0);
    Task_Delete(task);
    LevelQTaskID_ClearDefined(task);
}

TEST_F(LadderWireTest, AWireOfNoLengthIsNeverOfferedAndKeepsTheIdentityFrame) {
    Wire* w = PlaceWire({1.0, 2.0, 3.0}, {1.0, 2.0, 3.0});
    QTask* task = &w->object.rigid.model.base.obj.task;
    HumanActivateQuery q = Query({1.0 * kMetre, 0.0, 3.0 * kMetre}, 0.0f);
    q.coneHorizontal = 3.0f;
    EXPECT_FALSE(Offered(task, &q));
    EXPECT_FALSE(Wire_IsInclined(task));
    Matrix33 frame{};
    Wire_GetDirection(task, nullptr, &frame);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(frame.m[i], identity[i]) << i;
    for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(w->object.rigid.model.orientation.m[i], identity[i]) << i;
}

}  // namespace
