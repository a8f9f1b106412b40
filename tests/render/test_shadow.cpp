// Simple ground shadows: the grey level fading with height, the square laid
// in the direction source's frame, growth toward the target size and the
// polygon list the shadow owns.
#include <gtest/gtest.h>

#include <cmath>

#include "core/qtask.h"
#include "engine_test.h"
#include "render/direct3d.h"
#include "render/polylist.h"
#include "render/rendermode.h"
#include "render/shadow.h"
#include "world/magicobj.h"
#include "world/qobj.h"

namespace {

TEST(SimpleShadowAlpha, FadesWithHeightWithinItsBounds) {
    struct Case {
        float height, maximum, alpha;
    } cases[] = {
        {0, 4096, 0.8f},       // on the ground
        {1024, 4096, 0.6f},    // (1 - 0.25) x 0.8
        {2048, 4096, 0.4f},
        {3000, 4096, 0.3f},    // 0.214 raised to the floor
        {8192, 4096, 0.3f},    // above the maximum
        {-4096, 4096, 1.0f},   // below the ground: 1.6 lowered to 1
        {100, 0, 0.3f},        // no maximum: the floor
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Shadow_Alpha(c.height, c.maximum), c.alpha, 1e-5f) << c.height << " of " << c.maximum;
    }
}

class SimpleShadow : public EngineTest {
protected:
    static constexpr unsigned kParts = tv::ENGINE_DEVICES | tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    Vec3d position{1000, 2000, 3000};
    int32_t on = 1, alsoOn = 1;
    float height = 1024.0f;
    float up[3] = {0.0f, 0.0f, 1.0f};
    Shadow* shadow = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        // The devices, the object layer and the engine's types (shadows and
        // the magic objects' events among them).
        tv::Engine_Start(kParts);
        shadow = Shadow_Create(&position, nullptr, &on, &alsoOn, &height, up, 4096.0f, 500.0f, nullptr);
    }
    void TearDown() override {
        if (shadow != nullptr) {
            Task_Delete(&shadow->task);
        }
        tv::Engine_Stop(kParts);
        EngineTest::TearDown();
    }
    void Enter() { Task_SendEvent(&shadow->task, MagicObjEnter_Event, nullptr); }
};

TEST_F(SimpleShadow, CreatesItsTwoTriangleList) {
    ASSERT_NE(shadow->list, nullptr);
    EXPECT_EQ(shadow->list->count, 2);
    EXPECT_EQ(shadow->list->polygons, shadow->polygons);
    EXPECT_EQ(shadow->list->cull, 1);
    EXPECT_EQ(shadow->list->drawFlags, SHADOW_LIST_VALUE);
    EXPECT_EQ(shadow->polygons[0].positions[2], shadow->corners[2]);
    EXPECT_EQ(shadow->polygons[1].positions[1], shadow->corners[3]);
    EXPECT_EQ(shadow->polygons[1].colours[0], shadow->colour);
    EXPECT_FLOAT_EQ(shadow->polygons[1].uv[2], 1.0f);
}

TEST_F(SimpleShadow, EnterLaysTheSquareAndFadesTheGrey) {
    Texture* texture = reinterpret_cast<Texture*>(&height);  // only carried, never read here
    Shadow_SetTexture(texture, shadow);
    Enter();
    // Alpha 0.6 at a quarter of the maximum height, times the grey 0.9.
    for (float c : shadow->colour) EXPECT_NEAR(c, 0.54f, 1e-5f);
    // The direction is +z: the square lies in x-y, 10 units along z.
    for (const auto& corner : shadow->corners) {
        EXPECT_NEAR(std::fabs(corner[0]), 500.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(corner[1]), 500.0f, 1e-3f);
        EXPECT_NEAR(corner[2], 10.0f, 1e-3f);
    }
    EXPECT_EQ(shadow->polygons[0].texture, texture);
    EXPECT_EQ(shadow->polygons[1].texture, texture);
    EXPECT_EQ(shadow->list->base.obj.position.y, 2000.0);
    // The own grey level replaces 0.9.
    Shadow_SetGrey(shadow, 0.5f);
    Enter();
    for (float c : shadow->colour) EXPECT_NEAR(c, 0.3f, 1e-5f);
}

TEST_F(SimpleShadow, NothingChangesWhileEitherFlagIsOff) {
    Enter();
    const float before = shadow->colour[0];
    height = 0.0f;
    alsoOn = 0;
    Enter();
    EXPECT_EQ(shadow->colour[0], before);
}

TEST_F(SimpleShadow, SizeGrowsTowardTheTargetByTheStep) {
    Shadow_SetGrowth(shadow, 530.0f, 10.0f);
    for (float expected : {510.0f, 520.0f, 530.0f, 530.0f}) {
        Task_SendEvent(&shadow->task, QTASK_EVENT_RUN, nullptr);
        EXPECT_FLOAT_EQ(shadow->size, expected);
    }
}

TEST_F(SimpleShadow, DeletingTheShadowDeletesItsList) {
    QTaskRef* list = Task_NewRef(&shadow->list->base.obj.task);
    ASSERT_NE(QTaskRef_GetTask(list), nullptr);
    Task_Delete(&shadow->task);
    shadow = nullptr;
    EXPECT_EQ(QTaskRef_GetTask(list), nullptr);
    Task_ReleaseRef(list);
}

}  // namespace
