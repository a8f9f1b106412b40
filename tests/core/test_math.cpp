// Math library: conventions, angles, quaternions, approximations, colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/mathlib.h"
#include "engine_test.h"

namespace {

// Builds the lookup tables before each test, because the table-based sine, cosine and arcsine read
// them. The tests fix the conventions first: column vectors, row-by-row storage and the order in
// which rotations multiply. Quaternions are then checked by turning them into matrices and
// comparing those with the matrix functions. Derived matrices and quaternions also carry a counter
// of how many steps lie behind them, and several tests follow it.
class MathTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Math_InitTables();
    }
};

void ExpectVec3Near(const Vec3& v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Compares the nine elements row by row, so index 3 is the second row's first element. The counter
// is left out and has to be checked separately.
void ExpectRows(const Matrix33& m, const float (&rows)[9], float tolerance = 1e-6f) {
    for (int i = 0; i < 9; i++) {
        EXPECT_NEAR(m.m[i], rows[i], tolerance) << "element " << i;
    }
}

// The rotation matrix of a unit quaternion.
Matrix33 QuatToMatrix(const Quat& q) {
    Matrix33 m;
    float x = q.x, y = q.y, z = q.z, w = q.w;
    // Written out here instead of calling the library, so it serves as an independent reference
    // for the quaternion functions. The form 1 - 2yy - 2zz holds for unit length alone.
    float rows[9] = {1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y,
                     2 * x * y + 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * w * x,
                     2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, 1 - 2 * x * x - 2 * y * y};
    for (int i = 0; i < 9; i++) m.m[i] = rows[i];
    m.counter = 0;
    return m;
}

}  // namespace

TEST_F(MathTest, MatrixConventions) {
    Matrix33 m;
    // A quarter turn about z: element 3, second row and first column, is the sine of the angle and
    // so 1.
    Matrix_FromAngles(&m, 0.0f, 0.0f, static_cast<float>(MATH_HALF_PI));
    EXPECT_NEAR(m.m[3], 1.0f, 1e-6f);  // the x axis goes to the y axis
    EXPECT_EQ(m.counter, 0);
    ExpectVec3Near(Matrix_Transform(m, Vec3{1, 0, 0}), 0, 1, 0);

    // Rz(g) Ry(b) Rx(a), applied to column vectors.
    const float a = 0.3f, b = -0.5f, g = 1.2f;
    Matrix33 rx, ry, rz, product;
    Matrix_SetRotationX(&rx, a);
    Matrix_SetRotationY(&ry, b);
    Matrix_SetRotationZ(&rz, g);
    Matrix_Multiply(rz, ry, &product);
    // The product is both input and output here, so this also checks that the multiplication may
    // overwrite its own operand.
    Matrix_Multiply(product, rx, &product);
    Matrix_FromAngles(&m, a, b, g);
    ExpectRows(m, reinterpret_cast<const float(&)[9]>(product.m));

    // Rotations about the matrix's own axes multiply on the right.
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    Matrix33 turned;
    Matrix_RotateX(identity, &turned, a);
    ExpectRows(turned, reinterpret_cast<const float(&)[9]>(rx.m));
    // A derived matrix counts one step more than its source, so the identity's 0 becomes 1 and the
    // next turn makes it 2.
    EXPECT_EQ(turned.counter, 1);
    Matrix_RotateY(turned, &turned, b);  // in place
    EXPECT_EQ(turned.counter, 2);
    Matrix33 expected;
    Matrix_Multiply(rx, ry, &expected);
    ExpectRows(turned, reinterpret_cast<const float(&)[9]>(expected.m));
    Matrix_RotateZ(identity, &turned, g);
    ExpectRows(turned, reinterpret_cast<const float(&)[9]>(rz.m));

    // RotateByAngles multiplies on the left.
    Matrix33 base;
    Matrix_SetRotationX(&base, 0.7f);
    base.counter = 5;
    // The matrix m still holds the rotation for a, b and g from above and serves as the left
    // factor of the expected product.
    Matrix_RotateByAngles(base, &turned, a, b, g);
    Matrix_Multiply(m, base, &expected);
    ExpectRows(turned, reinterpret_cast<const float(&)[9]>(expected.m));
    EXPECT_EQ(turned.counter, 6);

    // The axis-angle form agrees with the axis rotations.
    Matrix_FromAxisAngle(&turned, Vec3{0, 0, 1}, g);
    // A turn about the unit z axis must equal the plain z rotation.
    ExpectRows(turned, reinterpret_cast<const float(&)[9]>(rz.m));
    Matrix_SetScale(&turned, 2, 3, 4);
    ExpectVec3Near(Matrix_Transform(turned, Vec3{1, 1, 1}), 2, 3, 4);
}

