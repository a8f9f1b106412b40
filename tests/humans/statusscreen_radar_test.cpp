// The HUD's radar range follows the local player's zoom keys: each press
// (not each held step) moves it one notch of 112.5 m, and it never leaves
// 50 m to 500 m however the keys are pressed or held.
#include <gtest/gtest.h>

#include "core/qtask.h"
#include "human_test_support.h"
#include "humans/playerstates.h"
#include "menus/statusscreen.h"

namespace {

class StatusScreenRadarTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        htest::PlayerTest::SetUp();
        htest::ProvideHudArchive();
    }
    void TearDown() override {
        htest::PlayerTest::TearDown();
        htest::RemoveHudArchive();
    }
    // One step of the status screen with the zoom channels as given (and last step's values kept).
    void Step(QTask* screen, bool zoomIn, bool zoomOut) {
        Human* h = H();
        h->avLastChannel[HPCHANNEL_ZOOM_IN] = h->avChannel[HPCHANNEL_ZOOM_IN];
        h->avLastChannel[HPCHANNEL_ZOOM_OUT] = h->avChannel[HPCHANNEL_ZOOM_OUT];
        h->avChannel[HPCHANNEL_ZOOM_IN] = zoomIn ? 1.0f : 0.0f;
        h->avChannel[HPCHANNEL_ZOOM_OUT] = zoomOut ? 1.0f : 0.0f;
        Task_SendEventNoArg(screen, QTASK_EVENT_RUN);
    }
};

TEST_F(StatusScreenRadarTest, RangeStaysWithinItsLimits) {
    ASSERT_EQ(HumanPlayer_GetLocal(), player_);
    QTask* screen = StatusScreen_New(level_);
    ASSERT_NE(screen, nullptr);
    StatusScreen* r = StatusScreen_GetRecord(screen);
    const float metre = 4096.0f;
    EXPECT_FLOAT_EQ(r->radarRange, 50.0f * metre);
    // Held zoom-out for many steps: one notch only.
    for (int i = 0; i < 20; i++) Step(screen, false, true);
    EXPECT_FLOAT_EQ(r->radarRange, 162.5f * metre);
    // Ten separate presses: up to 500 m and no further.
    for (int i = 0; i < 10; i++) {
        Step(screen, false, false);
        Step(screen, false, true);
        EXPECT_LE(r->radarRange, 500.0f * metre);
    }
    EXPECT_FLOAT_EQ(r->radarRange, 500.0f * metre);
    // Both pressed together at the top: in and out cancel.
    Step(screen, false, false);
    Step(screen, true, true);
    EXPECT_FLOAT_EQ(r->radarRange, 500.0f * metre);
    // Ten presses in: down to 50 m and no lower.
    for (int i = 0; i < 10; i++) {
        Step(screen, false, false);
        Step(screen, true, false);
        EXPECT_GE(r->radarRange, 50.0f * metre);
    }
    EXPECT_FLOAT_EQ(r->radarRange, 50.0f * metre);
    Task_Delete(screen);
}

}  // namespace
