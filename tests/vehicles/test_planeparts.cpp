// The plane's parts: the rudder types' turns, the canopy easing towards its
// target, the afterburner's flame, their definitions and tag items, and the
// afterburner's render method claimed in every render mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "../support/engine_test.h"
#include "core/qtask_core.h"
#include "render/rendermode.h"
#include "script/script_symbols.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "world/magicobj.h"
#include "world/magicobjconfig.h"
#include "world/tagitem.h"

namespace {

// Each test here makes real part tasks inside a plane and drives them by hand, one event or one
// direct step call at a time, then compares the result with values worked out beside it. A part is
// defined through the script evaluator, created from that definition and hung in the plane's part
// container, so definition, creation and stepping run in that order. Parts read shared state from
// the plane, such as canopyOpen, which a test sets before the create or step that should see it.
constexpr float kDeg = 0.017453292f;

class PlanePartsTest : public htest::HumanTest {
protected:
    // The plane, with the container that holds the parts, goes before the definitions, because
    // those parts were created from them. The fixture of the base class is torn down last.
    void TearDown() override {
        if (plane_ != nullptr) Task_Delete(T(plane_));
        plane_ = nullptr;
        for (const std::string& name : defined_) MagicObjDef_Free(MagicObjDef_Find(name.c_str()));
        HumanTest::TearDown();
    }
    static QTask* T(Plane* p) { return &p->vehicle.physics.rigid.model.base.obj.task; }
    // Names count up from the number defined so far (ppart0, ppart1), so two definitions in one
    // test do not collide. The model argument is empty; rest supplies the task type and its
    // parameters.
    MagicObjDef* Define(const std::string& rest) {
        const std::string name = "ppart" + std::to_string(defined_.size());
        defined_.push_back(name);
        Script_EvalIntText(("DefineMagicObj(\"" + name + "\", \"\", " + rest + ")").c_str());
        return MagicObjDef_Find(name.c_str());
    }
    // The plane is made on the first call and reused afterwards, so all parts of one test share
    // its state. The plane's task is the creator, while the parent is its part container.
    QTask* AddPart(MagicObjDef* config) {
        if (plane_ == nullptr) plane_ = Plane_FromTask(Task_Create(Plane_Type, level_, nullptr));
        MagicObjInit init{};
        init.config = config;
        init.world = world_;
        init.creator = T(plane_);
        init.attachId = -1;
        init.position = plane_->vehicle.physics.rigid.model.base.obj.position;
        Matrix_SetIdentity(&init.orientation);
        init.definitionName = config->name;
        return Task_Create(config->taskType, Vehicle_GetPartContainer(&plane_->vehicle), &init);
    }
    Plane* plane_ = nullptr;
    std::vector<std::string> defined_;
};

TEST_F(PlanePartsTest, RudderTypesTurnByTheirControlAndTaileronsTurnOppositeWaysForPitch) {
    // 20 degrees is about 0.349 rad, the same maximum angle the loop puts in each block, so the
    // expected turns are plain multiples of it.
    const float b = 20.0f * kDeg;
    const struct {
        int32_t type;
        float pitch, roll, yaw, limit;
        float expected;
    } cases[] = {
        {RUDDER_TAILERON_LEFT, 0.5f, 0.0f, 0.0f, 100.0f, -0.5f * b},
        {RUDDER_TAILERON_RIGHT, 0.5f, 0.0f, 0.0f, 100.0f, 0.5f * b},
        {RUDDER_TAILERON_LEFT, 0.0f, 0.5f, 0.0f, 100.0f, 0.5f * b},   // roll turns both alike
        {RUDDER_TAILERON_RIGHT, 0.0f, 0.5f, 0.0f, 100.0f, 0.5f * b},
        {RUDDER_TAILERON_RIGHT, 1.0f, 1.0f, 0.0f, 0.2f, 0.2f},        // capped from above
        {RUDDER_TAILERON_LEFT, 1.0f, -1.0f, 0.0f, 0.2f, -2.0f * b},   // but not from below
        {RUDDER_AILERON, 0.5f, 1.0f, 1.0f, 0.0f, -0.5f * b},          // no cap
        {RUDDER_GAMMA, 1.0f, 1.0f, -0.25f, 0.0f, 0.25f * b},
        {4, 1.0f, 1.0f, 1.0f, 100.0f, 0.0f},                          // unknown types do not turn
        {-1, 1.0f, 1.0f, 1.0f, 100.0f, 0.0f},
    };
    // With the cap at 0.2, the right half at full pitch and roll would turn 2 x 0.349 = 0.698 and
    // is cut to 0.2. The left half at pitch 1 and roll -1 reaches -0.698 and keeps it.
    for (const auto& c : cases) {
        RudderParameters block{c.type, 20.0f};
        EXPECT_NEAR(Rudder_Angle(&block, c.pitch, c.roll, c.yaw, c.limit), c.expected, 1e-6f) << "type " << c.type;
    }
    // A part without a parameter block must not turn, whatever the controls say.
    EXPECT_EQ(Rudder_Angle(nullptr, 1.0f, 1.0f, 1.0f, 1.0f), 0.0f);
}

TEST_F(PlanePartsTest, DefinitionsAndTagItemsGiveTheBlocks) {
    const RudderParameters* rudder =
        static_cast<const RudderParameters*>(Define("TASKTYPE_RUDDER, RUDDER_TAILERON_RIGHT, 15")->parameters);
    ASSERT_NE(rudder, nullptr);
    EXPECT_EQ(rudder->rudderType, 2);
    EXPECT_EQ(rudder->maxAngle, 15.0f);
    const CockpitShieldParameters* shield =
        static_cast<const CockpitShieldParameters*>(Define("TASKTYPE_COCKPITSHIELD, 45")->parameters);
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(shield->maxAngle, 45.0f);

    const struct {
        uint16_t type;
        std::vector<std::string> names;
    } cases[] = {{Rudder_Type, {"RUDDER - Max angle", "RUDDER - Rudder type"}},
                 {CockpitShield_Type, {"COCKPITSHIELD - Max angle"}}};
    std::vector<MagicObjConfig*> configs;
    // The configs start without parameters; the type's handler has to create the named items and
    // fill the block. They are collected in table order, so configs[0] is the rudder and
    // configs[1] the canopy.
    for (const auto& c : cases) {
        MagicObjConfig* config = reinterpret_cast<MagicObjConfig*>(Task_Create(MagicObjConfig_Type, level_, nullptr));
        config->taskType = c.type;
        MagicObjTagItemsMessage message{config, nullptr};
        TaskType_CallHandler(MagicObjUpdateTagItems_Event, c.type, &message);
        for (const std::string& name : c.names) EXPECT_NE(TagItem_Find(&config->task, name.c_str()), nullptr) << name;
        ASSERT_NE(config->parameters, nullptr);
        configs.push_back(config);
    }
    const RudderParameters* r = static_cast<const RudderParameters*>(configs[0]->parameters);
    EXPECT_EQ(r->maxAngle, 10.0f);
    EXPECT_EQ(r->rudderType, RUDDER_AILERON);
    EXPECT_EQ(static_cast<const CockpitShieldParameters*>(configs[1]->parameters)->maxAngle, 60.0f);
}

TEST_F(PlanePartsTest, CockpitShieldApproachesItsTargetByTwoPercentOfTheDifferencePerStep) {
    // The cast from QTask relies on the task lying at the very start of the part's structure.
    CockpitShield* shield = reinterpret_cast<CockpitShield*>(AddPart(Define("TASKTYPE_COCKPITSHIELD, 60")));
    EXPECT_EQ(shield->angle, 0.0f);  // shut at create, as the plane's canopy
    const float target = 60.0f * kDeg;
    plane_->canopyOpen = 1;
    float expected = 0.0f;
    // The target is 1.047 rad: the first step gives 0.0209, the second 0.0415, and after 50 steps
    // the angle is about 0.666. It must stay below the target throughout.
    for (int i = 0; i < 50; i++) {
        Task_SendEvent(&shield->magic.rigid.model.base.obj.task, QTASK_EVENT_RUN, nullptr);
        expected = target * 0.02f + expected * 0.98f;
        ASSERT_NEAR(shield->angle, expected, 1e-5f) << "step " << i;
        ASSERT_LT(shield->angle, target);
    }
    // Shut again: back by 2 % of what is left each step, never at once.
    plane_->canopyOpen = 0;
    const float open = shield->angle;
    Task_SendEvent(&shield->magic.rigid.model.base.obj.task, QTASK_EVENT_RUN, nullptr);
    EXPECT_NEAR(shield->angle, open * 0.98f, 1e-6f);
    // A canopy made on an open plane starts open.
    plane_->canopyOpen = 1;
    CockpitShield* second = reinterpret_cast<CockpitShield*>(AddPart(Define("TASKTYPE_COCKPITSHIELD, 60")));
    EXPECT_NEAR(second->angle, target, 1e-6f);
}

TEST_F(PlanePartsTest, AfterburnerFlameFollowsThrustAboveEightyOnePercent) {
    // The goal is (thrust - 0.81) x 2.2727273 and 0 up to that threshold. Thrust 1.0 gives about
    // 0.432 and 1.25 gives 1.0.
    const struct {
        float thrust, goal;
    } cases[] = {{0.0f, 0.0f}, {0.81f, 0.0f}, {1.0f, 0.19f * 2.2727273f}, {1.25f, 0.44f * 2.2727273f}};
    for (const auto& c : cases) EXPECT_NEAR(Afterburner_Goal(c.thrust), c.goal, 1e-5f) << c.thrust;

    Afterburner* burner = reinterpret_cast<Afterburner*>(AddPart(Define("TASKTYPE_AFTERBURNER")));
    EXPECT_EQ(burner->intensity, 0.0f);
    float expected = 0.0f;
    const float goal = Afterburner_Goal(1.25f);
    // After 20 steps the intensity is only about 0.33, and 0.33 x 1.4 is below 1, so the stretch
    // stays at its floor of 1 here. The scale may lie up to 0.2 above it.
    for (int i = 0; i < 20; i++) {
        Afterburner_Step(burner, 1.25f);
        expected = goal * 0.02f + expected * 0.98f;
        EXPECT_NEAR(burner->intensity, expected, 1e-5f);
        const float scaleY = burner->magic.rigid.model.scale.y;
        const float stretch = std::fmax(1.0f, expected * 1.4f);
        EXPECT_GE(scaleY, stretch);
        EXPECT_LT(scaleY, stretch + 0.2f);
    }
}

TEST_F(PlanePartsTest, AfterburnerDrawRecordCarriesItsMethodObjectAndColour) {
    Afterburner* burner = reinterpret_cast<Afterburner*>(AddPart(Define("TASKTYPE_AFTERBURNER")));
    // Set by hand so that the colour is known: 0.5 x 255 = 127.5 in each component.
    burner->intensity = 0.5f;
    QTask* task = &burner->magic.rigid.model.base.obj.task;
    Afterburner_Enter(task, nullptr);
    const AfterburnerDrawRecord* record = Afterburner_LastRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->header.method, Afterburner_RenderMethod);
    EXPECT_EQ(record->object, task);
    for (float c : record->colour) EXPECT_EQ(c, 127.5f);
    EXPECT_GE(record->queue, 1);
}

