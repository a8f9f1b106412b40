// Cut-scenes running in the level: the Run, Reset, Start and Stop
// expressions and their edges, the camera filters each key asks for, the
// letter-box band, the editor's preview, the container's stop and the
// saved state.
#include <gtest/gtest.h>

#include <cstdint>

#include "cutscene_test.h"
#include "render/display.h"
#include "script/script_symbols.h"

namespace {

int32_t cutscene_runValue;
int32_t cutscene_starts;
int32_t cutscene_stops;

class CutSceneRunTest : public tv::CutSceneTest {
protected:
    static void SetUpTestSuite() {
        tv::CutSceneTest::SetUpTestSuite();
        Script_RegisterIntVariable("cutsceneRun", &cutscene_runValue);
        Script_RegisterIntVariable("cutsceneStarts", &cutscene_starts);
        Script_RegisterIntVariable("cutsceneStops", &cutscene_stops);
    }
    static void TearDownTestSuite() {
        for (const char* name : {"cutsceneRun", "cutsceneStarts", "cutsceneStops"}) {
            Script_RemoveSymbol(name);
        }
        tv::CutSceneTest::TearDownTestSuite();
    }
    void SetUp() override {
        tv::CutSceneTest::SetUp();
        cutscene_runValue = 1;
        cutscene_starts = 0;
        cutscene_stops = 0;
    }
    // A cut-scene run by "cutsceneRun" that counts its starts and stops, with one key of each filter kind given.
    CutScene* Counted(std::initializer_list<int32_t> filters, float duration = 2.0f) {
        CutScene* scene = NewScene();
        SetText(&scene->run.source, "cutsceneRun");
        SetText(&scene->startExpr.source, "cutsceneStarts = cutsceneStarts + 1");
        SetText(&scene->stopExpr.source, "cutsceneStops = cutsceneStops + 1");
        for (int32_t filter : filters) {
            Key(&scene->base.task,
                tv::CutSceneKeySpec{0, 0, 0, duration, 0, 0, 0, 1, 1, filter, 0, 0.25f, -1});
        }
        Update(&scene->base.task);
        return scene;
    }
};

// Run turning false runs Stop once; the filters stay through that frame and go on the first tick of another.
TEST_F(CutSceneRunTest, StopRunsOnceAndFiltersGoInALaterFrame) {
    CutScene* scene = Counted({CAMERAFILTER_TYPE_LINE});
    Run(&scene->base.task, 2);
    EXPECT_EQ(scene->isRun, 1);
    EXPECT_EQ(CountFilters(LineFilter_GetTypeID()), 1);
    EXPECT_EQ(cutscene_starts, 0);  // running from its first tick: no Start
    cutscene_runValue = 0;
    Run(&scene->base.task, 3);
    EXPECT_EQ(scene->isRun, 0);
    EXPECT_EQ(cutscene_stops, 1);
    EXPECT_EQ(CountFilters(LineFilter_GetTypeID()), 1);
    const int32_t tick = scene->tick;
    NextFrame();
    Run(&scene->base.task);
    EXPECT_EQ(CountAllFilters(), 0);
    EXPECT_EQ(cutscene_stops, 1);
    EXPECT_EQ(scene->tick, tick);  // a waiting cut-scene keeps its time
    // Running again: Start once; filters are made when a key becomes
    // current, so the same key running on brings none back.
    cutscene_runValue = 1;
    Run(&scene->base.task, 2);
    EXPECT_EQ(cutscene_starts, 1);
    EXPECT_EQ(CountAllFilters(), 0);
}

// Was running starts at 1: a cut-scene that does not run on its first tick runs its Stop there.
TEST_F(CutSceneRunTest, NotRunningOnTheFirstTickRunsStop) {
    cutscene_runValue = 0;
    CutScene* scene = Counted({CAMERAFILTER_TYPE_NONE});
    Run(&scene->base.task);
    EXPECT_EQ(cutscene_stops, 1);
    EXPECT_EQ(scene->tick, 0);
    Run(&scene->base.task, 3);
    EXPECT_EQ(cutscene_stops, 1);
    EXPECT_EQ(cutscene_starts, 0);
    EXPECT_EQ(CutScene_IsAnyRunning(), 0);
}

// Reset returns the tick and the finished flag to 0.
TEST_F(CutSceneRunTest, ResetStartsOver) {
    CutScene* scene = Counted({CAMERAFILTER_TYPE_NONE}, 1.0f);
    Run(&scene->base.task, 40);
    EXPECT_EQ(scene->isFinished, 1);
    SetText(&scene->reset.source, "1");
    Update(&scene->base.task);
    Run(&scene->base.task);
    EXPECT_EQ(scene->isFinished, 0);
    EXPECT_EQ(scene->tick, 1);
}

// Each FILTER value makes its filter under the viewport when the key becomes current.
TEST_F(CutSceneRunTest, KeysMakeTheirFilters) {
    struct Case {
        int32_t filter;
        int line, band, handicam;
    };
    const Case cases[] = {
        {CAMERAFILTER_TYPE_NONE, 0, 0, 0},
        {CAMERAFILTER_TYPE_LINE, 1, 0, 0},
        {CAMERAFILTER_TYPE_BAND, 0, 1, 0},
        {CAMERAFILTER_TYPE_BAND_UPDATE, 0, 1, 0},
        {CAMERAFILTER_TYPE_HANDICAM, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        const int32_t camera = CameraFilter_GetCameraNumber();
        CutScene* scene = Counted({c.filter});
        Run(&scene->base.task);
        EXPECT_EQ(CountFilters(LineFilter_GetTypeID()), c.line);
        EXPECT_EQ(CountFilters(BandFilter_GetTypeID()), c.band);
        EXPECT_EQ(CountFilters(HandiCamFilter_GetTypeID()), c.handicam);
        EXPECT_EQ(CountFilters(WideScreenFilter_GetTypeID()), 0);
        EXPECT_EQ(CameraFilter_GetCameraNumber() != camera, c.filter == CAMERAFILTER_TYPE_BAND_UPDATE);
        if (c.line) {
            LineFilter* line = reinterpret_cast<LineFilter*>(Task_FindChild(viewport, LineFilter_GetTypeID()));
            EXPECT_FLOAT_EQ(line->noise, 0.25f);  // the interpolated noise, every tick
        }
        Task_Delete(&scene->base.task);
        EXPECT_EQ(CountAllFilters(), 0);
    }
}

// A new key replaces the filters; keys of one kind in a row make a fresh one at each key change.
TEST_F(CutSceneRunTest, FiltersFollowTheCurrentKey) {
    CutScene* scene = NewScene();
    Key(&scene->base.task, tv::CutSceneKeySpec{0, 0, 0, 1, 0, 0, 0, 1, 1, CAMERAFILTER_TYPE_LINE, 0, 0, -1});
    Key(&scene->base.task, tv::CutSceneKeySpec{0, 0, 0, 1, 0, 0, 0, 1, 1, CAMERAFILTER_TYPE_HANDICAM, 0, 0, -1});
    Key(&scene->base.task, tv::CutSceneKeySpec{0, 0, 0, 1, 0, 0, 0, 1, 1, CAMERAFILTER_TYPE_NONE, 0, 0, -1});
    EvaluateAt(scene, 0);
    EXPECT_EQ(CountFilters(LineFilter_GetTypeID()), 1);
    EvaluateAt(scene, 30);
    EXPECT_EQ(CountFilters(LineFilter_GetTypeID()), 0);
    EXPECT_EQ(CountFilters(HandiCamFilter_GetTypeID()), 1);
    EvaluateAt(scene, 60);
    EXPECT_EQ(CountAllFilters(), 0);
    // Without a viewport no filter is made.
    CutScene_SetViewport(nullptr);
    EvaluateAt(scene, 0);
    EXPECT_EQ(CountAllFilters(), 0);
}

// Height factor 0.5 with a 2 s fade in: no band at t = 0; the band of the first tick with h < 1, never updated.
TEST_F(CutSceneRunTest, WideScreenBandFadesIn) {
    CutScene* scene = Counted({CAMERAFILTER_TYPE_NONE}, 10.0f);
    scene->heightFactor = 0.5f;
    scene->fadeInTime = 2.0f;
    Run(&scene->base.task);  // t = 0
    EXPECT_EQ(CountFilters(WideScreenFilter_GetTypeID()), 0);
    Run(&scene->base.task);  // t = 1/30 s
    ASSERT_EQ(CountFilters(WideScreenFilter_GetTypeID()), 1);
    const float height = static_cast<float>(Display_GetMode()->height) + 1.0f;
    const float f = (1.0f / 30.0f) / 2.0f;
    const float h = (1.0f - f) + f * 0.5f;
    WideScreenFilter* band = reinterpret_cast<WideScreenFilter*>(Task_FindChild(viewport, WideScreenFilter_GetTypeID()));
    EXPECT_NEAR(band->barHeight, (1.0f - h) * height * 0.5f + 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(band->height, height);
    const float first = band->barHeight;
    Run(&scene->base.task, 90);
    EXPECT_EQ(CountFilters(WideScreenFilter_GetTypeID()), 1);
    EXPECT_EQ(Task_FindChild(viewport, WideScreenFilter_GetTypeID()), &band->task);
    EXPECT_FLOAT_EQ(band->barHeight, first);
    // Negative fades count as none.
    CutScene* other = NewScene();
    other->fadeInTime = -3.0f;
    other->fadeOutTime = -1.0f;
    Update(&other->base.task);
    EXPECT_EQ(other->fadeInTime, 0.0f);
    EXPECT_EQ(other->fadeOutTime, 0.0f);
}

// The editor's timeline moves the camera and never makes, changes or deletes a filter.
TEST_F(CutSceneRunTest, PreviewMovesTheCameraOnly) {
    CutScene* scene = NewScene();
    scene->heightFactor = 0.5f;
    Key(&scene->base.task, tv::CutSceneKeySpec{0, 0, 0, 1, 0, 0, 0, 1, 1, CAMERAFILTER_TYPE_LINE, 0, 0, -1});
    Key(&scene->base.task, tv::CutSceneKeySpec{4096, 0, 0, 1, 0, 0, 0, 1, 1, CAMERAFILTER_TYPE_BAND, 0, 0, -1});
    ShowAt(scene, 0);
    EXPECT_DOUBLE_EQ(view.position.x, 0.0);
    ShowAt(scene, 30);
    EXPECT_DOUBLE_EQ(view.position.x, 4096.0);
    EXPECT_EQ(scene->preview, 1);
    EXPECT_EQ(CountAllFilters(), 0);
    // In play the same cut-scene makes them when a key becomes current; the
    // preview then leaves them as they are.
    scene->tick = 0;
    Run(&scene->base.task);
    EXPECT_EQ(CountFilters(LineFilter_GetTypeID()), 1);
    EXPECT_EQ(CountFilters(WideScreenFilter_GetTypeID()), 1);
    ShowAt(scene, 30);
    EXPECT_EQ(CountFilters(LineFilter_GetTypeID()), 1);
    EXPECT_EQ(CountFilters(BandFilter_GetTypeID()), 0);
    // Its container stopping removes the filters and stops it.
    Task_SendEvent(&scene->base.task, DynCubeObjRemove_Event, nullptr);
    EXPECT_EQ(CountAllFilters(), 0);
    EXPECT_EQ(scene->isRun, 0);
}

// A save made while it runs restores is run, is finished and the tick.
TEST_F(CutSceneRunTest, SavedStateRestoresProgress) {
    CutScene* scene = NewScene(41);
    Key(&scene->base.task, 0.0, 1.0f);
    Update(&scene->base.task);
    Run(&scene->base.task, 45);
    ASSERT_EQ(scene->isRun, 1);
    ASSERT_EQ(scene->isFinished, 1);
    const int32_t tick = scene->tick;
    SaveAndRestore([&] {
        scene->isRun = 0;
        scene->isFinished = 0;
        scene->tick = 7;
    });
    EXPECT_EQ(scene->isRun, 1);
    EXPECT_EQ(scene->isFinished, 1);
    EXPECT_EQ(scene->tick, tick);
    // The record holds the three values in that order.
    const std::string record = "\"CutScene\", 0, 41, TRUE, TRUE, " + std::to_string(tick) + ");";
    EXPECT_NE(ReadState().find(record), std::string::npos) << ReadState();
}

// The parameter list in the editor's order, and the saved-state list.
TEST_F(CutSceneRunTest, ParameterLists) {
    CutScene* scene = NewScene();
    ParamList* params = nullptr;
    Task_SendEvent(&scene->base.task, Param_GetParameterListEvent(), &params);
    ASSERT_NE(params, nullptr);
    const char* const names[] = {"Position", "Orientation", "Run", "Reset", "Time delta (seconds)",
                                 "Start time (seconds)", "Time scale", "Viewport height factor",
                                 "Viewport height factor fade in time", "Viewport height factor fade out time",
                                 "Time of day", "Start expression", "Stop expression"};
    ASSERT_EQ(params->count, 13);
    for (int i = 0; i < 13; i++) {
        EXPECT_STREQ(params->entries[i].name, names[i]) << i;
    }
    ParamList* saved = nullptr;
    Task_SendEvent(&scene->base.task, Serialize_GetSerializeParameterListEvent(), &saved);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->count, 3);
    EXPECT_STREQ(saved->entries[0].name, "isRun");
    EXPECT_STREQ(saved->entries[1].name, "isFinished");
    EXPECT_STREQ(saved->entries[2].name, "nTick");
    // Creation values.
    EXPECT_EQ(scene->timeScale, 1.0f);
    EXPECT_EQ(scene->heightFactor, 1.0f);
    EXPECT_EQ(scene->currentKey, -1);
    EXPECT_EQ(scene->wasRunning, 1);
    EXPECT_EQ(scene->stopFrame, -1);
}

}  // namespace
