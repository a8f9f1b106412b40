// Math library.
#include "core/mathlib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Builds the sine, cosine and arc sine tables and supplies the rotation, vector, triangle and
// colour arithmetic that other code calls. Math_InitTables has to run before the table lookups;
// until then the tables hold zeros and the lookups return 0. Matrices are row-major and act on
// column vectors, and quaternion products follow the same order, so r q turns by q first and then
// by r. Matrices and quaternions carry a counter that starts at 0 in the builders and grows as
// results are derived from one another. Quaternion products and blends use it to decide when to
// divide out accumulated length error. Products are formed in a local before being stored, so an
// output may be one of the inputs.
static MathTableEntry math_sine[MATH_SINE_TABLE_SIZE];
static MathTableEntry math_cosine[MATH_SINE_TABLE_SIZE];
// Arc sine sampled every 1/4096 from -1 upwards: entry 0 is asin(-1), entry 4096 is asin(0) and
// entry 8192 would be asin(1).
static float math_asin[MATH_ASIN_TABLE_SIZE];

/*
==================
Math_InitTables
==================
*/
void Math_InitTables() {
    for (int i = 0; i < MATH_SINE_TABLE_SIZE; i++) {
        // The angle is computed afresh from i in double precision rather than by adding the step
        // repeatedly, so rounding error does not build up along the table.
        double angle = static_cast<double>(i) * static_cast<double>(MATH_SINE_TABLE_STEP);
        math_sine[i].value = static_cast<float>(std::sin(angle));
        math_cosine[i].value = static_cast<float>(std::cos(angle));
    }
    // The differences need a second pass because entry i reads the value of entry i + 1. The last
    // entry wraps to entry 0, which lets a lookup interpolate across the end of the turn without a
    // special case.
    for (int i = 0; i < MATH_SINE_TABLE_SIZE; i++) {
        int next = (i + 1) % MATH_SINE_TABLE_SIZE;
        math_sine[i].delta = math_sine[next].value - math_sine[i].value;
        math_cosine[i].delta = math_cosine[next].value - math_cosine[i].value;
    }
    for (int i = 0; i < MATH_ASIN_TABLE_SIZE; i++) {
        // The clamp holds the argument within the domain of asin, so an entry past x = 1 would
        // repeat asin(1) instead of becoming NaN.
        double x = std::clamp(static_cast<double>(i) / 4096.0 - 1.0, -1.0, 1.0);
        math_asin[i] = static_cast<float>(std::asin(x));
    }
}

const MathTableEntry* Math_GetSineTable() { return math_sine; }
const MathTableEntry* Math_GetCosineTable() { return math_cosine; }

// ---------------------------------------------------------------------------
// Change counters
// ---------------------------------------------------------------------------

/*
Math_ClampFileCounter: files are outside our control, and a counter near the
32-bit limit would make the next derived counter overflow.
*/
int32_t Math_ClampFileCounter(int32_t counter) {
    // A negative counter counts as fresh. Both ends are clamped rather than refused, so a file
    // with a bad counter still loads with a usable one.
    if (counter < 0) {
        return 0;
    }
    return counter > MATH_COUNTER_MAX ? MATH_COUNTER_MAX : counter;
}

/*
Math_NextCounter: summed in 64 bits and held in the range a file holds, so
that a counter that was never renormalised (a matrix turned every frame, or
combined with itself) cannot overflow, and a saved counter reads back as it
was.
*/
int32_t Math_NextCounter(int32_t a, int32_t b) {
    // The extra 1 makes a result count as one step further than its sources: 0 and 0 give 1, 3 and
    // 4 give 8. Widening both operands before the addition matters, since adding them as 32-bit
    // values could overflow before the comparison is reached.
    int64_t sum = int64_t{a} + int64_t{b} + 1;
    if (sum > MATH_COUNTER_MAX) {
        return MATH_COUNTER_MAX;
    }
    return sum < 0 ? 0 : static_cast<int32_t>(sum);
}

// ---------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------

static void Matrix_Set(Matrix33* out, float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
                       float m8, int32_t counter) {
    out->m[0] = m0;
    out->m[1] = m1;
    out->m[2] = m2;
    out->m[3] = m3;
    out->m[4] = m4;
    out->m[5] = m5;
    out->m[6] = m6;
    out->m[7] = m7;
    out->m[8] = m8;
    out->counter = counter;
}

/*
==================
Matrix_FromAngles

Rz(g) Ry(b) Rx(a) in single precision, the product taken in that order.
==================
*/
void Matrix_FromAngles(Matrix33* out, float a, float b, float g) {
    // The angles are in radians; a turns about x, b about y and g about z. Quat_FromAngles uses
    // the same order, so both describe the same rotation for the same three angles.
    float ca = std::cos(a), sa = std::sin(a);
    float cb = std::cos(b), sb = std::sin(b);
    float cg = std::cos(g), sg = std::sin(g);
    Matrix_Set(out,
               cg * cb, cg * sb * sa - sg * ca, cg * sb * ca + sg * sa,
               sg * cb, sg * sb * sa + cg * ca, sg * sb * ca - cg * sa,
               -sb, cb * sa, cb * ca, 0);
}