TEST_F(PlanePartsTest, AfterburnerRandomStreamRestartsWhenOneIsCreated) {
    Afterburner* first = reinterpret_cast<Afterburner*>(AddPart(Define("TASKTYPE_AFTERBURNER")));
    (void)first;
    RandomState seeded{0xC8FB1A07u, 0x39EA7756u, 0x7FF13CCDu};
    // Compared before the first draw, since drawing a number changes the state.
    EXPECT_EQ(Afterburner_Random()->s0, seeded.s0);
    const double a = Random_Fraction(Afterburner_Random());
    // The first draw has already moved the stream on, so an equal second draw shows that this
    // creation seeded it again.
    AddPart(Define("TASKTYPE_AFTERBURNER"));
    EXPECT_EQ(Random_Fraction(Afterburner_Random()), a);
}

TEST_F(PlanePartsTest, AfterburnerMethodIsInstalledInEveryModeAndTheOneTooManyIsFatal) {
    ASSERT_GE(Afterburner_RenderMethod, 0);
    EXPECT_STREQ(RenderMode_GetMethodName(Afterburner_RenderMethod), "AfterburnerPrimitive");
    int modes = 0;
    // The modes are counted through the user pointer, so the test cannot pass by visiting none.
    RenderMode_ForEach(
        [](const RenderModeInfo* mode, void* user) {
            EXPECT_NE(RenderMode_GetHandler(mode->index, Afterburner_RenderMethod), nullptr) << mode->name;
            ++*static_cast<int*>(user);
        },
        &modes);
    EXPECT_GT(modes, 0);

    Afterburner_DeleteTypeAndRenderMethod();
    std::vector<int32_t> claimed;
    // The real method was deleted first, so its slot is filled too. Only slots without a name are
    // claimed, and their ids are kept to be freed later.
    for (int i = 0; i < RENDERMODE_MAX_METHODS; i++) {
        if (RenderMode_GetMethodName(i) == nullptr) claimed.push_back(RenderMode_CreateMethod("Filler"));
    }
    EXPECT_FATAL(Afterburner_Register(), "RenderMode: Failed to create new method 'AfterburnerPrimitive'");
    Afterburner_DeleteTypeAndRenderMethod();
    // The fillers must be freed before registering again, or there would still be no slot for the
    // method.
    for (int32_t id : claimed) RenderMode_FreeMethod(id);
    Afterburner_Register();
    EXPECT_GE(Afterburner_RenderMethod, 0);
}

}  // namespace