TEST_F(MathTest, ToAnglesInvertsFromAngles) {
    struct Case {
        // Input angles first, then the expected ones. Results are moved into the range from 0 up
        // to a full turn, so -0.1 comes back as about 6.183.
        float a, b, g;
        double ea, eb, eg;
    } cases[] = {
        {0.1f, 0.2f, 0.3f, 0.1, 0.2, 0.3},
        {-0.1f, 0.0f, 0.0f, 2 * MATH_PI - 0.1, 0.0, 0.0},
        {0.0f, 0.0f, 3.0f, 0.0, 0.0, 3.0},
        {1.0f, -0.4f, -2.0f, 1.0, MATH_TWO_PI - 0.4, MATH_TWO_PI - 2.0},
        {0.5f, static_cast<float>(MATH_HALF_PI), 0.0f, 0.0, MATH_HALF_PI, 0.0},  // gimbal: a folded into g = 0 branch
    };
    for (const Case& c : cases) {
        Matrix33 m;
        Matrix_FromAngles(&m, c.a, c.b, c.g);
        // -1 lies outside the result range, so an output that is not written fails the checks
        // below.
        float a = -1, b = -1, g = -1;
        Matrix_ToAngles(m, &a, &b, &g);
        EXPECT_GE(a, 0.0f);
        EXPECT_GE(b, 0.0f);
        EXPECT_GE(g, 0.0f);
        // At a pitch of a right angle the first and third rotation turn about the same axis, so
        // many pairs of a and g describe one matrix. That case is judged by the rebuilt matrix
        // instead.
        if (c.b != static_cast<float>(MATH_HALF_PI)) {
            EXPECT_NEAR(a, c.ea, 2e-6) << c.a;
            EXPECT_NEAR(g, c.eg, 2e-6) << c.g;
        }
        EXPECT_NEAR(b, c.eb, 2e-3) << c.b;
        // Whatever the branch, the angles rebuild the same matrix.
        Matrix33 again;
        Matrix_FromAngles(&again, a, b, g);
        ExpectRows(again, reinterpret_cast<const float(&)[9]>(m.m), 2e-3f);
    }
}

TEST_F(MathTest, ToAnglesOfADegenerateMatrixIsNotFatal) {
    // An unset orientation is all zeros: atan2(0, 0) gives 0, not a fatal error.
    Matrix33 zero{};
    float a = -1, b = -1, g = -1;
    Matrix_ToAngles(zero, &a, &b, &g);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(g, 0.0f);
    // m7 = m8 = 0 with r above 0.0001.
    Matrix33 flat{};
    // A single non-zero element gives a radius above the limit while the last row stays zero,
    // which takes the other path through the function.
    flat.m[0] = 1.0f;
    Matrix_ToAngles(flat, &a, &b, &g);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_TRUE(reports().fatals.empty());
}

