// Timer and platform probes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/pc_probe.h"
#include "core/timer.h"
#include "engine_test.h"

namespace {

// The tests move this clock by hand. TearDown does not reset it, so a test that depends on a value
// must assign it.
uint64_t fakeCount;
// What the fake counter returns; 0 makes it report failure.
int fakeWorks = 1;

int FakeCounter(uint64_t* count) {
    *count = fakeCount;
    return fakeWorks;
}

// The counter source and its base are state that outlives a test, so each test's end has to undo
// them.
class TimerTest : public EngineTest {
protected:
    void TearDown() override {
        // The fake goes before Timer_Init runs, because after the failing-counter test it still
        // answers 0.
        Timer_SetCounterSource(nullptr, 0);
        // Takes a new base; otherwise later readings would subtract one that came from the fake.
        Timer_Init();
        fakeWorks = 1;
        EngineTest::TearDown();
    }
};

}  // namespace

// The result is count * 1000 / frequency, rounded down. A zero frequency gives 0 instead of a
// division by zero.
TEST(Timer, CountsToMilliseconds) {
    struct Case {
        uint64_t count;
        uint64_t frequency;
        uint32_t ms;
    } cases[] = {
        {1000000, 1000000, 1000},
        {999999, 1000000, 999},  // truncated, not rounded
        {0, 1000000, 0},
        {1500, 1000, 1500},
        {3579545, 3579545, 1000},
        {1, 0, 0},  // no frequency
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Timer_CountsToMilliseconds(c.count, c.frequency), c.ms) << c.count << "/" << c.frequency;
    }
    // The quotient-and-remainder split does not overflow for huge counts.
    const uint64_t big = 0x7FFFFFFFFFFFFFFFull;
    const uint64_t frequency = 1000000000ull;
    // The product needs more than 64 bits (about 9.2e21), so the reference value is worked out in
    // 128.
    unsigned __int128 exact = static_cast<unsigned __int128>(big) * 1000u / frequency;
    // The exact answer, about 9.2e12 ms, does not fit 32 bits either; the function must return its
    // low 32 bits.
    EXPECT_EQ(Timer_CountsToMilliseconds(big, frequency), static_cast<uint32_t>(exact));
}

// At 1000000 counts per second a millisecond is 1000 counts. After 1000999 counts the time is
// still 1000; one more count makes it 1001.
TEST_F(TimerTest, MillisecondsFromAnInjectedCounter) {
    Timer_SetCounterSource(FakeCounter, 1000000);
    fakeCount = 5000000;  // the base
    // The base is read here, so fakeCount has to be set first.
    Timer_Init();
    EXPECT_EQ(Timer_GetTime(), 0u);
    fakeCount += 1000000;
    EXPECT_EQ(Timer_GetTime(), 1000u);
    fakeCount += 999;
    EXPECT_EQ(Timer_GetTime(), 1000u);
    fakeCount += 1;
    EXPECT_EQ(Timer_GetTime(), 1001u);
}

// The difference is taken modulo 2^32 and read as signed. In the first row the times are
// 0xFFFFFFFB and 5, and 5 - 0xFFFFFFFB wraps to 10. The last row crosses 0x80000000, where a plain
// signed comparison would change sign.
TEST_F(TimerTest, DifferencesSurviveTheWrap) {
    Timer_SetCounterSource(FakeCounter, 1000);  // one count per millisecond
    // With a base of 0 the time equals the low 32 bits of the count.
    fakeCount = 0;
    Timer_Init();
    struct Case {
        uint64_t earlier;
        uint64_t later;
        int32_t difference;
    } cases[] = {
        {0xFFFFFFFBull, 0x100000005ull, 10},  // the millisecond value wraps between them
        {0x100000005ull, 0xFFFFFFFBull, -10},
        {100, 100, 0},
        {0x17FFFFFF0ull, 0x180000010ull, 32},
    };
    for (const Case& c : cases) {
        fakeCount = c.earlier;
        uint32_t t1 = Timer_GetTime();
        fakeCount = c.later;
        uint32_t t2 = Timer_GetTime();
        EXPECT_EQ(Timer_Diff(t2, t1), c.difference) << c.earlier;
    }
    // The base is subtracted in 32-bit arithmetic as well.
    fakeCount = 0xFFFFFFF0ull;
    Timer_Init();
    fakeCount = 0x100000010ull;
    // 0x10 - 0xFFFFFFF0 wraps to 0x20, which is 32.
    EXPECT_EQ(Timer_GetTime(), 32u);
}