/*
==================
Matrix_Atan2

atan2 with the axis cases spelled out. Both arguments 0 (a degenerate or
unset matrix, such as a new object's all-zero orientation) gives 0 rather
than ending the program, so that such an object can still be saved.
==================
*/
static double Matrix_Atan2(double y, double x) {
    if (x == 0.0) {
        if (y == 0.0) {
            return 0.0;
        }
        return (y >= 0.0) ? MATH_HALF_PI : -MATH_HALF_PI;
    }
    return std::atan2(y, x);
}

// One added turn is enough because the inputs come from Matrix_Atan2, which stays within -pi to
// pi. For example -pi/2 becomes 3 pi/2.
static float Matrix_WrapAngle(double angle) {
    if (angle < 0.0) {
        angle += MATH_TWO_PI;
    }
    return static_cast<float>(angle);
}

// Inverts Matrix_FromAngles by reading the angles back from the elements: m6 is -sin b, and r, the
// length of (m0, m3), is |cos b|. Taking r as non-negative confines b to a quarter turn either
// side of 0 before wrapping, so a matrix built with a larger b comes back as a different but
// equivalent set of angles. A null output pointer is skipped.
void Matrix_ToAngles(const Matrix33& m, float* a, float* b, float* g) {
    const double m0 = m.m[0], m3 = m.m[3], m4 = m.m[4], m5 = m.m[5], m6 = m.m[6], m7 = m.m[7], m8 = m.m[8];
    double r = std::sqrt(m0 * m0 + m3 * m3);
    double angleA, angleB, angleG;
    // With cos b near 0 the x and z turns act about the same axis and only their combination can
    // be recovered. The whole turn is given to a and g is set to 0; with g = 0, -m5 is sin a and
    // m4 is cos a, which is what the first call relies on.
    if (r <= 0.0001) {
        angleA = Matrix_Atan2(-m5, m4);
        angleB = Matrix_Atan2(-m6, r);
        angleG = 0.0;
    } else {
        angleA = Matrix_Atan2(m7, m8);
        angleB = Matrix_Atan2(-m6, r);
        angleG = Matrix_Atan2(m3, m0);
    }
    if (a != nullptr) *a = Matrix_WrapAngle(angleA);
    if (b != nullptr) *b = Matrix_WrapAngle(angleB);
    if (g != nullptr) *g = Matrix_WrapAngle(angleG);
}

void Matrix_SetIdentity(Matrix33* out) { Matrix_Set(out, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0); }

// Positive angles follow the right-hand rule in the three single-axis builders: a quarter turn
// about x takes y to z, about y takes z to x, and about z takes x to y.
void Matrix_SetRotationX(Matrix33* out, float a) {
    float c = std::cos(a), s = std::sin(a);
    Matrix_Set(out, 1, 0, 0, 0, c, -s, 0, s, c, 0);
}

void Matrix_SetRotationY(Matrix33* out, float a) {
    float c = std::cos(a), s = std::sin(a);
    Matrix_Set(out, c, 0, s, 0, 1, 0, -s, 0, c, 0);
}

void Matrix_SetRotationZ(Matrix33* out, float a) {
    float c = std::cos(a), s = std::sin(a);
    Matrix_Set(out, c, -s, 0, s, c, 0, 0, 0, 1, 0);
}

void Matrix_SetScale(Matrix33* out, float sx, float sy, float sz) { Matrix_Set(out, sx, 0, 0, 0, sy, 0, 0, 0, sz, 0); }

void Matrix_Multiply(const Matrix33& a, const Matrix33& b, Matrix33* out) {
    // The product goes into a local because out may be a or b; writing in place would overwrite
    // elements that later rows and columns still read.
    Matrix33 r;
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) {
            r.m[row * 3 + col] =
                a.m[row * 3] * b.m[col] + a.m[row * 3 + 1] * b.m[3 + col] + a.m[row * 3 + 2] * b.m[6 + col];
        }
    }
    r.counter = Math_NextCounter(a.counter, b.counter);
    *out = r;
}