TEST_F(MathTest, FromDirection3) {
    // The direction must reappear as the third column, elements 2, 5 and 8. The cases straight
    // along z leave the sideways axes undetermined by the direction, so their rows pin down which
    // axes are chosen.
    struct Case {
        Vec3 d;
        float rows[9];
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {{1, 0, 0}, {0, 0, 1, 0, -1, 0, 1, 0, 0}},
        {{0, 0, -1}, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
    };
    for (const Case& c : cases) {
        Matrix33 m;
        Matrix_FromDirection3(c.d, &m);
        ExpectRows(m, c.rows);
        EXPECT_EQ(m.counter, 0);
    }
    // A general direction gives an orthonormal frame with d as its third column.
    float s = 1.0f / std::sqrt(3.0f);
    Matrix33 m;
    Matrix_FromDirection3(Vec3{s, s, s}, &m);
    ExpectVec3Near(Matrix_Transform(m, Vec3{0, 0, 1}), s, s, s, 1e-5f);
    Matrix33 inverse;
    ASSERT_EQ(Matrix_Invert(m, &inverse), 1);
    Matrix33 product;
    Matrix_Multiply(m, inverse, &product);
    ExpectRows(product, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-5f);
}

TEST_F(MathTest, Inverses) {
    Matrix33 m;
    Matrix_FromAngles(&m, 0.4f, 0.1f, -0.8f);
    // Doubling one element means that m is no longer a rotation, so a function that just
    // transposed it would fail.
    m.m[0] *= 2.0f;
    m.counter = 3;
    Matrix33 inverse;
    ASSERT_EQ(Matrix_Invert(m, &inverse), 1);
    // Inverting counts as one derivation: 3 becomes 4.
    EXPECT_EQ(inverse.counter, 4);
    Matrix33 product;
    Matrix_Multiply(inverse, m, &product);
    ExpectRows(product, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-5f);
    // A singular matrix has no inverse: the identity and 0, no infinities.
    Matrix33 singular{};
    EXPECT_EQ(Matrix_Invert(singular, &inverse), 0);
    ExpectRows(inverse, {1, 0, 0, 0, 1, 0, 0, 0, 1});

    Matrix22 two{{1, 2, 3, 4}};
    Matrix22 twoInverse{{9, 9, 9, 9}};
    ASSERT_EQ(Matrix22_Invert(two, &twoInverse), 1);
    // The determinant is 1 * 4 - 2 * 3 = -2, and dividing 4, -2, -3, 1 by it gives -2, 1, 1.5,
    // -0.5.
    EXPECT_FLOAT_EQ(twoInverse.m[0], -2.0f);
    EXPECT_FLOAT_EQ(twoInverse.m[1], 1.0f);
    EXPECT_FLOAT_EQ(twoInverse.m[2], 1.5f);
    EXPECT_FLOAT_EQ(twoInverse.m[3], -0.5f);
    Matrix22 flat{{1, 2, 2, 4}};
    // Here the determinant is 1 * 4 - 2 * 2 = 0. Unlike the 3x3 version, which stores the identity
    // on failure, this one leaves the output as it was; the nines show it.
    Matrix22 untouched{{9, 9, 9, 9}};
    EXPECT_EQ(Matrix22_Invert(flat, &untouched), 0);
    EXPECT_EQ(untouched.m[0], 9.0f);
}

TEST_F(MathTest, Quaternions) {
    const float a = 0.7f;
    Quat identity;
    Quat_SetIdentity(&identity);
    Quat q;
    Quat_RotateZ(identity, &q, a);
    EXPECT_NEAR(q.x, 0.0f, 1e-7f);
    EXPECT_NEAR(q.y, 0.0f, 1e-7f);
    // A quaternion holds the sine and cosine of half the angle.
    EXPECT_NEAR(q.z, std::sin(a / 2), 1e-7f);
    EXPECT_NEAR(q.w, std::cos(a / 2), 1e-7f);
    EXPECT_EQ(q.counter, 1);
    Quat xAxis{1, 0, 0, 0, 0};
    // Tells the multiplication order: with the z turn on the left, k * i = j gives a positive y
    // part. In the other order y would be negative.
    Quat_RotateZ(xAxis, &q, a);
    EXPECT_NEAR(q.x, std::cos(a / 2), 1e-7f);
    EXPECT_NEAR(q.y, std::sin(a / 2), 1e-7f);
    EXPECT_NEAR(q.z, 0.0f, 1e-7f);
    EXPECT_NEAR(q.w, 0.0f, 1e-7f);

    // The quaternion of three angles is the rotation of the matrix of the same angles.
    Quat fromAngles;
    Quat_FromAngles(&fromAngles, 0.3f, -0.5f, 1.2f);
    Matrix33 m;
    Matrix_FromAngles(&m, 0.3f, -0.5f, 1.2f);
    ExpectRows(QuatToMatrix(fromAngles), reinterpret_cast<const float(&)[9]>(m.m), 1e-5f);
    Quat x, y, z;
    Quat_SetRotationX(&x, 0.3f);
    Quat_SetRotationY(&y, 0.3f);
    Quat_SetRotationZ(&z, 0.3f);
    Matrix_SetRotationX(&m, 0.3f);
    ExpectRows(QuatToMatrix(x), reinterpret_cast<const float(&)[9]>(m.m), 1e-6f);
    Matrix_SetRotationY(&m, 0.3f);
    ExpectRows(QuatToMatrix(y), reinterpret_cast<const float(&)[9]>(m.m), 1e-6f);
    Quat axis;
    Quat_FromAxisAngle(&axis, Vec3{0, 0, 1}, 0.3f);
    EXPECT_TRUE(Quat_Equal(axis, z));

    // r q is q followed by r.
    Quat turned;
    // The x rotation is applied first and the three angles after it, so the expected matrix has
    // the angles as its left factor.
    Quat_RotateByAngles(x, &turned, 0.1f, 0.2f, 0.3f);
    Matrix33 r, rx, expected;
    Matrix_FromAngles(&r, 0.1f, 0.2f, 0.3f);
    Matrix_SetRotationX(&rx, 0.3f);
    Matrix_Multiply(r, rx, &expected);
    ExpectRows(QuatToMatrix(turned), reinterpret_cast<const float(&)[9]>(expected.m), 1e-5f);

    // Past 1000 derivations the result is renormalised and its counter restarts.
    Quat drifting{0, 0, 0, 1.001f, 0};
    for (int i = 0; i < 1000; i++) {
        Quat_RotateZ(drifting, &drifting, 0.01f);
    }
    EXPECT_EQ(drifting.counter, 1000);
    EXPECT_GT(Quat_Dot(drifting, drifting), 1.0f);
    Quat_RotateZ(drifting, &drifting, 0.01f);
    EXPECT_EQ(drifting.counter, 0);
    EXPECT_NEAR(Quat_Dot(drifting, drifting), 1.0f, 1e-6f);
}

// Counters that were never renormalised (matrices) or that came from
// elsewhere stop at the limits a file holds instead of wrapping.
TEST_F(MathTest, DerivedCountersHoldAtTheLimits) {
    // The next counter is a + b + 1, held between 0 and MATH_COUNTER_MAX. For example -5 and 6
    // give 2, while -5 and 2 give -2 and so 0. The INT32 cases would overflow a 32-bit sum.
    const struct {
        int32_t a, b, expected;
    } cases[] = {
        {0, 0, 1},
        {MATH_COUNTER_MAX - 1, 0, MATH_COUNTER_MAX},
        {MATH_COUNTER_MAX, 0, MATH_COUNTER_MAX},
        {MATH_COUNTER_MAX, MATH_COUNTER_MAX, MATH_COUNTER_MAX},
        {INT32_MAX, INT32_MAX, MATH_COUNTER_MAX},
        {INT32_MIN, INT32_MIN, 0},
        {-5, 2, 0},
        {-5, 6, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Math_NextCounter(c.a, c.b), c.expected) << c.a << " " << c.b;
    }
    Matrix33 m;
    Matrix_SetIdentity(&m);
    // Starting at the limit, multiplying, rotating and inverting must each leave the counter
    // there.
    m.counter = MATH_COUNTER_MAX;
    Matrix33 out;
    Matrix_Multiply(m, m, &out);
    EXPECT_EQ(out.counter, MATH_COUNTER_MAX);
    Matrix_RotateX(m, &out, 0.1f);
    EXPECT_EQ(out.counter, MATH_COUNTER_MAX);
    Matrix_Invert(m, &out);
    EXPECT_EQ(out.counter, MATH_COUNTER_MAX);
    Quat q{0, 0, 0, 1, INT32_MAX};
    Quat slerped;
    Quat_Slerp(q, q, 0.5f, &slerped);
    EXPECT_EQ(slerped.counter, 0);  // past 1000: renormalised
}

TEST_F(MathTest, Slerp) {
    Quat q1, q2;
    Quat_FromAngles(&q1, 0.2f, 0.4f, 0.6f);
    Quat_FromAngles(&q2, -1.0f, 0.3f, 2.0f);
    Quat out;
    // The factor weighs the first quaternion: 0 gives q2 and 1 gives q1.
    Quat_Slerp(q1, q2, 0.0f, &out);
    EXPECT_NEAR(out.x, q2.x, 1e-5f);
    EXPECT_NEAR(out.y, q2.y, 1e-5f);
    EXPECT_NEAR(out.z, q2.z, 1e-5f);
    EXPECT_NEAR(out.w, q2.w, 1e-5f);
    Quat_Slerp(q1, q2, 1.0f, &out);
    EXPECT_NEAR(out.x, q1.x, 1e-4f);
    EXPECT_NEAR(out.y, q1.y, 1e-4f);
    EXPECT_NEAR(out.z, q1.z, 1e-4f);
    EXPECT_NEAR(out.w, q1.w, 1e-4f);
    Quat_Slerp(q1, q2, 0.5f, &out);
    EXPECT_NEAR(Quat_Dot(out, out), 1.0f, 1e-3f);
    // Opposite quaternions are the same rotation: the blend stays at q2.
    Quat negated{-q2.x, -q2.y, -q2.z, -q2.w, 0};
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        Quat_Slerp(negated, q2, t, &out);
        EXPECT_NEAR(out.x, q2.x, 1e-6f) << t;
        EXPECT_NEAR(out.w, q2.w, 1e-6f) << t;
    }
}

