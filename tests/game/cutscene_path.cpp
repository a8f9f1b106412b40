// Cut-scenes along their key path: key timing and the end of the path, the
// Hermite curve against the textbook basis, the order keys are collected
// in, angle unwrapping, keys that are not smoothed, a single key, the time
// delta, shake, time of day, the view's priority and the bound on keys.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cutscene_test.h"
#include "script/script_symbols.h"

namespace {

/*
The reference curve: the cubic Hermite basis h00, h10, h01, h11 on the
segment from key 1 to key 2, with the tangents the cut-scene uses (the
neighbours' difference scaled to the segment before, zero where two key
times coincide).
*/
double CutScenePathReference(const double y[4], const double s[4], double t) {
    const double m1 = s[2] == s[0] ? 0.0 : (y[2] - y[0]) / (s[2] - s[0]) * (s[1] - s[0]);
    const double m2 = s[3] == s[1] ? 0.0 : (y[3] - y[1]) / (s[3] - s[1]) * (s[2] - s[1]);
    const double u = s[2] == s[1] ? 0.0 : (t - s[1]) / (s[2] - s[1]);
    const double h00 = 2 * u * u * u - 3 * u * u + 1;
    const double h10 = u * u * u - 2 * u * u + u;
    const double h01 = -2 * u * u * u + 3 * u * u;
    const double h11 = u * u * u - u * u;
    return h00 * y[1] + h10 * m1 + h01 * y[2] + h11 * m2;
}

using CutScenePathTest = tv::CutSceneTest;

// Two keys of 3 s at time scale 2: the second starts at 6 s, the path ends at 12 s.
TEST_F(CutScenePathTest, TimeScaleStretchesKeysAndThePathEnds) {
    CutScene* scene = NewScene();
    scene->timeScale = 2.0f;
    Key(&scene->base.task, 0.0, 3.0f);
    Key(&scene->base.task, 4096.0, 3.0f);
    CutSceneKeyList list;
    EXPECT_FLOAT_EQ(CutScene_CollectKeys(&list, Task_GetFirstChild(&scene->base.task), scene->timeScale), 12.0f);
    ASSERT_EQ(list.count, 2);
    EXPECT_FLOAT_EQ(list.keys[1].start, 6.0f);

    ShowAt(scene, 360);  // t = 12 s: the end, not past it
    EXPECT_EQ(scene->isFinished, 0);
    EXPECT_EQ(scene->tick, 360);
    EXPECT_EQ(scene->currentKey, 1);
    ShowAt(scene, 361);  // t = 12.03 s
    EXPECT_EQ(scene->isFinished, 1);
    EXPECT_EQ(scene->tick, 360);
    // Past the end the stored key is dropped, so the last key counts as new again.
    EXPECT_EQ(scene->currentKey, 1);
    // The second key is the view at the end.
    EXPECT_DOUBLE_EQ(view.position.x, 4096.0);

    // In play the tick then moves on by one and is held back at every later tick.
    scene->isFinished = 0;
    scene->tick = 361;
    Run(&scene->base.task);
    EXPECT_EQ(scene->isFinished, 1);
    EXPECT_EQ(scene->tick, 361);
}

// The curve itself against the textbook basis, including times that coincide.
TEST_F(CutScenePathTest, HermiteMatchesTheBasisForm) {
    struct Case {
        double y[4];
        double s[4];
    };
    const Case cases[] = {
        {{0, 4096, 2048, 8192}, {0, 1, 3, 4.5}},
        {{-5, 10, 10, -20}, {0, 0, 2, 2}},      // first and last keys repeated: zero tangents
        {{1, 1, 1, 1}, {0, 0.5, 1, 1.5}},        // a constant stays constant
        {{3, -7, 11, 0.25}, {2, 2.5, 2.5, 4}},   // a segment of no length: its first key
    };
    for (const Case& c : cases) {
        for (double t = c.s[1] - 0.5; t <= c.s[2] + 0.5; t += 0.125) {
            SCOPED_TRACE(t);
            const double got = CutScene_HermiteValue(c.y[0], c.y[1], c.y[2], c.y[3], c.s[0], c.s[1], c.s[2], c.s[3], t);
            EXPECT_NEAR(got, CutScenePathReference(c.y, c.s, t), 1e-9 * (1.0 + std::fabs(got)));
        }
    }
}

// The view along four smoothed keys follows the reference curve of the keys around each time.
TEST_F(CutScenePathTest, ViewFollowsTheReferenceCurve) {
    CutScene* scene = NewScene();
    const double x[4] = {0, 4096, 2048, 8192};
    const float durations[4] = {1.0f, 2.0f, 1.5f, 1.0f};
    const double starts[4] = {0.0, 1.0, 3.0, 4.5};
    for (int i = 0; i < 4; i++) {
        Key(&scene->base.task, x[i], durations[i]);
    }
    for (int tick = 0; tick <= 165; tick += 5) {
        SCOPED_TRACE(tick);
        ShowAt(scene, tick);
        const double t = static_cast<double>(static_cast<float>(tick) / 30.0f);
        int c = 0;
        for (int i = 0; i < 4; i++) {
            if (starts[i] <= t) c = i;
        }
        auto at = [](int i) { return i < 0 ? 0 : (i > 3 ? 3 : i); };
        const double y[4] = {x[at(c - 1)], x[at(c)], x[at(c + 1)], x[at(c + 2)]};
        const double s[4] = {starts[at(c - 1)], starts[at(c)], starts[at(c + 1)], starts[at(c + 2)]};
        EXPECT_NEAR(view.position.x, CutScenePathReference(y, s, t), 1e-6);
        EXPECT_EQ(view.position.y, 0.0);
    }
}

// Keys are collected depth first, parent before children, each starting where the one before ended.
TEST_F(CutScenePathTest, KeysAreCollectedDepthFirst) {
    CutScene* scene = NewScene();
    EditCamera* a = Key(&scene->base.task, 1, 1.0f);
    EditCamera* a1 = Key(&a->base.task, 2, 2.0f);
    EditCamera* a1x = Key(&a1->base.task, 3, 4.0f);
    EditCamera* a2 = Key(&a->base.task, 4, 8.0f);
    Task_Create(QTask_GetTypeID(), &a->base.task, nullptr);  // not a key: skipped
    EditCamera* b = Key(&scene->base.task, 5, 16.0f);
    CutSceneKeyList list;
    EXPECT_FLOAT_EQ(CutScene_CollectKeys(&list, &a->base.task, 1.0f), 31.0f);
    const EditCamera* order[] = {a, a1, a1x, a2, b};
    const float starts[] = {0, 1, 3, 7, 15};
    ASSERT_EQ(list.count, 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(list.keys[i].camera, order[i]) << i;
        EXPECT_FLOAT_EQ(list.keys[i].start, starts[i]) << i;
    }
}

// Each angle is brought within pi of the previous key's, and the key keeps the result.
TEST_F(CutScenePathTest, AnglesUnwrapTheShortWay) {
    CutScene* scene = NewScene();
    const float twoPi = static_cast<float>(MATH_TWO_PI);
    EditCamera* first = Key(&scene->base.task, tv::CutSceneKeySpec{0, 0, 0, 1, 3.0f, -3.0f, 0.5f, 1, 1, 0, 0, 0, -1});
    EditCamera* second =
        Key(&scene->base.task, tv::CutSceneKeySpec{0, 0, 0, 1, -3.0f, 3.0f, 0.5f + 7 * twoPi, 1, 1, 0, 0, 0, -1});
    EditCamera* third =
        Key(&scene->base.task, tv::CutSceneKeySpec{0, 0, 0, 1, 3.0f, 1e30f, 0.25f, 1, 1, 0, 0, 0, -1});
    ShowAt(scene, 0);
    EXPECT_FLOAT_EQ(first->alpha, 3.0f);
    EXPECT_FLOAT_EQ(second->alpha, -3.0f + twoPi);
    EXPECT_FLOAT_EQ(second->beta, 3.0f - twoPi);
    EXPECT_NEAR(second->gamma, 0.5f, 1e-4f);
    // The previous key's stored value is the reference for the next.
    EXPECT_NEAR(third->alpha, 3.0f, 1e-6f);
    // An absurd angle from a file ends within pi of its neighbour instead of looping.
    EXPECT_LE(std::fabs(third->beta - second->beta), static_cast<float>(MATH_PI) + 1e-3f);
}

// A single key: the view stands on it, before, during and after its duration.
TEST_F(CutScenePathTest, SingleKeyHoldsStill) {
    CutScene* scene = NewScene();
    Key(&scene->base.task, tv::CutSceneKeySpec{1000, 2000, 3000, 2, 0.25f, 0.5f, 0.75f, 1.2f, 1, 0, 0, 0, -1});
    Matrix33 expected;
    Matrix_FromAngles(&expected, 0.25f, 0.5f, 0.75f);
    for (int tick : {0, 1, 30, 59, 60, 61, 200}) {
        SCOPED_TRACE(tick);
        ShowAt(scene, tick);
        EXPECT_DOUBLE_EQ(view.position.x, 1000.0);
        EXPECT_DOUBLE_EQ(view.position.y, 2000.0);
        EXPECT_DOUBLE_EQ(view.position.z, 3000.0);
        EXPECT_FLOAT_EQ(view.fieldOfView, 1.2f);
        for (int i = 0; i < 9; i++) {
            EXPECT_NEAR(view.orientation.m[i], expected.m[i], 1e-6f);
        }
    }
}

// Without "Smooth to next" the view holds the key for its whole duration and jumps at the next start.
TEST_F(CutScenePathTest, UnsmoothedKeyHoldsThenJumps) {
    CutScene* scene = NewScene();
    Key(&scene->base.task, 100.0, 2.0f, 0);
    Key(&scene->base.task, 900.0, 2.0f, 0);
    Key(&scene->base.task, 5000.0, 2.0f, 0);
    for (int tick : {0, 1, 30, 59}) {
        ShowAt(scene, tick);
        EXPECT_DOUBLE_EQ(view.position.x, 100.0) << tick;
    }
    for (int tick : {60, 61, 119}) {
        ShowAt(scene, tick);
        EXPECT_DOUBLE_EQ(view.position.x, 900.0) << tick;
    }
    ShowAt(scene, 120);
    EXPECT_DOUBLE_EQ(view.position.x, 5000.0);

    // Only the previous key unsmoothed: the segment leaves its key with a zero tangent.
    CutScene* other = NewScene();
    Key(&other->base.task, 0.0, 1.0f, 0);
    Key(&other->base.task, 1000.0, 1.0f, 1);
    Key(&other->base.task, 3000.0, 1.0f, 1);
    Key(&other->base.task, 3000.0, 1.0f, 1);
    ShowAt(other, 33);  // t = 1.1 s, s = 0.1 of the second segment
    const double y[4] = {1000, 1000, 3000, 3000};
    const double s[4] = {1, 1, 2, 3};
    EXPECT_NEAR(view.position.x, CutScenePathReference(y, s, static_cast<double>(33.0f / 30.0f)), 1e-6);
}

// A negative time delta runs the tick back down to 0, never below; a positive one advances by seconds.
TEST_F(CutScenePathTest, TimeDeltaMovesTheTick) {
    CutScene* scene = NewScene();
    Key(&scene->base.task, 0.0, 100.0f);
    SetText(&scene->timeDelta.source, "-1");
    scene->startTime = 1.5f;
    Update(&scene->base.task);
    EXPECT_EQ(scene->tick, 45);
    Run(&scene->base.task);
    EXPECT_EQ(scene->tick, 15);
    Run(&scene->base.task);
    EXPECT_EQ(scene->tick, 0);
    Run(&scene->base.task);
    EXPECT_EQ(scene->tick, 0);

    SetText(&scene->timeDelta.source, "0.5");
    Update(&scene->base.task);
    Run(&scene->base.task, 2);
    EXPECT_EQ(scene->tick, 45 + 30);

    // No expression: one tick a step. A huge delta holds at the end instead of wrapping.
    SetText(&scene->timeDelta.source, "");
    Update(&scene->base.task);
    Run(&scene->base.task, 3);
    EXPECT_EQ(scene->tick, 48);
    SetText(&scene->timeDelta.source, "1e12");
    Update(&scene->base.task);
    Run(&scene->base.task, 2);
    EXPECT_GE(scene->tick, 0);
    EXPECT_EQ(scene->isFinished, 1);
}

// Shake: six draws of the cut-scene's own generator every evaluation; three move the camera.
TEST_F(CutScenePathTest, ShakeDrawsFromItsOwnGenerator) {
    CutScene* scene = NewScene();
    Key(&scene->base.task, tv::CutSceneKeySpec{8192, 0, 0, 10, 0, 0, 0, 1, 1, 0, 0.5f, 0, -1});
    uint32_t a = 0xC8FB1A07u, b = 0x39EA7756u, c = 0x7FF13CCDu;
    auto draw = [&]() {
        c ^= a >> 7;
        b ^= c;
        a += b;
        return 0.5 - static_cast<double>(a & 0xFFFFu) / 65536.0;
    };
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        double d[6];
        for (double& value : d) value = draw();
        ShowAt(scene, 30);
        EXPECT_NEAR(view.position.x, 8192.0 + d[0] * 0.5 * 4096.0, 1e-6);
        EXPECT_NEAR(view.position.y, d[1] * 0.5 * 4096.0, 1e-6);
        EXPECT_NEAR(view.position.z, d[2] * 0.5 * 4096.0, 1e-6);
        Matrix33 expected;
        Matrix_FromAngles(&expected, static_cast<float>(d[5] * 0.5) * 0.5340708f,
                          static_cast<float>(d[4] * 0.5) * 0.5340708f, static_cast<float>(d[3] * 0.5) * 0.5340708f);
        for (int i = 0; i < 9; i++) {
            EXPECT_NEAR(view.orientation.m[i], expected.m[i], 1e-5f);
        }
    }
    // Without shake the generator still advances six draws a view.
    scene = NewScene();
    Key(&scene->base.task, 0.0, 10.0f);
    uint32_t before[3];
    CutScene_GetShakeState(before);
    a = before[0], b = before[1], c = before[2];
    for (int i = 0; i < 6; i++) draw();
    ShowAt(scene, 0);
    uint32_t after[3];
    CutScene_GetShakeState(after);
    EXPECT_EQ(after[0], a);
    EXPECT_EQ(after[1], b);
    EXPECT_EQ(after[2], c);
}

