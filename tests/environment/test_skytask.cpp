// The sky task: its two values, its parameter list and its place in the
// world's always-drawn list.
#include <gtest/gtest.h>

#include <cstddef>

#include "../world/anim_test.h"
#include "core/param.h"
#include "environment/skytask.h"
#include "world/cubeworld.h"

namespace {

// Exercises a task that hooks itself into the world's always-drawn list through a link embedded in
// it. Make creates one under the fixture's level and casts it to SkyTask, so the tests can read
// its fields and the list head directly. The list is shared state: tests delete their own tasks or
// leave them to TearDown, which empties the level before the base fixture is torn down.
class SkyTaskTest : public AnimTest {
protected:
    // Runs before SetUp, so the flags are in place when AnimTest::SetUp starts.
    SkyTaskTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    void SetUp() override {
        AnimTest::SetUp();
    }
    void TearDown() override {
        Task_DeleteChildren(level);
        AnimTest::TearDown();
    }
    SkyTask* Make() { return reinterpret_cast<SkyTask*>(Task_Create(SkyTask_GetTypeID(), level, nullptr)); }
};

TEST_F(SkyTaskTest, CreationZeroesTheValuesAndLinksAtTheHeadOfTheAlwaysDrawnList) {
    SkyTask* first = Make();
    EXPECT_EQ(first->world, world);
    EXPECT_EQ(first->gammaRotation, 0.0f);
    EXPECT_EQ(first->zDisplacement, 0.0f);
    EXPECT_EQ(world->alwaysDrawn, &first->link);
    SkyTask* second = Make();
    EXPECT_EQ(world->alwaysDrawn, &second->link);
    EXPECT_EQ(second->link.next, &first->link);
    // The list entry is the task itself, so the per-frame Enter reaches it.
    EXPECT_EQ(reinterpret_cast<QTask*>(second), &second->link.obj.task);
    Task_SendEvent(&second->link.obj.task, QTASK_EVENT_ENTER, nullptr);   // does nothing
    // Removes the head while another entry follows, so the head must move to first and first's
    // prev must become null.
    Task_Delete(&second->link.obj.task);
    EXPECT_EQ(world->alwaysDrawn, &first->link);
    EXPECT_EQ(first->link.prev, nullptr);
    Task_Delete(&first->link.obj.task);
    EXPECT_EQ(world->alwaysDrawn, nullptr);
}

TEST_F(SkyTaskTest, WithoutAWorldNothingIsLinked) {
    // Clears only the current world; the fixture's own pointer still reaches the list checked
    // below.
    Game_SetCurrentWorld(nullptr);
    SkyTask* sky = Make();
    EXPECT_EQ(sky->world, nullptr);
    EXPECT_EQ(world->alwaysDrawn, nullptr);
    Task_Delete(&sky->link.obj.task);
    Game_SetCurrentWorld(world);
}

TEST_F(SkyTaskTest, TheTwoValuesAreItsSavedParametersInOrder) {
    ParamList* list = ParamList_GetForType(SkyTask_GetTypeID());
    ASSERT_NE(list, nullptr);
    // Stops the test here on a wrong count, before entries[0] and entries[1] are indexed.
    ASSERT_EQ(list->count, 2);
    EXPECT_STREQ(list->entries[0].name, "Z Displacement");
    EXPECT_EQ(list->entries[0].type, ParamType_GetReal32());
    EXPECT_EQ(list->entries[0].offset, int32_t(offsetof(SkyTask, zDisplacement)));
    EXPECT_STREQ(list->entries[1].name, "Gamma Rotation");
    EXPECT_EQ(list->entries[1].type, ParamType_GetAngle());
    EXPECT_EQ(list->entries[1].offset, int32_t(offsetof(SkyTask, gammaRotation)));
    for (int i = 0; i < 2; i++) {
        EXPECT_NE(list->entries[i].flags & PARAM_FLAG_SAVE, 0);
    }
    // The values stay as they are placed: the task's events change nothing.
    SkyTask* sky = Make();
    // Nonzero values, so a handler that reset them to the creation zeros would show.
    sky->zDisplacement = 120.0f;
    sky->gammaRotation = 1.25f;
    Task_SendEvent(&sky->link.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    Task_SendEvent(&sky->link.obj.task, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(sky->zDisplacement, 120.0f);
    EXPECT_EQ(sky->gammaRotation, 1.25f);
}

}  // namespace
