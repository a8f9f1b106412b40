// The HUD on a dedicated server: the game screen makes its status screen
// whether or not there is a display, so a server without one makes it, runs
// it and deletes it with every level. It must come and go there, with the
// HUD pictures and font in the game folder, and leave nothing behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/app.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "human_test_support.h"
#include "menus/statusscreen.h"
#include "render/display.h"

namespace {

class StatusScreenDedicatedTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        htest::PlayerTest::SetUp();
        // The HUD archive the status screen loads ("STATUSSCREEN:").
        htest::ProvideHudArchive();
        graphics_ = App_IsGraphicsEnabled();
        App_SetDedicated(1);
    }
    void TearDown() override {
        // A dedicated server turns the graphics off: the next fixture draws again.
        App_SetDedicated(0);
        App_SetGraphicsEnabled(graphics_);
        htest::PlayerTest::TearDown();
        htest::RemoveHudArchive();
    }
    int graphics_ = 1;
};

// Made, run for a few steps and deleted with no display mode set, several
// times over (one per level the server plays): it is the current one while
// it lives, none afterwards, and from the second level on every block, task
// and resource it took is given back (the first may fill caches that stay).
TEST_F(StatusScreenDedicatedTest, ComesAndGoesWithoutADisplayLeavingNothing) {
    ASSERT_FALSE(Display_IsModeSet()) << "this case needs a process without a display";
    int blocks = 0, tasks = 0, resources = 0;
    for (int level = 0; level < 4; level++) {
        if (level == 1) {
            blocks = Mem_GetLiveCount();
            tasks = Task_GetCount();
            resources = Resource_Count();
        }
        QTask* screen = StatusScreen_New(level_);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(StatusScreen_GetCurrent(), screen);
        ASSERT_NE(StatusScreen_GetRecord(screen), nullptr);
        for (int step = 0; step < 3; step++) Task_SendEventNoArg(screen, QTASK_EVENT_RUN);
        Task_Delete(screen);
        EXPECT_EQ(StatusScreen_GetCurrent(), nullptr);
        if (level == 0) continue;
        EXPECT_EQ(Mem_GetLiveCount(), blocks) << "level " << level;
        EXPECT_EQ(Task_GetCount(), tasks) << "level " << level;
        EXPECT_EQ(Resource_Count(), resources) << "level " << level;
    }
    EXPECT_TRUE(tv::CapturedReports().fatals.empty());
}

}  // namespace
