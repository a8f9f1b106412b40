// Spline curves: one cubic Hermite segment in three dimensions over time in
// milliseconds, used to smooth motion that arrives in jumps. The owner
// starts it from where an object is (position and velocity) towards where
// it should be a short time later, reads it every step and, when a new
// target arrives, starts it again from the value it has at that moment, so
// position and velocity stay continuous. Outside its span it extrapolates
// along the tangent at the nearer end. The functions keep no state: the
// record lives in its owner's instance.
//
// Times are 32-bit milliseconds of Timer_GetTime, compared by their signed
// difference, so a curve keeps working across the 2^31 and 2^32 marks of
// the timer. Tangents are world units per millisecond.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

// Which part of the curve a read uses.
constexpr int32_t SPLINE_READ_BY_TIME = 0;       // before, inside or after, chosen by the time
constexpr int32_t SPLINE_READ_AFTER_END = 1;     // always the extrapolation after the end
constexpr int32_t SPLINE_READ_BEFORE_START = 2;  // always the extrapolation before the start

// Derivatives shorter than this (one world unit per millisecond, about
// 0.24 m/s) read as zero, so slow extrapolations stand still.
constexpr double SPLINE_MIN_SPEED = 1.0;
// The extrapolation after the end grows for at most this many durations
// counted from the start, then stays put.
constexpr int32_t SPLINE_EXTRAPOLATION_DURATIONS = 5;
// Room for one emergency line of the network log.
constexpr int SPLINE_LOG_LINE = 256;

// One axis: c0 + c1 u + c2 u^2 + c3 u^3 at u milliseconds after the start.
struct SplineAxis {
    double c0, c1, c2, c3;
};

struct Spline {
    SplineAxis x, y, z;
    int32_t duration;    // milliseconds, at least 1 once initialised; 0: never initialised
    uint32_t startTime;  // Timer_GetTime milliseconds
};

// Sets the coefficients from (p0, t0) at the start time to (p1, t1) one
// duration later; a duration of 0 or less becomes 1 with a line in the
// network log. Returns the start time as stored.
uint32_t Spline_Initialize(Spline* spline, int32_t duration, const Vec3d* p0, const Vec3d* t0, const Vec3d* p1,
                           const Vec3d* t1, uint32_t startTime);
// The coefficients of one axis (duration at least 1).
void Spline_InitAxis(SplineAxis* axis, int32_t duration, double p0, double t0, double p1, double t1);
// The derivative u milliseconds after the start, zero below SPLINE_MIN_SPEED.
Vec3d Spline_EvalDerivative(const Spline* spline, double u);
// The polynomial itself at the time (no clamping).
void Spline_Eval(const Spline* spline, uint32_t time, Vec3d* position, Vec3d* derivative);
// The extrapolation along the start tangent.
void Spline_EvalBeforeStart(const Spline* spline, uint32_t time, Vec3d* position, Vec3d* derivative);
// The extrapolation along the end tangent, stopped at start + 5 durations.
void Spline_EvalAfterEnd(const Spline* spline, uint32_t time, Vec3d* position, Vec3d* derivative);
// Before, inside (both ends included) or after, by the time.
void Spline_EvalAtTime(const Spline* spline, uint32_t time, Vec3d* position, Vec3d* derivative);
// By the read type; another type than the three above is fatal.
void Spline_EvalByReadType(const Spline* spline, uint32_t time, int32_t readType, Vec3d* position,
                           Vec3d* derivative);
// The position at the current time by the read type.
Vec3d Spline_ReadAtCurrentTime(const Spline* spline, int32_t readType);
// Reads position and derivative at the time, then starts the curve again
// from them towards (p1, t1) over the new duration.
void Spline_Read(Spline* spline, int32_t readType, uint32_t time, const Vec3d* p1, const Vec3d* t1,
                 int32_t duration);
// A new target: a never initialised curve starts at the target and returns
// to it; otherwise Spline_Read.
void Spline_SetTarget(Spline* spline, int32_t readType, uint32_t time, const Vec3d* target, const Vec3d* tangent,
                      int32_t duration);

// Where the emergency lines of Spline_Initialize go (the network log);
// NULL restores the network log. A test seam.
using SplineLogFn = void (*)(const char* line);
void Spline_SetLogHandler(SplineLogFn handler);