TEST_F(MathTest, Approximations) {
    // An estimate and not the true length of 5: the largest part plus (sqrt 2 - 1) times the
    // middle one, 4 + 0.41421 * 3. Signs and the order of the parts make no difference. Three
    // equal parts come out as sqrt 3.
    EXPECT_FLOAT_EQ(Vec3_FastLength(Vec3{3, 4, 0}), 5.2426407f);
    EXPECT_FLOAT_EQ(Vec3_FastLength(Vec3{-4, 0, 3}), 5.2426407f);
    EXPECT_FLOAT_EQ(Vec3_FastLength(Vec3{1, 1, 1}), 1.7320508f);

    // The result is the base 2 logarithm in whole eighths: 4.0 gives 2 * 8 = 16, and 3.0, with a
    // true value of about 12.68, gives 12. Inputs below 1, zero and negative ones give 0.
    struct LogCase {
        float x;
        int32_t eighths;
    } logs[] = {{2.0f, 8}, {1.0f, 0}, {0.5f, 0}, {4.0f, 16}, {-2.0f, 0}, {0.0f, 0}, {3.0f, 12}};
    for (const LogCase& c : logs) {
        EXPECT_EQ(Math_Log2Eighths(c.x), c.eighths) << c.x;
    }

    for (float x = -1.0f; x <= 1.0f; x += 0.01f) {
        EXPECT_NEAR(Math_ACos(x), std::acos(x), 2e-4f) << x;
        EXPECT_NEAR(Math_ASinTable(x), std::asin(x), 2e-3f) << x;
    }
    // Inputs outside -1 to 1 are held at the nearer end instead of giving NaN.
    EXPECT_FLOAT_EQ(Math_ACos(2.0f), Math_ACos(1.0f));
    EXPECT_FLOAT_EQ(Math_ASinTable(1.0f), static_cast<float>(std::asin(1.0)));
    EXPECT_FLOAT_EQ(Math_ASinTable(5.0f), static_cast<float>(std::asin(1.0)));
    EXPECT_FLOAT_EQ(Math_ASinTable(-5.0f), static_cast<float>(std::asin(-1.0)));
    // NaN fails every comparison, so it needs a defined outcome before it can become a table
    // index; it ends at the lower limit.
    EXPECT_FLOAT_EQ(Math_ASinTable(std::nanf("")), static_cast<float>(std::asin(-1.0)));
    EXPECT_FLOAT_EQ(Math_ASin(3.0f), static_cast<float>(std::asin(1.0)));
    EXPECT_DOUBLE_EQ(Math_ASinD(-3.0), std::asin(-1.0));

    const MathTableEntry* sine = Math_GetSineTable();
    // A full turn has 4096 entries, so entry 1024 is a quarter turn, where the sine is 1.
    EXPECT_FLOAT_EQ(sine[1024].value, 1.0f);
    // Each delta is the step to the next entry, and the last one wraps around to entry 0.
    EXPECT_FLOAT_EQ(sine[4095].delta, sine[0].value - sine[4095].value);
    EXPECT_FLOAT_EQ(Math_GetCosineTable()[0].value, 1.0f);
    // From -10 to 10 is more than one turn in each direction, so negative angles and wrapping are
    // covered.
    for (float angle = -10.0f; angle <= 10.0f; angle += 0.037f) {
        EXPECT_NEAR(Math_SinTable(angle), std::sin(angle), 1e-5f) << angle;
        EXPECT_NEAR(Math_CosTable(angle), std::cos(angle), 1e-5f) << angle;
    }
    // An infinite angle has no place in the table and gives 0.
    EXPECT_EQ(Math_SinTable(INFINITY), 0.0f);
}

