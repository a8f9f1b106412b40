// Spline curves: cubic Hermite segments over time that smooth motion
// arriving in jumps.
#include "world/spline.h"

#include <cmath>
#include <cstdio>

#include "core/pc_error.h"
#include "core/timer.h"
#include "net/netlog.h"
#include "world/editorobj.h"

namespace {

void Spline_LogToNetwork(const char* line) { NetManager_Log("%s", line); }

SplineLogFn spline_log = Spline_LogToNetwork;

// The value of one axis at u, in Horner form.
double SplineAxis_Value(const SplineAxis& a, double u) { return ((a.c3 * u + a.c2) * u + a.c1) * u + a.c0; }

Vec3d Spline_Value(const Spline* s, double u) {
    return Vec3d{SplineAxis_Value(s->x, u), SplineAxis_Value(s->y, u), SplineAxis_Value(s->z, u)};
}

// u: milliseconds since the start, by signed difference (correct across the
// timer's wrap while the two lie less than 2^31 ms apart).
int32_t Spline_Relative(const Spline* s, uint32_t time) { return Timer_Diff(time, s->startTime); }

[[noreturn]] void Spline_BadReadType() { PC_Fatal("Unknow spline read type used"); }

}  // namespace

void Spline_SetLogHandler(SplineLogFn handler) { spline_log = handler != nullptr ? handler : Spline_LogToNetwork; }

/*
Spline_InitAxis: the unit-interval Hermite segment through p0 and p1 with
the tangents scaled to the duration, then brought back to milliseconds:
c2 = 3 p1/a^2 - 3 p0/a^2 - 2 t0/a - t1/a, c3 = 2 p0/a^3 + t0/a^2 - 2 p1/a^3 + t1/a^2.
*/
void Spline_InitAxis(SplineAxis* axis, int32_t duration, double p0, double t0, double p1, double t1) {
    const double a = double(duration);
    HermiteSegmentD unit;
    HermiteSegment_Init(&unit, p0, p1, t0 * a, t1 * a);
    const double f = 1.0 / a;
    axis->c0 = p0;
    axis->c1 = t0;
    axis->c2 = unit.b * f * f;
    axis->c3 = unit.a * f * f * f;
}

/*
Spline_Initialize: a duration of 0 or less would divide by zero, so it is
repaired to 1 with a line in the network log. The start time is kept as
given: it is a wrapping timer value, and a "negative" one only means the
timer has run past 2^31 ms, which the signed differences handle.
*/
uint32_t Spline_Initialize(Spline* spline, int32_t duration, const Vec3d* p0, const Vec3d* t0, const Vec3d* p1,
                           const Vec3d* t1, uint32_t startTime) {
    if (duration <= 0) {
        char line[SPLINE_LOG_LINE];
        std::snprintf(line, sizeof(line), "Spline_Initialize: Emergency fix. a was %d. Set to 1.\n", duration);
        spline_log(line);
        duration = 1;
    }
    Spline_InitAxis(&spline->x, duration, p0->x, t0->x, p1->x, t1->x);
    Spline_InitAxis(&spline->y, duration, p0->y, t0->y, p1->y, t1->y);
    Spline_InitAxis(&spline->z, duration, p0->z, t0->z, p1->z, t1->z);
    spline->duration = duration;
    spline->startTime = startTime;
    return startTime;
}

/*
Spline_EvalDerivative: the slope at u; slower than one unit per
millisecond reads as standing still.
*/
Vec3d Spline_EvalDerivative(const Spline* spline, double u) {
    auto slope = [u](const SplineAxis& a) { return a.c1 + u * (3.0 * a.c3 * u + 2.0 * a.c2); };
    Vec3d d{slope(spline->x), slope(spline->y), slope(spline->z)};
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < SPLINE_MIN_SPEED) {
        d = Vec3d{0.0, 0.0, 0.0};
    }
    return d;
}

void Spline_Eval(const Spline* spline, uint32_t time, Vec3d* position, Vec3d* derivative) {
    const double u = double(Spline_Relative(spline, time));
    *position = Spline_Value(spline, u);
    *derivative = Spline_EvalDerivative(spline, u);
}

void Spline_EvalBeforeStart(const Spline* spline, uint32_t time, Vec3d* position, Vec3d* derivative) {
    const double u = double(Spline_Relative(spline, time));
    const Vec3d d = Spline_EvalDerivative(spline, 0.0);
    *position = Vec3d{spline->x.c0 + d.x * u, spline->y.c0 + d.y * u, spline->z.c0 + d.z * u};
    *derivative = d;
}

/*
Spline_EvalAfterEnd: the end point moved along the end slope, for at most
four durations past the end (five from the start), then it stays put.
*/
void Spline_EvalAfterEnd(const Spline* spline, uint32_t time, Vec3d* position, Vec3d* derivative) {
    const int64_t limit = int64_t(SPLINE_EXTRAPOLATION_DURATIONS) * spline->duration;
    int64_t e = Spline_Relative(spline, time);
    if (e > limit) {
        e = limit;
    }
    const double a = double(spline->duration);
    const double past = double(e) - a;
    const Vec3d end = Spline_Value(spline, a);
    const Vec3d d = Spline_EvalDerivative(spline, a);
    *position = Vec3d{end.x + d.x * past, end.y + d.y * past, end.z + d.z * past};
    *derivative = d;
}

void Spline_EvalAtTime(const Spline* spline, uint32_t time, Vec3d* position, Vec3d* derivative) {
    const int32_t u = Spline_Relative(spline, time);
    if (u < 0) {
        Spline_EvalBeforeStart(spline, time, position, derivative);
    } else if (u > spline->duration) {
        Spline_EvalAfterEnd(spline, time, position, derivative);
    } else {
        Spline_Eval(spline, time, position, derivative);
    }
}

void Spline_EvalByReadType(const Spline* spline, uint32_t time, int32_t readType, Vec3d* position,
                           Vec3d* derivative) {
    switch (readType) {
    case SPLINE_READ_BY_TIME:
        Spline_EvalAtTime(spline, time, position, derivative);
        return;
    case SPLINE_READ_AFTER_END:
        Spline_EvalAfterEnd(spline, time, position, derivative);
        return;
    case SPLINE_READ_BEFORE_START:
        Spline_EvalBeforeStart(spline, time, position, derivative);
        return;
    default:
        Spline_BadReadType();
    }
}

Vec3d Spline_ReadAtCurrentTime(const Spline* spline, int32_t readType) {
    Vec3d position, derivative;
    Spline_EvalByReadType(spline, Timer_GetTime(), readType, &position, &derivative);
    return position;
}

/*
Spline_Read: continues the curve from where it is at the time (value and
slope) towards the new end, so the motion has no jump.
*/
void Spline_Read(Spline* spline, int32_t readType, uint32_t time, const Vec3d* p1, const Vec3d* t1,
                 int32_t duration) {
    Vec3d position, derivative;
    Spline_EvalByReadType(spline, time, readType, &position, &derivative);
    Spline_Initialize(spline, duration, &position, &derivative, p1, t1, time);
}

void Spline_SetTarget(Spline* spline, int32_t readType, uint32_t time, const Vec3d* target, const Vec3d* tangent,
                      int32_t duration) {
    if (spline->duration <= 0) {
        Spline_Initialize(spline, duration, target, tangent, target, tangent, time);
    } else {
        Spline_Read(spline, readType, time, target, tangent, duration);
    }
}
