// The wind: the current wind, its waves and clamps, the sample and the sway,
// and its clock over a long run.
#include <gtest/gtest.h>

#include <cmath>

#include "environment/wind.h"
#include "weather_test.h"

namespace {

class WindTest : public WeatherTest {
protected:
    void SetUp() override {
        WeatherTest::SetUp();
    }
    void TearDown() override {
        for (Wind* w : made) {
            Task_Delete(&w->task);
        }
        WeatherTest::TearDown();
    }
    std::vector<Wind*> made;
    Wind* Make() {
        made.push_back(reinterpret_cast<Wind*>(Task_Create(Wind_GetTypeID(), nullptr, nullptr)));
        return made.back();
    }
    void Delete(Wind* w) {
        made.erase(std::find(made.begin(), made.end(), w));
        Task_Delete(&w->task);
    }
    // A wind of only the waves a test sets: no gust, no constant, fixed second frequencies.
    Wind* Plain() {
        Wind* w = Make();
        w->mainAmplitude = w->gustAmplitude = w->constantStrength = 0.0f;
        w->gustLowerClamp = -100.0f;
        w->gustUpperClamp = 100.0f;
        w->phaseShift = 0.0f;
        w->secondaryMainFrequency = 0.25f;
        w->secondaryGustFrequency = 0.25f;
        return w;
    }
};

TEST_F(WindTest, TheFirstWindStaysCurrentUntilItGoes) {
    Wind* first = Make();
    EXPECT_EQ(Wind_GetCurrent(), first);
    EXPECT_FLOAT_EQ(first->mainAmplitude, 0.2f);
    EXPECT_FLOAT_EQ(first->gustAmplitude, 1.5f);
    EXPECT_FLOAT_EQ(first->gustUpperClamp, 1.0f);
    EXPECT_FLOAT_EQ(first->direction, 1.0f);
    Wind* second = Make();
    EXPECT_EQ(Wind_GetCurrent(), first);
    // The other wind's going leaves the level's wind in place.
    Delete(second);
    EXPECT_EQ(Wind_GetCurrent(), first);
    DynCubeObjRemoveData remove{world};
    Task_SendEvent(&first->task, DynCubeObjRemove_Event, &remove);
    EXPECT_EQ(Wind_GetCurrent(), nullptr);
    DynCubeObjRegisterData reg{0, world, 0};
    Task_SendEvent(&first->task, DynCubeObjRegister_Event, &reg);
    EXPECT_EQ(Wind_GetCurrent(), first);
    Delete(first);
    EXPECT_EQ(Wind_GetCurrent(), nullptr);
}

TEST_F(WindTest, UpdateMakesTheWaveLengthSecondFrequenciesAndDirection) {
    Wind* w = Make();
    w->direction = 0.5f;
    Update(&w->task);
    EXPECT_NEAR(w->waveLength, 1.5f * 81.92f, 1e-3f);
    EXPECT_GE(w->secondaryMainFrequency, 0.4f * 0.3f);
    EXPECT_LT(w->secondaryMainFrequency, 0.8f * 0.3f);
    EXPECT_GE(w->secondaryGustFrequency, 0.4f * 0.1f);
    EXPECT_LT(w->secondaryGustFrequency, 0.8f * 0.1f);
    EXPECT_FLOAT_EQ(w->cosine, std::cos(0.5f));
    EXPECT_FLOAT_EQ(w->sine, std::sin(0.5f));
    // Drawn once: a second update keeps them.
    const float f2 = w->secondaryMainFrequency;
    Update(&w->task);
    EXPECT_EQ(w->secondaryMainFrequency, f2);
    // Without a gust the main amplitude sets the length.
    w->gustAmplitude = 0.0f;
    w->mainAmplitude = 2.0f;
    Update(&w->task);
    EXPECT_NEAR(w->waveLength, 2.0f * 81.92f, 1e-3f);
}

TEST_F(WindTest, ZeroAmplitudesGiveNoWindAndAUnitWaveLength) {
    Wind* w = Plain();
    w->gustLowerClamp = 0.0f;
    Update(&w->task);
    EXPECT_EQ(w->waveLength, 1.0f);
    for (double x : {0.0, 0.3, 1.7, -12.5, 1e6}) {
        float c[2] = {-1.0f, -1.0f};
        Wind_Channels(x, c);
        EXPECT_EQ(c[0], 0.0f) << x;
        EXPECT_EQ(c[1], 0.0f) << x;
    }
}

TEST_F(WindTest, TheGustIsHeldBetweenItsClamps) {
    Wind* w = Plain();
    w->gustAmplitude = 10.0f;
    w->gustFrequency = 0.25f;
    w->gustUpperClamp = 0.5f;
    w->gustLowerClamp = -0.75f;
    Update(&w->task);
    float c[2];
    Wind_Channels(1.0, c);   // both gust waves at their crest: 10 before the clamp
    EXPECT_FLOAT_EQ(c[0], 0.5f);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
    Wind_Channels(3.0, c);   // both in their trough: -10
    EXPECT_FLOAT_EQ(c[0], -0.75f);
    EXPECT_FLOAT_EQ(c[1], -0.75f);
    w->constantStrength = 2.0f;
    Wind_Channels(1.0, c);
    EXPECT_FLOAT_EQ(c[1], 2.5f);
}

TEST_F(WindTest, ChannelZerosSecondWaveRunsAtTheProductOfTheFrequencies) {
    Wind* w = Plain();
    w->mainAmplitude = 2.0f;
    w->mainFrequency = 0.5f;
    w->secondaryMainFrequency = 0.25f;
    Update(&w->task);
    float c[2];
    // x = 2: sin(2 pi 0.5 2) = 0; channel 1's second wave sin(2 pi 0.25 2) = 0,
    // channel 0's sin(2 pi 0.125 2) = 1.
    Wind_Channels(2.0, c);
    EXPECT_NEAR(c[0], 1.0f, 1e-5f);
    EXPECT_NEAR(c[1], 0.0f, 1e-5f);
    // The phase shift moves only channel 0's first wave.
    w->phaseShift = WIND_TWO_PI / 4.0f;
    Wind_Channels(2.0, c);
    EXPECT_NEAR(c[0], 2.0f, 1e-5f);
    EXPECT_NEAR(c[1], 0.0f, 1e-5f);
}

TEST_F(WindTest, TheSampleGivesSlopesAndTheSwayAlongTheWind) {
    Wind* w = Plain();
    w->mainAmplitude = 1.0f;
    w->mainFrequency = 0.125f;
    w->secondaryMainFrequency = 0.125f;   // channel 0's second wave: 1/64
    w->direction = 0.0f;
    Update(&w->task);
    w->waveLength = 1.0f;
    Wind_Sample(10.0f, 99.0f, 2.0f);   // along the wind: x; lower point 8, upper 12
    const WindSample* s = Wind_GetLastSample();
    EXPECT_FLOAT_EQ(s->lowerAlong, 8.0f);
    float a[2], b[2];
    Wind_Channels(8.0, a);
    Wind_Channels(12.0, b);
    for (int c = 0; c < 2; c++) {
        EXPECT_FLOAT_EQ(s->lower[c], a[c]);
        EXPECT_FLOAT_EQ(s->upper[c], b[c]);
        EXPECT_FLOAT_EQ(w->slopes[c], (b[c] - a[c]) * 0.5f / 2.0f);
    }
    Vec3 d;
    const Vec3 top{12.0f, -5.0f, 40.0f};
    Wind_Displacement(&top, 1, &d);
    EXPECT_NEAR(d.x, a[1] + w->slopes[1] * 4.0f, 1e-5f);
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_EQ(d.z, 0.0f);
    // Turned a quarter: the sway runs along y.
    w->direction = WIND_TWO_PI / 4.0f;
    Update(&w->task);
    Wind_Sample(0.0f, 10.0f, 2.0f);
    Wind_Displacement(&top, 0, &d);
    EXPECT_NEAR(d.x, 0.0f, 1e-5f);
    EXPECT_NEAR(d.y, s->lower[0] + w->slopes[0] * (-5.0f - s->lowerAlong), 1e-4f);
}

TEST_F(WindTest, AFlatObjectHasNoSlope) {
    Wind* w = Make();
    Update(&w->task);
    Wind_Sample(1234.0f, -77.0f, 0.0f);
    EXPECT_EQ(w->slopes[0], 0.0f);
    EXPECT_EQ(w->slopes[1], 0.0f);
    Vec3 d;
    const Vec3 p{1500.0f, 0.0f, 0.0f};
    Wind_Displacement(&p, 0, &d);
    EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y));
}