TEST_F(MathTest, VectorsAndGeometry) {
    const float pi = MATH_PI_F;
    // A zero vector has no direction, and its angle to anything is defined as 0.
    EXPECT_EQ(Vec3_AngleBetween(Vec3{0, 0, 0}, Vec3{1, 0, 0}), 0.0f);
    EXPECT_EQ(Vec3_AngleBetween(Vec3{2, 0, 0}, Vec3{1, 0, 0}), 0.0f);
    EXPECT_EQ(Vec3_AngleBetween(Vec3{2, 0, 0}, Vec3{-1, 0, 0}), pi);
    EXPECT_NEAR(Vec3_AngleBetween(Vec3{1, 0, 0}, Vec3{0, 3, 0}), pi / 2, 1e-6f);
    EXPECT_EQ(Vec3d_AngleBetween(Vec3d{1, 0, 0}, Vec3d{-1, 0, 0}), MATH_PI);
    EXPECT_EQ(Vec3d_AngleBetween(Vec3d{0, 0, 0}, Vec3d{-1, 0, 0}), 0.0);

    // Yaw is measured from x towards y. Pitch is negative for a vector along +z and positive along
    // -z, so (-1, 0, -1) has yaw pi and pitch pi / 4. A vector along z has no yaw of its own and
    // gets 0.
    struct YawCase {
        Vec3 v;
        float yaw, pitch;
    } yaws[] = {
        {{1, 0, 0}, 0, 0}, {{0, 1, 0}, pi / 2, 0}, {{0, 0, 1}, 0, -pi / 2}, {{0, 0, 0}, 0, 0}, {{-1, 0, -1}, pi, pi / 4},
    };
    for (const YawCase& c : yaws) {
        float yaw = 9, pitch = 9;
        Vec3_ToYawPitch(c.v, &yaw, &pitch);
        EXPECT_NEAR(yaw, c.yaw, 1e-6f);
        EXPECT_NEAR(pitch, c.pitch, 1e-6f);
    }

    Vec3 hit;
    // The arguments are the plane's normal, the line's direction and a point on the line; the
    // plane passes through the origin. From (1, 2, 3) along z the line meets z = 0 at (1, 2, 0).
    EXPECT_EQ(Plane_IntersectLine(Vec3{0, 0, 1}, Vec3{0, 0, 1}, Vec3{1, 2, 3}, &hit), 1);
    ExpectVec3Near(hit, 1, 2, 0);
    // A line parallel to the plane gives 0 and sets the hit point to zero, so the earlier result
    // does not linger.
    EXPECT_EQ(Plane_IntersectLine(Vec3{0, 0, 1}, Vec3{1, 0, 0}, Vec3{1, 2, 3}, &hit), 0);
    ExpectVec3Near(hit, 0, 0, 0);

    const Vec3 flat[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Lies in the plane y = 5. Seen along z it shrinks to a line, so the test must not simply drop
    // the z part of the points.
    const Vec3 upright[3] = {{0, 5, 0}, {1, 5, 0}, {0, 5, 1}};
    const Vec3 line[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    struct TriangleCase {
        const Vec3* corners;
        Vec3 point;
        int inside;
    } triangles[] = {
        {flat, {0.2f, 0.2f, 0}, 1}, {flat, {0.6f, 0.6f, 0}, 0}, {flat, {0.5f, 0, 0}, 0},  // an edge is outside
        {flat, {-0.1f, 0.2f, 0}, 0}, {upright, {0.2f, 5, 0.2f}, 1}, {upright, {0.2f, 5, 0.9f}, 0},
        {line, {1, 1, 1}, 0},  // a degenerate triangle holds nothing
    };
    for (const TriangleCase& c : triangles) {
        EXPECT_EQ(Triangle_PointInside(c.point, c.corners), c.inside) << c.point.x << "," << c.point.y << "," << c.point.z;
    }

    Vec3d v{3, 0, 4};
    EXPECT_DOUBLE_EQ(Vec3d_Length(v), 5.0);
    EXPECT_DOUBLE_EQ(Vec3d_LengthSquared(v), 25.0);
    // The length goes from 5 to 10, which doubles each part to (6, 0, 8).
    Vec3d_SetLength(&v, 10.0);
    EXPECT_DOUBLE_EQ(v.x, 6.0);
    EXPECT_DOUBLE_EQ(v.z, 8.0);
    Vec3d_Normalize(&v);
    EXPECT_DOUBLE_EQ(Vec3d_Length(v), 1.0);
    Vec3d zero{0, 0, 0};
    // A zero vector has no length to divide by and must stay zero.
    Vec3d_Normalize(&zero);
    EXPECT_TRUE(Vec3d_IsZero(zero));
    Vec3d c = Vec3d_Cross(Vec3d{1, 0, 0}, Vec3d{0, 1, 0});
    EXPECT_TRUE(Vec3d_Equal(c, Vec3d{0, 0, 1}));
    EXPECT_DOUBLE_EQ(Vec3d_Distance(Vec3d{1, 1, 1}, Vec3d{1, 4, 5}), 5.0);
    EXPECT_DOUBLE_EQ(Vec3d_DistanceSquared(Vec3d{1, 1, 1}, Vec3d{1, 4, 5}), 25.0);
    Vec2d w{0, 2};
    Vec2d_Normalize(&w);
    EXPECT_DOUBLE_EQ(w.y, 1.0);
    Vec2d_SetLength(&w, 3.0);
    EXPECT_DOUBLE_EQ(Vec2d_Length(w), 3.0);
    EXPECT_DOUBLE_EQ(Vec2d_LengthSquared(w), 9.0);
    EXPECT_DOUBLE_EQ(Vec2d_Dot(Vec2d{1, 2}, Vec2d{3, 4}), 11.0);
    EXPECT_DOUBLE_EQ(Vec2d_Cross(Vec2d{1, 0}, Vec2d{0, 1}), 1.0);
    EXPECT_FLOAT_EQ(Vec2_Dot(Vec2{1, 2}, Vec2{3, 4}), 11.0f);
    // 0 * 0 - 1 * 1 = -1: swapping the operands turns the sign.
    EXPECT_FLOAT_EQ(Vec2_Cross(Vec2{0, 1}, Vec2{1, 0}), -1.0f);
}

TEST_F(MathTest, Colours) {
    // Hue is in degrees, with -1 for greys and black, which have none. For (1, 0.5, 0.5) the
    // saturation is (1 - 0.5) / 1 = 0.5 and the value is the largest part, 1.
    struct Case {
        float rgb[3];
        float hsv[3];
    } cases[] = {
        {{0, 0, 0}, {-1, 0, 0}},
        {{1, 0, 0}, {0, 1, 1}},
        {{0, 1, 0}, {120, 1, 1}},
        {{0, 0, 1}, {240, 1, 1}},
        {{1, 0, 1}, {300, 1, 1}},
        {{1, 1, 0}, {60, 1, 1}},
        {{0.5f, 0.5f, 0.5f}, {-1, 0, 0.5f}},
        {{1, 0.5f, 0.5f}, {0, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        float hsv[3];
        Color_RGBToHSV(c.rgb, hsv);
        EXPECT_NEAR(hsv[0], c.hsv[0], 1e-4f);
        EXPECT_NEAR(hsv[1], c.hsv[1], 1e-6f);
        EXPECT_NEAR(hsv[2], c.hsv[2], 1e-6f);
        // Colours with a hue make the round trip back to RGB. Greys are tested on their own below.
        if (hsv[1] > 0.0f) {
            float rgb[3] = {-1, -1, -1};
            Color_HSVToRGB(hsv, rgb);
            for (int i = 0; i < 3; i++) EXPECT_NEAR(rgb[i], c.rgb[i], 1e-5f) << c.hsv[0];
        }
    }
    // With zero saturation the hue of -1 is not used and the value goes to each channel.
    float grey[3] = {-1, 0, 0.25f};
    float rgb[3];
    Color_HSVToRGB(grey, rgb);
    EXPECT_EQ(rgb[0], 0.25f);
    EXPECT_EQ(rgb[2], 0.25f);
    // A hue outside the six sectors leaves the output as it was.
    float outside[3] = {400, 1, 1};
    float kept[3] = {7, 8, 9};
    Color_HSVToRGB(outside, kept);
    EXPECT_EQ(kept[0], 7.0f);
    // This hue is far too large for an int, so it has to be refused before it is turned into a
    // sector number.
    float huge[3] = {1e30f, 1, 1};
    Color_HSVToRGB(huge, kept);
    EXPECT_EQ(kept[1], 8.0f);
}