TEST_F(TimerTest, TickWithoutACounterAndFailingCounter) {
    // No counter frequency: the millisecond tick is used.
    Timer_SetCounterSource(FakeCounter, 0);
    Timer_Init();
    uint32_t t1 = Timer_GetTime();
    uint32_t t2 = Timer_GetTime();
    // Two quick readings may fall on the same tick, so zero is accepted.
    EXPECT_GE(Timer_Diff(t2, t1), 0);

    // A counter that stops answering is fatal.
    Timer_SetCounterSource(FakeCounter, 1000);
    // Runs while the fake still works, so the failure below belongs to Timer_GetTime and not to
    // taking the base.
    Timer_Init();
    fakeWorks = 0;
    EXPECT_FATAL(Timer_GetTime(), "GetPerformanceCounter called and no performance counter in system");
}

TEST_F(TimerTest, SystemClockMovesForward) {
    Timer_Init();
    uint32_t t1 = Timer_GetTime();
    uint32_t t2 = Timer_GetTime();
    EXPECT_GE(Timer_Diff(t2, t1), 0);
    uint64_t c1 = Timer_ReadCycleCounter();
    uint64_t c2 = Timer_ReadCycleCounter();
    EXPECT_GE(c2, c1);
}

TEST(Probes, DirectXVersion) {
    // A video driver without OpenGL cannot open the graphics device: 0,
    // which the start-up refuses.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // Copied because a later setenv may invalidate the pointer that getenv returned.
    std::string saved = driver ? driver : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EQ(PC_GetDirectXVersion(), 0);
    if (driver) {
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    } else {
        unsetenv("SDL_VIDEODRIVER");
    }
    // An installed probe answers instead.
    PC_SetDirectXProbe([] { return 0x801; });
    EXPECT_EQ(PC_GetDirectXVersion(), 0x801);
    PC_SetDirectXProbe([] { return 0x800; });
    // A second value shows that a probe's answer is not remembered from the call before.
    EXPECT_EQ(PC_GetDirectXVersion(), 0x800);
    PC_SetDirectXProbe(nullptr);
    // The driver variable has been put back by now, so this 0 has to come from the first query,
    // made under the dummy driver.
    EXPECT_EQ(PC_GetDirectXVersion(), 0);  // the platform's answer is kept
}

TEST(Probes, CPUFeaturesAndFileTimes) {
    PC_DetectCPUFeatures();
    const CPUFeatures* features = PC_GetCPUFeatures();
    ASSERT_NE(features, nullptr);
#if defined(__x86_64__)
    // Every 64-bit x86 processor has them.
    EXPECT_EQ(features->hasCPUID, 1);
    EXPECT_EQ(features->hasMMX, 1);
    EXPECT_EQ(features->hasSSE, 1);
    EXPECT_EQ(features->hasSSE2, 1);
#endif
    PC_SetTruncatingRounding();
    EXPECT_EQ(static_cast<int>(2.9f), 2);
    // Truncation goes toward zero; rounding down would give -3.
    EXPECT_EQ(static_cast<int>(-2.9f), -2);

    // The last pair differs above bit 31: comparing the low halves alone would give the opposite
    // order.
    struct Case {
        uint64_t a, b;
        int order;
    } cases[] = {{1, 2, -1}, {2, 1, 1}, {5, 5, 0}, {0x100000000ull, 0xFFFFFFFFull, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(PC_CompareFileTime(c.a, c.b), c.order);
    }
}