Vec3 Matrix_Transform(const Matrix33& m, const Vec3& v) {
    return Vec3{m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
                m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

// out = m R, counter m's + 1.
static void Matrix_RotateBy(const Matrix33& m, const Matrix33& rotation, Matrix33* out) {
    // Read before the multiplication, since out may be m and its counter is then replaced by the
    // product's.
    int32_t counter = Math_NextCounter(m.counter, 0);
    Matrix_Multiply(m, rotation, out);
    out->counter = counter;
}

// The new rotation stands on the right, so it applies before m, that is, about m's own axes.
// Matrix_RotateByAngles and the quaternion rotations put the new rotation on the left instead, so
// the two families are not interchangeable.
void Matrix_RotateX(const Matrix33& m, Matrix33* out, float a) {
    Matrix33 r;
    Matrix_SetRotationX(&r, a);
    Matrix_RotateBy(m, r, out);
}

void Matrix_RotateY(const Matrix33& m, Matrix33* out, float a) {
    Matrix33 r;
    Matrix_SetRotationY(&r, a);
    Matrix_RotateBy(m, r, out);
}

void Matrix_RotateZ(const Matrix33& m, Matrix33* out, float a) {
    Matrix33 r;
    Matrix_SetRotationZ(&r, a);
    Matrix_RotateBy(m, r, out);
}

// Forms r m, so the turn happens after m and about the fixed outer axes. The counter is taken
// first because out may be m.
void Matrix_RotateByAngles(const Matrix33& m, Matrix33* out, float a, float b, float g) {
    Matrix33 r;
    Matrix_FromAngles(&r, a, b, g);
    int32_t counter = Math_NextCounter(m.counter, 0);
    Matrix_Multiply(r, m, out);
    out->counter = counter;
}

// Forms the quaternion of the half angle and expands it to a matrix. The axis must have unit
// length, as it is not normalised here. For axis (0, 0, 1) and a quarter turn, z and w are both
// about 0.7071, so m0 is 0, m1 is -1 and m3 is 1, matching Matrix_SetRotationZ.
void Matrix_FromAxisAngle(Matrix33* out, const Vec3& axis, float a) {
    float s = std::sin(a * 0.5f);
    float x = axis.x * s, y = axis.y * s, z = axis.z * s, w = std::cos(a * 0.5f);
    Matrix_Set(out,
               1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y,
               2 * x * y + 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * w * x,
               2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, 1 - 2 * x * x - 2 * y * y, 0);
}

/*
==================
Matrix_FromDirection3

Third column d, second the side axis (dy, -dx, 0) normalised, first their
cross product; then each row that is not all zeros is normalised. A side
axis too short to normalise falls back to (0, 1, 0) as for a vertical d.
==================
*/
void Matrix_FromDirection3(const Vec3& d, Matrix33* out) {
    Vec3 s{0.0f, 1.0f, 0.0f};
    if (d.x != 0.0f || d.y != 0.0f) {
        // Tiny x and y can square to 0 in single precision even though they are not 0 themselves,
        // hence the second test before dividing.
        float length = std::sqrt(d.y * d.y + d.x * d.x);
        if (length > 0.0f) {
            s = Vec3{d.y / length, -d.x / length, 0.0f};
        }
    }
    // The cross product s x d completes a right-handed set of columns. For d = (1, 0, 0), s is (0,
    // -1, 0) and f is (0, 0, 1), so f leans towards positive z whenever d is not vertical.
    Vec3 f{s.y * d.z - s.z * d.y, s.z * d.x - s.x * d.z, s.x * d.y - s.y * d.x};
    Matrix_Set(out, f.x, s.x, d.x, f.y, s.y, d.y, f.z, s.z, d.z, 0);
    // For a unit d the columns are already orthonormal and this pass only trims rounding error. A
    // zero d leaves the first and third rows zero, which the length test passes over.
    for (int row = 0; row < 3; row++) {
        float* r = &out->m[row * 3];
        float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        if (length > 0.0f) {
            r[0] /= length;
            r[1] /= length;
            r[2] /= length;
        }
    }
}

/*
==================
Matrix_Invert

A singular matrix has no inverse; rather than spread infinities into the
caller's state it gives the identity and 0.
==================
*/
int Matrix_Invert(const Matrix33& m, Matrix33* out) {
    const float* a = m.m;
    // Taken before anything is written because out may be m. The singular case stores it too,
    // after Matrix_SetIdentity has reset the counter to 0.
    int32_t counter = Math_NextCounter(m.counter, 0);
    // These three cofactors serve twice: they expand the determinant along the first row, and
    // scaled by 1 / det they become the first column of the inverse.
    float c0 = a[4] * a[8] - a[5] * a[7];
    float c3 = a[5] * a[6] - a[3] * a[8];
    float c6 = a[3] * a[7] - a[4] * a[6];
    float det = a[0] * c0 + a[1] * c3 + a[2] * c6;
    // The finite test also catches a NaN or infinite determinant, which comparing with 0 alone
    // would let through.
    if (det == 0.0f || !std::isfinite(det)) {
        Matrix_SetIdentity(out);
        out->counter = counter;
        return 0;
    }
    float inv = 1.0f / det;
    Matrix_Set(out,
               c0 * inv, (a[2] * a[7] - a[1] * a[8]) * inv, (a[1] * a[5] - a[2] * a[4]) * inv,
               c3 * inv, (a[0] * a[8] - a[2] * a[6]) * inv, (a[2] * a[3] - a[0] * a[5]) * inv,
               c6 * inv, (a[1] * a[6] - a[0] * a[7]) * inv, (a[0] * a[4] - a[1] * a[3]) * inv, counter);
    return 1;
}

// On a zero determinant it returns 0 and leaves out untouched, unlike Matrix_Invert, which writes
// the identity. A caller must check the result before using out.
int Matrix22_Invert(const Matrix22& m, Matrix22* out) {
    float det = m.m[0] * m.m[3] - m.m[1] * m.m[2];
    if (det == 0.0f) {
        return 0;
    }
    Matrix22 r{{m.m[3] / det, -m.m[1] / det, -m.m[2] / det, m.m[0] / det}};
    *out = r;
    return 1;
}

// ---------------------------------------------------------------------------
// Quaternions
// ---------------------------------------------------------------------------

static void Quat_Set(Quat* out, float x, float y, float z, float w, int32_t counter) {
    out->x = x;
    out->y = y;
    out->z = z;
    out->w = w;
    out->counter = counter;
}

// Divides by the length and restarts the counter once it exceeds the limit.
static void Quat_Renormalize(Quat* q) {
    // Waiting until the counter passes the limit spares most products the square root. The counter
    // restarts even for a zero quaternion, which cannot be scaled to unit length and keeps its
    // components.
    if (q->counter <= MATH_QUAT_RENORMALIZE_COUNT) {
        return;
    }
    float length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    if (length > 0.0f) {
        q->x /= length;
        q->y /= length;
        q->z /= length;
        q->w /= length;
    }
    q->counter = 0;
}

// The expanded product of the half-angle quaternions for z, y and x, in that order. With b = g = 0
// it reduces to (sin(a/2), 0, 0, cos(a/2)), the same as Quat_SetRotationX.
void Quat_FromAngles(Quat* out, float a, float b, float g) {
    float sa = std::sin(a * 0.5f), ca = std::cos(a * 0.5f);
    float sb = std::sin(b * 0.5f), cb = std::cos(b * 0.5f);
    float sg = std::sin(g * 0.5f), cg = std::cos(g * 0.5f);
    Quat_Set(out,
             sa * cb * cg - ca * sb * sg,
             sa * cb * sg + ca * sb * cg,
             ca * cb * sg - sa * sb * cg,
             sa * sb * sg + ca * cb * cg, 0);
}

void Quat_SetIdentity(Quat* out) { Quat_Set(out, 0, 0, 0, 1, 0); }

void Quat_SetRotationX(Quat* out, float a) { Quat_Set(out, std::sin(a * 0.5f), 0, 0, std::cos(a * 0.5f), 0); }
void Quat_SetRotationY(Quat* out, float a) { Quat_Set(out, 0, std::sin(a * 0.5f), 0, std::cos(a * 0.5f), 0); }
void Quat_SetRotationZ(Quat* out, float a) { Quat_Set(out, 0, 0, std::sin(a * 0.5f), std::cos(a * 0.5f), 0); }

// The axis must have unit length; otherwise the result is not a unit quaternion, and the fresh
// counter of 0 means it is not renormalised soon.
void Quat_FromAxisAngle(Quat* out, const Vec3& axis, float a) {
    float s = std::sin(a * 0.5f);
    Quat_Set(out, axis.x * s, axis.y * s, axis.z * s, std::cos(a * 0.5f), 0);
}

// out = r q.
static void Quat_Multiply(const Quat& r, const Quat& q, Quat* out) {
    // A local result allows out to be r or q. The counters are combined before Quat_Renormalize
    // looks at them, so a long chain of products is rescaled from time to time.
    Quat result;
    result.x = r.w * q.x + r.x * q.w + r.y * q.z - r.z * q.y;
    result.y = r.w * q.y - r.x * q.z + r.y * q.w + r.z * q.x;
    result.z = r.w * q.z + r.x * q.y - r.y * q.x + r.z * q.w;
    result.w = r.w * q.w - r.x * q.x - r.y * q.y - r.z * q.z;
    result.counter = Math_NextCounter(q.counter, r.counter);
    Quat_Renormalize(&result);
    *out = result;
}

// The new turn is the left factor, so it is applied after q, about the fixed z axis.
void Quat_RotateZ(const Quat& q, Quat* out, float a) {
    Quat r;
    Quat_SetRotationZ(&r, a);
    Quat_Multiply(r, q, out);
}

void Quat_RotateByAngles(const Quat& q, Quat* out, float a, float b, float g) {
    Quat r;
    Quat_FromAngles(&r, a, b, g);
    Quat_Multiply(r, q, out);
}

/*
==================
Quat_Slerp

From q2 at t = 0 to q1 at t = 1; nearly equal (or opposite) quaternions
blend linearly, others by the angle, its arc cosine by a polynomial.
==================
*/
void Quat_Slerp(const Quat& q1, const Quat& q2, float t, Quat* out) {
    float d = Quat_Dot(q1, q2);
    float s1, s2;
    // Near a dot product of 1 or -1 the sine of the angle approaches 0 and the division below
    // would lose its precision, so plain weights are used. The negated weight for opposite
    // quaternions matters: q and -q are the same rotation, and blending them unsigned would pass
    // through zero length.
    if (d > 0.99999f) {
        s1 = t;
        s2 = 1.0f - t;
    } else if (d < -0.99999f) {
        s1 = -t;
        s2 = 1.0f - t;
    } else {
        // The polynomial approximates acos for 0 to 1 only, hence the absolute value; at x = 0 it
        // gives 1.5707288, close to pi/2. Because |d| is at most 0.99999 here, theta stays above
        // about 0.004 and sinTheta is not 0.
        float x = std::fabs(d);
        float theta = (((-0.0187293f * x + 0.074261f) * x - 0.2121144f) * x + 1.5707288f) * std::sqrt(1.0f - x);
        float sinTheta = std::sin(theta);
        s2 = std::sin((1.0f - t) * theta);
        // A negative dot product means the two lie on opposite sides, so q2's weight is negated to
        // take the shorter way round. At t = 0 the result is then -q2, which is the same rotation
        // as q2 but fails Quat_Equal against it.
        if (d < 0.0f) {
            s2 = -s2;
        }
        s1 = std::sin(t * theta);
        s1 /= sinTheta;
        s2 /= sinTheta;
    }
    Quat result;
    Quat_Set(&result, s1 * q1.x + s2 * q2.x, s1 * q1.y + s2 * q2.y, s1 * q1.z + s2 * q2.z, s1 * q1.w + s2 * q2.w,
             Math_NextCounter(q1.counter, q2.counter));
    Quat_Renormalize(&result);
    *out = result;
}

/*
Quat_FromMatrix: the quaternion of a rotation matrix, from the trace when it
is positive, else from the largest diagonal element (a zero root leaves the
off-axis terms 0 rather than dividing by it). The counter is the matrix's.
*/
void Quat_FromMatrix(const Matrix33& matrix, Quat* out) {
    const float* m = matrix.m;
    auto at = [m](int r, int c) { return m[r * 3 + c]; };
    out->counter = matrix.counter;
    float trace = m[0] + m[4] + m[8];
    if (trace > 0.0f) {
        // For a rotation matrix trace + 1 is 4 w^2, so root is 2w and s is 1 / (4w). The identity
        // has trace 3, giving root 2, w = 1 and x, y and z 0.
        float root = std::sqrt(trace + 1.0f);
        out->w = root * 0.5f;
        float s = 0.5f / root;
        out->x = (m[7] - m[5]) * s;
        out->y = (m[2] - m[6]) * s;
        out->z = (m[3] - m[1]) * s;
        return;
    }
    // Choosing the largest diagonal element picks the largest of x, y and z, which keeps root well
    // away from 0 for a true rotation. A half turn about x has diagonal (1, -1, -1): i is 0, root
    // is 2, so x is 1 and w is 0.
    int i = m[0] < m[4] ? 1 : 0;
    if (m[8] > at(i, i)) {
        i = 2;
    }
    // j and k follow i cyclically (0 1 2, 1 2 0, 2 0 1); that order gives w the correct sign in
    // the last line.
    int j = (i + 1) % 3, k = (i + 2) % 3;
    float root = std::sqrt(at(i, i) - at(j, j) - at(k, k) + 1.0f);
    float s = root != 0.0f ? 0.5f / root : 0.0f;
    float v[3];
    v[i] = root * 0.5f;
    v[j] = (at(j, i) + at(i, j)) * s;
    v[k] = (at(k, i) + at(i, k)) * s;
    out->x = v[0], out->y = v[1], out->z = v[2];
    out->w = (at(k, j) - at(j, k)) * s;
}

float Quat_Dot(const Quat& p, const Quat& q) { return p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w; }

// Exact comparison of the components; the counter is ignored, and q and -q count as different
// although they turn alike.
int Quat_Equal(const Quat& p, const Quat& q) { return p.x == q.x && p.y == q.y && p.z == q.z && p.w == q.w; }

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

Vec3 Vec3_Normalised(const Vec3& v) {
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector is returned unchanged, so callers cannot count on unit length.
    return length > 0.0f ? Vec3{v.x / length, v.y / length, v.z / length} : v;
}

// Estimates the length without a square root from the sorted absolute components, largest weighted
// 1. It is exact up to rounding for (1, 0, 0), (1, 1, 0) and (1, 1, 1), and approximate between
// them: (3, 4, 0) gives about 5.24 instead of 5.
float Vec3_FastLength(const Vec3& v) {
    float c[3] = {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
    std::sort(c, c + 3);
    return c[2] + 0.41421357f * c[1] + 0.31783724f * c[0];
}

float Vec3_AngleBetween(const Vec3& v, const Vec3& w) {
    float lv = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    float lw = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    if (lv == 0.0f || lw == 0.0f) {
        return 0.0f;
    }
    float c = (v.x * w.x + v.y * w.y + v.z * w.z) / (lv * lw);
    // Rounding can push the cosine of parallel vectors slightly past 1 or -1, where acos gives
    // NaN, so the ends are answered directly.
    if (c >= 1.0f) return 0.0f;
    if (c <= -1.0f) return MATH_PI_F;
    return std::acos(c);
}

double Vec3d_AngleBetween(const Vec3d& v, const Vec3d& w) {
    double lv = Vec3d_Length(v);
    double lw = Vec3d_Length(w);
    if (lv == 0.0 || lw == 0.0) {
        return 0.0;
    }
    double c = (v.x * w.x + v.y * w.y + v.z * w.z) / (lv * lw);
    if (c >= 1.0) return 0.0;
    if (c <= -1.0) return MATH_PI;
    return std::acos(c);
}

// The signs match Matrix_FromAngles: with a = 0, b = pitch and g = yaw, the first column of that
// matrix is v's direction. Pitch is therefore negative for a vector pointing towards positive z;
// (0, 0, 1) gives yaw 0 and pitch -pi/2. Unlike Matrix_ToAngles, negative angles are not wrapped.
void Vec3_ToYawPitch(const Vec3& v, float* yaw, float* pitch) {
    float y = (v.x == 0.0f && v.y == 0.0f) ? 0.0f : std::atan2(v.y, v.x);
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    float p = 0.0f;
    if (length > 0.0f) {
        p = -std::asin(std::clamp(v.z / length, -1.0f, 1.0f));
    }
    if (yaw != nullptr) *yaw = y;
    if (pitch != nullptr) *pitch = p;
}

// The plane passes through the origin with normal n, and the line runs through p along d. For n =
// (0, 0, 1), d = (0, 0, 2) and p = (3, 4, 10), s is 5 and the point is (3, 4, 0). Neither n nor d
// is normalised, so the parallel test depends on their lengths as well as on the angle.
int Plane_IntersectLine(const Vec3& n, const Vec3& d, const Vec3& p, Vec3* out) {
    float nd = n.x * d.x + n.y * d.y + n.z * d.z;
    if (std::fabs(nd) <= 0.00001f) {
        *out = Vec3{0.0f, 0.0f, 0.0f};
        return 0;
    }
    float s = (n.x * p.x + n.y * p.y + n.z * p.z) / nd;
    *out = Vec3{p.x - s * d.x, p.y - s * d.y, p.z - s * d.z};
    return 1;
}

// Solves point - corner0 = u edge1 + v edge2; u and v are the weights of corners 1 and 2, and
// corner 0 has 1 - u - v. With corners (0, 0), (4, 0), (0, 4), the point (1, 1) gives 0.25 and
// 0.25 and is inside, while (2, 2) sums to 1 and is not, as the edges are excluded. The weights
// are also stored for a point outside, but not for a triangle without area.
int Triangle2_PointInside(const Vec2& point, const Vec2 corners[3], float* weights) {
    // Edge matrix with the two edges from corner 0 as its columns.
    Matrix22 edges{{corners[1].x - corners[0].x, corners[2].x - corners[0].x, corners[1].y - corners[0].y,
                    corners[2].y - corners[0].y}};
    Matrix22 inverse;
    if (!Matrix22_Invert(edges, &inverse)) {
        return 0;
    }
    float px = point.x - corners[0].x;
    float py = point.y - corners[0].y;
    float u = inverse.m[0] * px + inverse.m[1] * py;
    float v = inverse.m[2] * px + inverse.m[3] * py;
    if (weights != nullptr) {
        weights[0] = u;
        weights[1] = v;
    }
    return (u > 0.0f && v > 0.0f && u + v < 1.0f) ? 1 : 0;
}

/*
==================
Triangle_PointInside

Projects onto the coordinate plane that drops the axis in which the
triangle's normal is largest.
==================
*/
int Triangle_PointInside(const Vec3& point, const Vec3 corners[3], float* weights) {
    Vec3 e1{corners[1].x - corners[0].x, corners[1].y - corners[0].y, corners[1].z - corners[0].z};
    Vec3 e2{corners[2].x - corners[0].x, corners[2].y - corners[0].y, corners[2].z - corners[0].z};
    // The components of the normal are twice the triangle's area as seen along each axis. Dropping
    // the largest keeps the flattened triangle as big as possible, so it does not collapse to a
    // line when the original has area.
    float nx = std::fabs(e1.y * e2.z - e1.z * e2.y);
    float ny = std::fabs(e1.z * e2.x - e1.x * e2.z);
    float nz = std::fabs(e1.x * e2.y - e1.y * e2.x);
    auto project = [&](const Vec3& v) {
        if (nx >= ny && nx >= nz) return Vec2{v.y, v.z};
        if (ny >= nz) return Vec2{v.x, v.z};
        return Vec2{v.x, v.y};
    };
    // The corners and the point go through the same projection, and their order is kept, so the
    // weights refer to the same corners as in space. A point off the plane is judged by where it
    // projects along the dropped axis.
    Vec2 flat[3] = {project(corners[0]), project(corners[1]), project(corners[2])};
    return Triangle2_PointInside(project(point), flat, weights);
}

// A zero vector has no direction to scale and stays zero, so Vec3d_Normalize does not guarantee
// unit length. A negative length reverses the vector.
void Vec3d_SetLength(Vec3d* v, double length) {
    double current = Vec3d_Length(*v);
    if (current == 0.0) {
        return;
    }
    double scale = length / current;
    v->x *= scale;
    v->y *= scale;
    v->z *= scale;
}

void Vec3d_Normalize(Vec3d* v) { Vec3d_SetLength(v, 1.0); }
double Vec3d_LengthSquared(const Vec3d& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
double Vec3d_Length(const Vec3d& v) { return std::sqrt(Vec3d_LengthSquared(v)); }

double Vec3d_DistanceSquared(const Vec3d& a, const Vec3d& b) {
    return Vec3d_LengthSquared(Vec3d{a.x - b.x, a.y - b.y, a.z - b.z});
}

double Vec3d_Distance(const Vec3d& a, const Vec3d& b) { return std::sqrt(Vec3d_DistanceSquared(a, b)); }

Vec3d Vec3d_Cross(const Vec3d& a, const Vec3d& b) {
    return Vec3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

int Vec3d_IsZero(const Vec3d& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }
int Vec3d_Equal(const Vec3d& a, const Vec3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

void Vec2d_SetLength(Vec2d* v, double length) {
    double current = Vec2d_Length(*v);
    if (current == 0.0) {
        return;
    }
    double scale = length / current;
    v->x *= scale;
    v->y *= scale;
}

void Vec2d_Normalize(Vec2d* v) { Vec2d_SetLength(v, 1.0); }
double Vec2d_LengthSquared(const Vec2d& v) { return v.x * v.x + v.y * v.y; }
double Vec2d_Length(const Vec2d& v) { return std::sqrt(Vec2d_LengthSquared(v)); }
double Vec2d_Dot(const Vec2d& a, const Vec2d& b) { return a.x * b.x + a.y * b.y; }
// The sign tells the side: positive when b lies anticlockwise from a, with y upwards, and 0 when
// they are parallel.
double Vec2d_Cross(const Vec2d& a, const Vec2d& b) { return a.x * b.y - a.y * b.x; }
float Vec2_Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
float Vec2_Cross(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }

// ---------------------------------------------------------------------------
// Scalars
// ---------------------------------------------------------------------------

/*
==================
Math_ACos

Rational approximation, with the ends folded through sqrt(1 - x^2).
==================
*/
float Math_ACos(float x) {
    // p(u) / q(u) approximates asin(s) / s for u = s^2 and is 1 at u = 0. Folding the ends keeps u
    // at or below about 0.5, away from where acos is steep: near 1 it uses acos(x) = asin(sqrt(1 -
    // x^2)), near -1 pi minus that, and in between pi/2 - asin(x).
    auto p = [](float u) { return 75.477394f * u - 17.736614f * u * u - 65.9619f; };
    auto q = [](float u) { return u * u * u - 27.202414f * u * u + 86.47111f * u - 65.9619f; };
    if (x > 0.70710677f) {
        x = std::min(x, 1.0f);
        float u = 1.0f - x * x;
        return std::sqrt(u) * p(u) / q(u);
    }
    if (x < -0.70710677f) {
        x = std::max(x, -1.0f);
        float u = 1.0f - x * x;
        return MATH_PI_F - std::sqrt(u) * p(u) / q(u);
    }
    float u = x * x;
    return 1.5707964f - x * p(u) / q(u);
}

// The clamp absorbs arguments that rounding has pushed just past 1 or -1, for which asin would
// give NaN.
float Math_ASin(float x) { return std::asin(std::clamp(x, -1.0f, 1.0f)); }
double Math_ASinD(double x) { return std::asin(std::clamp(x, -1.0, 1.0)); }

/*
==================
Math_ASinTable

A NaN argument is taken as -1, so that the index stays in the table.
==================
*/
float Math_ASinTable(float x) {
    // Written as a negated comparison because a NaN fails every ordered test; x <= -1.0f would let
    // it reach the integer conversion.
    if (!(x > -1.0f)) x = -1.0f;
    if (x > 1.0f) x = 1.0f;
    float f = (x + 1.0f) * 4096.0f;
    int i = static_cast<int>(f);
    // The last entry has no successor to interpolate towards, so reading i + 1 there would run
    // past the table.
    if (i >= MATH_ASIN_TABLE_SIZE - 1) {
        return math_asin[MATH_ASIN_TABLE_SIZE - 1];
    }
    return math_asin[i] + (math_asin[i + 1] - math_asin[i]) * (f - static_cast<float>(i));
}

// Interpolates a 4096-entry table at any angle; non-finite angles give 0.
static float Math_TableLookup(const MathTableEntry* table, float angle) {
    if (!std::isfinite(angle)) {
        return 0.0f;
    }
    double f = static_cast<double>(angle) / static_cast<double>(MATH_SINE_TABLE_STEP);
    // Subtracting whole table lengths brings negative and large angles into one turn: f = -1
    // becomes 4095.
    f -= std::floor(f / MATH_SINE_TABLE_SIZE) * MATH_SINE_TABLE_SIZE;
    int i = static_cast<int>(f);
    // A tiny negative f can round up to exactly the table size after the wrap. That is the same
    // angle as entry 0, so it starts there instead of indexing past the end.
    if (i < 0 || i >= MATH_SINE_TABLE_SIZE) {
        i = 0;
        f = 0.0;
    }
    return table[i].value + table[i].delta * static_cast<float>(f - i);
}

float Math_SinTable(float angle) { return Math_TableLookup(math_sine, angle); }
float Math_CosTable(float angle) { return Math_TableLookup(math_cosine, angle); }

// Works on the bits of the float: above those of 1.0, a shift by 20 leaves the exponent and the
// top three mantissa bits, so the result counts eighths of an octave, linear within each. 1 gives
// 0, 2 gives 8 and 3 gives 12, where 8 log2(3) is about 12.7. Negative arguments have the sign bit
// set, read as negative integers and give 0, like those up to 1.
int32_t Math_Log2Eighths(float x) {
    int32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    if (bits <= 0x3F800000) {
        return 0;
    }
    return (bits - 0x3F800000) >> 20;
}

// ---------------------------------------------------------------------------
// Colour
// ---------------------------------------------------------------------------

void Color_RGBToHSV(const float rgb[3], float hsv[3]) {
    float r = rgb[0], g = rgb[1], b = rgb[2];
    float v = std::max(r, std::max(g, b));
    float lowest = std::min(r, std::min(g, b));
    hsv[2] = v;
    // Black has no saturation to divide out, and a grey has no hue. Both report hue -1, outside
    // the 0 to 360 degrees of real hues, and Color_HSVToRGB ignores the hue when the saturation is
    // 0.
    if (v == 0.0f) {
        hsv[0] = -1.0f;
        hsv[1] = 0.0f;
        return;
    }
    float s = (v - lowest) / v;
    hsv[1] = s;
    if (s == 0.0f) {
        hsv[0] = -1.0f;
        return;
    }
    float range = v - lowest;
    float h;
    // The largest channel fixes the sector centre (red 0, green 2, blue 4) and the other two give
    // an offset from -1 to 1. The range cannot be 0 here because the grey case has returned.
    if (r == v) {
        h = (g - b) / range;
    } else if (g == v) {
        h = 2.0f + (b - r) / range;
    } else {
        h = 4.0f + (r - g) / range;
    }
    // Reds leaning to blue come out negative and are moved up a turn: (1, 0, 0.5) gives -0.5, then
    // -30, then 330.
    h *= 60.0f;
    while (h < 0.0f) h += 360.0f;
    while (h >= 360.0f) h -= 360.0f;
    hsv[0] = h;
}

/*
==================
Color_HSVToRGB

The sector number is the truncated hue / 60; a hue outside the six
sectors (or too large to convert) leaves the output unchanged.
==================
*/
void Color_HSVToRGB(const float hsv[3], float rgb[3]) {
    float h = hsv[0], s = hsv[1], v = hsv[2];
    if (s == 0.0f) {
        rgb[0] = rgb[1] = rgb[2] = v;
        return;
    }
    float e = h * 0.016666668f;
    // This must precede the conversion, since turning a float outside the range of int into an int
    // is undefined. The negated form also sends a NaN hue out here.
    if (!(e > -8.0f && e < 8.0f)) {
        return;
    }
    int i = static_cast<int>(e);
    float f = e - static_cast<float>(i);
    // Within a sector one channel stays at v, one at the floor p, and the third falls (q) or rises
    // (t) with f. Hue 90 with s = v = 1 gives sector 1 and f about 0.5, so q is about 0.5 and the
    // colour is about (0.5, 1, 0).
    float p = v * (1.0f - s);
    float q = v * (1.0f - s * f);
    float t = v * (1.0f - s * (1.0f - f));
    switch (i) {
        case 0: rgb[0] = v; rgb[1] = t; rgb[2] = p; break;
        case 1: rgb[0] = q; rgb[1] = v; rgb[2] = p; break;
        case 2: rgb[0] = p; rgb[1] = v; rgb[2] = t; break;
        case 3: rgb[0] = p; rgb[1] = q; rgb[2] = v; break;
        case 4: rgb[0] = t; rgb[1] = p; rgb[2] = v; break;
        case 5: rgb[0] = v; rgb[1] = p; rgb[2] = q; break;
        default: break;
    }
}
