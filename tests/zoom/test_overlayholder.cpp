// The overlay holder: the overlay it shows while its visible expression is
// non-zero, the infrared switches it drives, bad overlay types; and the
// status screen's per-frame StatusDisplay to the local player's handler.
#include <gtest/gtest.h>

#include "menus/statusscreen.h"
#include "weapons/binocularoverlay.h"
#include "weapons/laserdesignatoroverlay.h"
#include "weapons/overlayholder.h"
#include "zoom_test_support.h"

namespace {

class OverlayHolderTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        htest::PlayerTest::SetUp();
        ZoomOverlay_SetInfraredSwitches(0);
        holder_ = reinterpret_cast<OverlayHolder*>(Task_Create(OverlayHolder_Type, level_, nullptr));
    }
    void TearDown() override {
        if (holder_ != nullptr) Task_Delete(&holder_->task);
        ZoomOverlay_SetInfraredSwitches(0);
        htest::PlayerTest::TearDown();
    }
    // Sets the expressions (NULL: empty) and the overlay type, compiles, and runs one step.
    void Configure(const char* visible, const char* infrared, int32_t type) {
        ztest::SetExpression(&holder_->visibleExpression, visible);
        ztest::SetExpression(&holder_->infraredExpression, infrared);
        holder_->overlayType = type;
        Task_SendEvent(&holder_->task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    void Run() { Task_SendEvent(&holder_->task, QTASK_EVENT_RUN, nullptr); }
    OverlayHolder* holder_ = nullptr;
};

TEST_F(OverlayHolderTest, DefaultsAndConstants) {
    EXPECT_EQ(holder_->showDistance, 1);
    EXPECT_EQ(holder_->visible, 0);
    EXPECT_EQ(holder_->overlayType, OVERLAY_BINOCULAR);
    EXPECT_EQ(htest::Constant("OVERLAY_BINOCULAR"), 0);
    EXPECT_EQ(htest::Constant("OVERLAY_ZOOM"), 1);
    EXPECT_EQ(htest::Constant("OVERLAY_SNIPER"), 2);
    EXPECT_EQ(htest::Constant("OVERLAY_LASERDESIGNATOR"), 3);
    EXPECT_EQ(htest::Constant("TASKTYPE_SNIPEROVERLAY"), SniperOverlay_Type);
    EXPECT_EQ(htest::Constant("TASKTYPE_AUGSNIPEROVERLAY"), AugSniperOverlay_Type);
    EXPECT_EQ(htest::Constant("TASKTYPE_ZOOM"), Zoom_Type);
    EXPECT_EQ(htest::Constant("TASKTYPE_THERMOSIGHT"), ThermoSight_Type);
}

// Each kind makes its own overlay type while visible.
TEST_F(OverlayHolderTest, EachKindShowsItsOverlay) {
    struct Case {
        int32_t kind;
        uint16_t type;
    };
    const Case cases[] = {{OVERLAY_BINOCULAR, BinocularOverlay_Type},
                          {OVERLAY_ZOOM, ZoomOverlay_Type},
                          {OVERLAY_SNIPER, SniperOverlay_Type},
                          {OVERLAY_LASERDESIGNATOR, LaserDesignatorOverlay_Type}};
    for (const Case& c : cases) {
        Configure("1", nullptr, c.kind);
        Run();
        QTask* overlay = OverlayHolder_GetOverlay(holder_);
        ASSERT_NE(overlay, nullptr) << c.kind;
        EXPECT_EQ(overlay->type, c.type) << c.kind;
        Run();
        EXPECT_EQ(OverlayHolder_GetOverlay(holder_), overlay) << "made once, kind " << c.kind;
        Configure("0", nullptr, c.kind);
        Run();
        EXPECT_EQ(OverlayHolder_GetOverlay(holder_), nullptr) << c.kind;
    }
}

// OVERLAY_ZOOM draws nothing but drives the switches; 1 -> 0 deletes the
// overlay and clears both switches at once.
TEST_F(OverlayHolderTest, ZoomOverlayDrivesTheSwitchesAndHidingClearsThem) {
    Configure("1", "1", OVERLAY_ZOOM);
    Run();
    ASSERT_NE(OverlayHolder_GetOverlay(holder_), nullptr);
    EXPECT_EQ(InfraredViewFlag, 1);
    EXPECT_EQ(ZoomOverlay_GetRenderInfrared(), 1);
    if (ztest::DisplayReady()) {
        QTask* overlay = OverlayHolder_GetOverlay(holder_);
        ztest::Frame frame = ztest::DrawFrame(100, [&] { Task_SendEvent(overlay, StatusDisplay_Event, nullptr); });
        for (auto [x, y] : {std::pair{4, 4}, std::pair{320, 240}, std::pair{512, 240}, std::pair{635, 475}}) {
            EXPECT_TRUE(frame.Clear(x, y, 100)) << x << "," << y;
        }
    }
    Configure("0", "1", OVERLAY_ZOOM);
    Run();
    EXPECT_EQ(OverlayHolder_GetOverlay(holder_), nullptr);
    EXPECT_EQ(InfraredViewFlag, 0);
    EXPECT_EQ(ZoomOverlay_GetRenderInfrared(), 0);
}

// An empty visible expression shows nothing; a kind outside the four shows
// nothing (the infrared expression still applies while visible).
TEST_F(OverlayHolderTest, EmptyExpressionOrUnknownKindShowsNothing) {
    struct Case {
        const char* visible;
        int32_t kind;
        int infrared;
    };
    const Case cases[] = {{nullptr, OVERLAY_SNIPER, 0}, {"", OVERLAY_ZOOM, 0}, {"1", 4, 1}, {"1", -1, 1},
                          {"1", 1000, 1}};
    for (const Case& c : cases) {
        ZoomOverlay_SetInfraredSwitches(0);
        Configure(c.visible, "1", c.kind);
        Run();
        EXPECT_EQ(OverlayHolder_GetOverlay(holder_), nullptr) << c.kind;
        EXPECT_EQ(holder_->visible, c.visible != nullptr && c.visible[0] != '\0' ? 1 : 0) << c.kind;
        EXPECT_EQ(InfraredViewFlag, c.infrared) << c.kind;
    }
}

// Deleting the holder deletes its overlay and clears both switches.
TEST_F(OverlayHolderTest, DeletingTheHolderHides) {
    Configure("2.7", "1", OVERLAY_SNIPER);
    Run();
    EXPECT_EQ(holder_->visible, 2);
    QTask* overlay = OverlayHolder_GetOverlay(holder_);
    ASSERT_NE(overlay, nullptr);
    QTaskRef* watch = Task_NewRef(overlay);
    Task_Delete(&holder_->task);
    holder_ = nullptr;
    EXPECT_EQ(QTaskRef_GetTask(watch), nullptr);
    Task_ReleaseRef(watch);
    EXPECT_EQ(InfraredViewFlag, 0);
}

// Every status-screen draw sends StatusDisplay, with its record of the
// viewport size, to the local player's weapon handler, whose zoomed overlay draws.
TEST_F(OverlayHolderTest, StatusScreenSendsStatusDisplayEachFrame) {
    htest::ProvideHudArchive();
    QTask* screen = StatusScreen_New(level_);
    ASSERT_NE(screen, nullptr);
    StatusScreen* record = StatusScreen_GetRecord(screen);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->self, screen);
    EXPECT_EQ(StatusScreen_GetRecord(level_), nullptr);
    const int32_t before = StatusScreen_GetDisplayCount();
    for (int frame = 0; frame < 3; frame++) StatusScreen_SendStatusDisplay(record);
    EXPECT_EQ(StatusScreen_GetDisplayCount() - before, 3);
    EXPECT_GT(record->viewWidth, 0);
    EXPECT_GT(record->viewHeight, 0);
    Task_Delete(screen);
}

}  // namespace