TEST_F(WindTest, WithoutAWindTheLastSampleStaysAndNothingSways) {
    Wind* w = Make();
    Update(&w->task);
    Wind_Sample(100.0f, 200.0f, 50.0f);
    const WindSample before = *Wind_GetLastSample();
    Wind_ClearCurrent();
    Wind_Sample(-900.0f, 5.0f, 10.0f);
    const WindSample* after = Wind_GetLastSample();
    EXPECT_EQ(after->lowerAlong, before.lowerAlong);
    EXPECT_EQ(after->lower[0], before.lower[0]);
    EXPECT_EQ(after->upper[1], before.upper[1]);
    Vec3 d{1, 1, 1};
    const Vec3 p{0, 0, 0};
    Wind_Displacement(&p, 0, &d);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, 0.0f);
    float c[2] = {1, 1};
    Wind_Channels(0.5, c);
    EXPECT_EQ(c[0], 0.0f);
}

// A float clock summing 1/30 per step drifts off and then stalls; the step
// count keeps every step.
TEST_F(WindTest, TheClockCountsStepsOverALongRun) {
    Make();
    const int64_t start = Wind_GetClockSteps();
    constexpr int STEPS = 200000;
    float summed = 0.0f;
    for (int i = 0; i < STEPS; i++) {
        Wind_Step();
        summed += 0.033333335f;
    }
    EXPECT_EQ(Wind_GetClockSteps() - start, STEPS);
    EXPECT_DOUBLE_EQ(Wind_GetClock() - static_cast<double>(start) / 30.0, STEPS / 30.0);
    EXPECT_GT(std::fabs(summed - STEPS / 30.0), 0.01) << "the float sum this replaces";
}

