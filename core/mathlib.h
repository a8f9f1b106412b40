// Math library: vectors, rotation matrices, quaternions, fast approximations,
// table-based sine, cosine and arc sine, and colour conversion.
//
// Conventions the whole program relies on:
// - angles are radians;
// - a Matrix33 is stored row by row and acts on column vectors (v' = M v):
//   its first column (m[0], m[3], m[6]) is the image of the x axis;
// - Matrix_FromAngles (a, b, g) is Rz(g) Ry(b) Rx(a);
// - a rotation by angle a about a unit axis u is the quaternion
//   (u sin(a/2), cos(a/2)), w last;
// - a matrix or quaternion built from scratch has change counter 0; one
//   derived from others gets their counters + 1; quaternion operations
//   renormalise their result and reset the counter once it exceeds 1000.
#pragma once

#include <cstdint>

// Not the double nearest to pi: the angle code uses this value and the two
// derived from it.
constexpr double MATH_PI = 3.1415926535897944;
constexpr double MATH_HALF_PI = 1.5707963267948972;
constexpr double MATH_TWO_PI = 6.283185307179589;
constexpr float MATH_PI_F = 3.1415927f;

constexpr int MATH_SINE_TABLE_SIZE = 4096;
constexpr float MATH_SINE_TABLE_STEP = 0.0015339808f;  // 2 pi / 4096
constexpr int MATH_ASIN_TABLE_SIZE = 8193;
constexpr int32_t MATH_QUAT_RENORMALIZE_COUNT = 1000;
// The largest change counter, read from a file or derived: far above any
// count that matters (quaternions restart after 1000), and far enough below
// the 32-bit limit that sums of two counters cannot overflow.
constexpr int32_t MATH_COUNTER_MAX = int32_t{1} << 24;

struct Vec2 {
    float x, y;
};
struct Vec2d {
    double x, y;
};
struct Vec3 {
    float x, y, z;
};
struct Vec3d {
    double x, y, z;
};

struct Matrix33 {
    float m[9];  // row by row
    int32_t counter;
};

// A 2 by 2 float matrix, row by row.
struct Matrix22 {
    float m[4];
};

struct Quat {
    float x, y, z, w;
    int32_t counter;
};

// One entry of the sine and cosine tables: the value and the difference to
// the next entry, for linear interpolation.
struct MathTableEntry {
    float value;
    float delta;
};

// Fills the sine, cosine and arc-sine tables; run once at core start-up.
void Math_InitTables();

// A change counter read from a file, brought into [0, MATH_COUNTER_MAX].
int32_t Math_ClampFileCounter(int32_t counter);
// The counter of a result derived from operands with counters a and b:
// a + b + 1, held in [0, MATH_COUNTER_MAX] instead of wrapping, so that every
// counter the engine makes is one a file can hold and read back unchanged.
int32_t Math_NextCounter(int32_t a, int32_t b);

// --- Angles and matrices ---
void Matrix_FromAngles(Matrix33* out, float a, float b, float g);
// The inverse of Matrix_FromAngles, each angle in [0, 2 MATH_PI). A
// degenerate (for example all-zero) matrix gives angles of 0 where an axis is
// undefined.
void Matrix_ToAngles(const Matrix33& m, float* a, float* b, float* g);
void Matrix_SetIdentity(Matrix33* out);
void Matrix_SetRotationX(Matrix33* out, float a);
void Matrix_SetRotationY(Matrix33* out, float a);
void Matrix_SetRotationZ(Matrix33* out, float a);
void Matrix_SetScale(Matrix33* out, float sx, float sy, float sz);
// out = m R(a): a rotation about the matrix's own axis. out may be &m.
void Matrix_RotateX(const Matrix33& m, Matrix33* out, float a);
void Matrix_RotateY(const Matrix33& m, Matrix33* out, float a);
void Matrix_RotateZ(const Matrix33& m, Matrix33* out, float a);
// out = Matrix_FromAngles (a, b, g) m. out may be &m.
void Matrix_RotateByAngles(const Matrix33& m, Matrix33* out, float a, float b, float g);
// out = a b. out may be either operand.
void Matrix_Multiply(const Matrix33& a, const Matrix33& b, Matrix33* out);
// v' = M v.
Vec3 Matrix_Transform(const Matrix33& m, const Vec3& v);
void Matrix_FromAxisAngle(Matrix33* out, const Vec3& axis, float a);
// A frame whose third column is the unit direction d.
void Matrix_FromDirection3(const Vec3& d, Matrix33* out);
// Adjugate over determinant. A singular matrix gives the identity and 0.
int Matrix_Invert(const Matrix33& m, Matrix33* out);
// 0 with nothing written when the determinant is 0, else 1.
int Matrix22_Invert(const Matrix22& m, Matrix22* out);