// The view is offered at 1000 with the interpolated time of day; a key's -1 takes the cut-scene's.
TEST_F(CutScenePathTest, ViewPriorityAndTimeOfDay) {
    CutScene* scene = NewScene();
    scene->timeOfDay = 18.0f;
    Key(&scene->base.task, tv::CutSceneKeySpec{0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0, 0, -1});
    Key(&scene->base.task, tv::CutSceneKeySpec{0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0, 0, 6.0f});
    ShowAt(scene, 0);
    EXPECT_FLOAT_EQ(view.priority, 1000.0f);
    EXPECT_FLOAT_EQ(view.timeOfDay, 18.0f);
    EXPECT_EQ(view.owner, nullptr);
    ShowAt(scene, 60);
    EXPECT_FLOAT_EQ(view.timeOfDay, 6.0f);
    // The player's camera offered in the same frame does not take the view.
    Vec3d elsewhere{1, 2, 3};
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    FirstPerson_SubmitView(static_cast<int32_t>(Screen_GetFrameCount()), &view, nullptr, &elsewhere, &identity, 1.0f,
                           1.0f, 300.0f, nullptr, 0);
    EXPECT_DOUBLE_EQ(view.position.x, 0.0);
    // A cut-scene without keys offers nothing.
    FirstPerson_ResetView(&view);
    ShowAt(NewScene(), 0);
    EXPECT_EQ(view.offers, 0);
}