// Each live wind advances the clock one step per level step, current or
// not; its own Run does nothing, so that a wind under a running container
// does not step twice.
TEST_F(WindTest, EveryLiveWindAdvancesTheClockOncePerStep) {
    Wind* first = Make();
    const int64_t start = Wind_GetClockSteps();
    Wind_Step();
    EXPECT_EQ(Wind_GetClockSteps() - start, 1);
    Task_SendEventNoArg(&first->task, QTASK_EVENT_RUN);
    EXPECT_EQ(Wind_GetClockSteps() - start, 1);
    Wind* second = Make();
    Wind_Step();
    EXPECT_EQ(Wind_GetClockSteps() - start, 3);
    Delete(second);
    Delete(first);
    Wind_Step();
    EXPECT_EQ(Wind_GetClockSteps() - start, 3);
}

TEST_F(WindTest, TheParametersAreTheTenSavedOnesInOrder) {
    ParamList* list = ParamList_GetForType(Wind_GetTypeID());
    ASSERT_NE(list, nullptr);
    const char* names[] = {"Main Frequency",    "Gust Frequency",   "Main Amplitude",   "Gust Amplitude",
                           "Constant Strength", "Gust Lower Clamp", "Gust Upper Clamp",
                           "Phase shift between morph channels", "Wind direction", "Preview"};
    ASSERT_EQ(list->count, 10);
    for (int i = 0; i < 10; i++) {
        EXPECT_STREQ(list->entries[i].name, names[i]);
        EXPECT_TRUE(list->entries[i].flags & PARAM_FLAG_SAVE) << names[i];
    }
}

}  // namespace