// --- Quaternions ---
void Quat_FromAngles(Quat* out, float a, float b, float g);
void Quat_SetIdentity(Quat* out);
void Quat_SetRotationX(Quat* out, float a);
void Quat_SetRotationY(Quat* out, float a);
void Quat_SetRotationZ(Quat* out, float a);
void Quat_FromAxisAngle(Quat* out, const Vec3& axis, float a);
// out = r q (the rotation q followed by r), r the rotation about z by a.
void Quat_RotateZ(const Quat& q, Quat* out, float a);
// out = r q with r = Quat_FromAngles (a, b, g).
void Quat_RotateByAngles(const Quat& q, Quat* out, float a, float b, float g);
// Moves from q2 at t = 0 to q1 at t = 1.
void Quat_Slerp(const Quat& q1, const Quat& q2, float t, Quat* out);
// The quaternion of a rotation matrix; its counter is the matrix's.
void Quat_FromMatrix(const Matrix33& m, Quat* out);
float Quat_Dot(const Quat& p, const Quat& q);
int Quat_Equal(const Quat& p, const Quat& q);

// --- Vectors ---
// largest + 0.41421357 middle + 0.31783724 smallest of |x|, |y|, |z|.
// Float vector arithmetic of the collision, bone and spline queries.
inline Vec3 Vec3_Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float Vec3_Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Vec3_Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Unit length; the zero vector has no direction and stays as it is.
Vec3 Vec3_Normalised(const Vec3& v);
float Vec3_FastLength(const Vec3& v);
float Vec3_AngleBetween(const Vec3& v, const Vec3& w);
double Vec3d_AngleBetween(const Vec3d& v, const Vec3d& w);
void Vec3_ToYawPitch(const Vec3& v, float* yaw, float* pitch);
// The point where the line p + s d meets the plane through the origin with
// normal n; 0 and (0, 0, 0) when the line is parallel to it.
int Plane_IntersectLine(const Vec3& n, const Vec3& d, const Vec3& p, Vec3* out);
// 1 when the point lies strictly inside the triangle of the three corners;
// `weights` (when given) receives the point's barycentric weights (u, v)
// along the edges from corner 0 to corners 1 and 2.
int Triangle_PointInside(const Vec3& point, const Vec3 corners[3], float* weights = nullptr);
int Triangle2_PointInside(const Vec2& point, const Vec2 corners[3], float* weights = nullptr);

// The zero vector keeps its value: it has no direction to scale.
void Vec3d_SetLength(Vec3d* v, double length);
void Vec3d_Normalize(Vec3d* v);
double Vec3d_Length(const Vec3d& v);
double Vec3d_LengthSquared(const Vec3d& v);
double Vec3d_Distance(const Vec3d& a, const Vec3d& b);
double Vec3d_DistanceSquared(const Vec3d& a, const Vec3d& b);
Vec3d Vec3d_Cross(const Vec3d& a, const Vec3d& b);
int Vec3d_IsZero(const Vec3d& v);
int Vec3d_Equal(const Vec3d& a, const Vec3d& b);
void Vec2d_SetLength(Vec2d* v, double length);
void Vec2d_Normalize(Vec2d* v);
double Vec2d_Length(const Vec2d& v);
double Vec2d_LengthSquared(const Vec2d& v);
double Vec2d_Dot(const Vec2d& a, const Vec2d& b);
double Vec2d_Cross(const Vec2d& a, const Vec2d& b);
float Vec2_Dot(const Vec2& a, const Vec2& b);
float Vec2_Cross(const Vec2& a, const Vec2& b);

// --- Scalars ---
float Math_ACos(float x);
float Math_ASin(float x);
double Math_ASinD(double x);
float Math_ASinTable(float x);
// Table sine and cosine with linear interpolation; any angle.
float Math_SinTable(float angle);
float Math_CosTable(float angle);
const MathTableEntry* Math_GetSineTable();
const MathTableEntry* Math_GetCosineTable();
// The base-2 logarithm in eighths, from the float's bits; 0 for x <= 1.
int32_t Math_Log2Eighths(float x);

// --- Colour ---
// (r, g, b) to (h in degrees [0, 360) or -1 for grey, s, v).
void Color_RGBToHSV(const float rgb[3], float hsv[3]);
void Color_HSVToRGB(const float hsv[3], float rgb[3]);
