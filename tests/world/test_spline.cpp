// Spline curves: initialisation and its repairs, the reads inside and
// outside the span, the small-speed cut, re-targeting and the fatal read type.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_test.h"
#include "world/spline.h"

namespace {

std::vector<std::string>* spline_logged;
void SplineTest_Log(const char* line) { spline_logged->emplace_back(line); }

class SplineCurveTest : public EngineTest {
protected:
    std::vector<std::string> logged;
    void SetUp() override {
        EngineTest::SetUp();
        spline_logged = &logged;
        Spline_SetLogHandler(SplineTest_Log);
    }
    void TearDown() override {
        Spline_SetLogHandler(nullptr);
        spline_logged = nullptr;
        EngineTest::TearDown();
    }
    // A curve from (0,0,0) moving 10 units/ms along x to (1000,0,0) with the same speed, over 100 ms at t0.
    static Spline Line(uint32_t t0) {
        Spline s{};
        const Vec3d p0{0, 0, 0}, t{10, 0, 0}, p1{1000, 0, 0};
        Spline_Initialize(&s, 100, &p0, &t, &p1, &t, t0);
        return s;
    }
};

TEST_F(SplineCurveTest, NonPositiveDurationIsRepairedAndLogged) {
    Spline s{};
    const Vec3d p{1, 2, 3}, t{0, 0, 0};
    Spline_Initialize(&s, -5, &p, &t, &p, &t, 1000);
    EXPECT_EQ(s.duration, 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Spline_Initialize: Emergency fix. a was -5. Set to 1.\n");
    Spline_Initialize(&s, 0, &p, &t, &p, &t, 1000);
    EXPECT_EQ(s.duration, 1);
    EXPECT_EQ(logged.size(), 2u);
    EXPECT_TRUE(std::isfinite(s.x.c2) && std::isfinite(s.x.c3));
}

// A timer past 2^31 ms (a server up for 25 days) is not "repaired": the
// start time stays, and reads by signed difference still work across the wrap.
TEST_F(SplineCurveTest, StartTimesPastTheSignedLimitAreKept) {
    for (uint32_t t0 : {0x80000000u, 0xFFFFFFFFu, 0xFFFFFFC0u}) {
        Spline s = Line(t0);
        EXPECT_EQ(s.startTime, t0);
        EXPECT_TRUE(logged.empty());
        Vec3d p, d;
        Spline_EvalAtTime(&s, t0 + 50u, &p, &d);  // wraps past 2^32 for the last one
        EXPECT_NEAR(p.x, 500.0, 1e-6);
        EXPECT_NEAR(d.x, 10.0, 1e-9);
        Spline_EvalAtTime(&s, t0 - 10u, &p, &d);
        EXPECT_NEAR(p.x, -100.0, 1e-6);
    }
}

TEST_F(SplineCurveTest, EndsReadInsideTheSpan) {
    // A curve whose polynomial differs from both extrapolations just past its ends.
    Spline s{};
    const Vec3d p0{0, 0, 0}, t0{0, 20, 0}, p1{5000, 0, 0}, t1{30, 0, 0};
    Spline_Initialize(&s, 200, &p0, &t0, &p1, &t1, 10000);
    Vec3d p, d;
    Spline_EvalAtTime(&s, 10000, &p, &d);
    EXPECT_NEAR(p.x, 0.0, 1e-9);
    EXPECT_NEAR(d.y, 20.0, 1e-9);
    Spline_EvalAtTime(&s, 10200, &p, &d);
    EXPECT_NEAR(p.x, 5000.0, 1e-6);
    EXPECT_NEAR(d.x, 30.0, 1e-6);
    // Inside matches the plain polynomial at both ends.
    Vec3d q, e;
    Spline_Eval(&s, 10200, &q, &e);
    EXPECT_EQ(p.x, q.x);
    Spline_Eval(&s, 10000, &q, &e);
    Spline_EvalAtTime(&s, 10000, &p, &d);
    EXPECT_EQ(p.x, q.x);
}

TEST_F(SplineCurveTest, ExtrapolationStopsAtFiveDurations) {
    Spline s = Line(5000);
    Vec3d p, d;
    // End at 5100 (x = 1000), slope 10/ms; it grows until 5000 + 500.
    Spline_EvalAtTime(&s, 5300, &p, &d);
    EXPECT_NEAR(p.x, 3000.0, 1e-6);
    Spline_EvalAtTime(&s, 5500, &p, &d);
    EXPECT_NEAR(p.x, 5000.0, 1e-6);
    for (uint32_t later : {5501u, 6000u, 1000000u}) {
        Spline_EvalAtTime(&s, later, &p, &d);
        EXPECT_NEAR(p.x, 5000.0, 1e-6) << later;
        EXPECT_NEAR(d.x, 10.0, 1e-9);
    }
    // Read type 1 always extrapolates after the end, even before the start.
    Spline_EvalByReadType(&s, 5050, SPLINE_READ_AFTER_END, &p, &d);
    EXPECT_NEAR(p.x, 500.0, 1e-6);
    // Read type 2 always extrapolates before the start.
    Spline_EvalByReadType(&s, 5200, SPLINE_READ_BEFORE_START, &p, &d);
    EXPECT_NEAR(p.x, 2000.0, 1e-6);
}

TEST_F(SplineCurveTest, SlowEndSpeedsGiveZeroDerivative) {
    Spline s{};
    const Vec3d p0{0, 0, 0}, slow{0.6, 0.6, 0.0}, p1{100, 0, 0};  // |slow| = 0.85 units/ms
    Spline_Initialize(&s, 100, &p0, &slow, &p1, &slow, 0);
    Vec3d p, d;
    Spline_EvalAtTime(&s, 400, &p, &d);
    EXPECT_EQ(d.x, 0.0);
    EXPECT_EQ(d.y, 0.0);
    EXPECT_EQ(d.z, 0.0);
    EXPECT_NEAR(p.x, 100.0, 1e-9);  // stays at the end point
    EXPECT_NEAR(p.y, 0.0, 1e-9);
    Spline_EvalAtTime(&s, uint32_t(-50), &p, &d);
    EXPECT_NEAR(p.x, 0.0, 1e-9);  // and at the start before it
    // Exactly one unit per millisecond is kept.
    const Vec3d unit{1.0, 0.0, 0.0};
    Spline_Initialize(&s, 100, &p0, &unit, &p1, &unit, 0);
    EXPECT_EQ(Spline_EvalDerivative(&s, 0.0).x, 1.0);
}

TEST_F(SplineCurveTest, ClearedRecordStartsAtTheTarget) {
    Spline s{};
    const Vec3d target{100, 200, 300}, tangent{3, -6, 9};
    const int32_t a = 40;
    Spline_SetTarget(&s, SPLINE_READ_BY_TIME, 777, &target, &tangent, a);
    EXPECT_EQ(s.duration, a);
    EXPECT_EQ(s.startTime, 777u);
    const double T[3] = {3, -6, 9};
    const SplineAxis* axes[3] = {&s.x, &s.y, &s.z};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(axes[i]->c1, T[i], 1e-12);
        EXPECT_NEAR(axes[i]->c2, -3.0 * T[i] / a, 1e-12);
        EXPECT_NEAR(axes[i]->c3, 2.0 * T[i] / (double(a) * a), 1e-12);
    }
    Vec3d p, d;
    Spline_EvalAtTime(&s, 777 + a, &p, &d);
    EXPECT_NEAR(p.x, 100.0, 1e-9);
    EXPECT_NEAR(p.z, 300.0, 1e-9);
}

TEST_F(SplineCurveTest, RetargetingKeepsValueAndSlope) {
    Spline s = Line(0);
    Vec3d before, slope;
    Spline_EvalAtTime(&s, 30, &before, &slope);
    const Vec3d p1{0, 5000, 0}, t1{0, 20, 0};
    Spline_SetTarget(&s, SPLINE_READ_BY_TIME, 30, &p1, &t1, 250);
    EXPECT_EQ(s.startTime, 30u);
    EXPECT_EQ(s.duration, 250);
    Vec3d after, slope2;
    Spline_EvalAtTime(&s, 30, &after, &slope2);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(slope2.x, slope.x, 1e-9);
    Spline_EvalAtTime(&s, 280, &after, &slope2);
    EXPECT_NEAR(after.y, 5000.0, 1e-6);
    EXPECT_NEAR(slope2.y, 20.0, 1e-6);
}

TEST_F(SplineCurveTest, UnknownReadTypeIsFatal) {
    Spline s = Line(0);
    Vec3d p, d;
    const Vec3d p1{0, 0, 0};
    EXPECT_FATAL(Spline_EvalByReadType(&s, 10, 3, &p, &d), "Unknow spline read type used");
    EXPECT_FATAL(Spline_Read(&s, -1, 10, &p1, &p1, 100), "Unknow spline read type used");
    EXPECT_FATAL(Spline_ReadAtCurrentTime(&s, 3), "Unknow spline read type used");
}

}  // namespace