// More than 100 keys: the first 100 make the path, with one warning however often it is evaluated.
TEST_F(CutScenePathTest, AtMostOneHundredKeys) {
    CutScene* scene = NewScene();
    for (int i = 0; i < 150; i++) {
        Key(&scene->base.task, 100.0 * i, 1.0f);
    }
    ShowAt(scene, 99 * 30);
    EXPECT_DOUBLE_EQ(view.position.x, 9900.0);
    EXPECT_EQ(scene->isFinished, 0);
    ShowAt(scene, 100 * 30 + 1);
    EXPECT_EQ(scene->isFinished, 1);
    EXPECT_EQ(scene->tick, 3000);
    ShowAt(scene, 10);
    int warnings = 0;
    for (const std::string& text : tv::CapturedReports().warnings) {
        warnings += text.find("more than 100 camera keys") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(warnings, 1);
}

// The script variables read the fields; the cut-scene-running flag follows running cut-scenes.
TEST_F(CutScenePathTest, ScriptVariablesAndRunningFlag) {
    CutScene* scene = NewScene(40);
    Key(&scene->base.task, 0.0, 10.0f);
    Update(&scene->base.task);
    Run(&scene->base.task, 3);
    EXPECT_EQ(Eval("CutScene_40.nTick"), 3.0);
    EXPECT_EQ(Eval("CutScene_40.isRun"), 1.0);
    EXPECT_EQ(Eval("CutScene_40.isFinished"), 0.0);
    EXPECT_EQ(Eval("TASKTYPE_CUTSCENE"), static_cast<double>(CutScene_GetTaskType()));
    EXPECT_EQ(CutScene_IsAnyRunning(), 1);
    CutScene_SetAnyRunning(0);
    EXPECT_EQ(CutScene_IsAnyRunning(), 0);
    // The keys read the tick as the cut-scene's value.
    EXPECT_EQ(EditCamera_GetCutSceneValue(Task_GetFirstChild(&scene->base.task)), 3);
    Task_Delete(&scene->base.task);
    EXPECT_EQ(Eval("CutScene_40.nTick"), 0.0);
}

}  // namespace
