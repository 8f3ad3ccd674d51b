#include "core/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quorlan::core {
namespace {

constexpr float kTol = 1e-4f;

void expectNear(const Vec3& actual, const Vec3& expected, float tol, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

void expectNear(const Quat& actual, const Quat& expected, float tol, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
    EXPECT_NEAR(actual.w, expected.w, tol);
}

Mat4 scaleMatrix(const Vec3& s) {
    return composeTrs({}, kIdentityQuat, s);
}

TEST(Math, EulerToQuaternionUsesYawPitchRollOrder) {
    expectNear(quatFromEulerDegrees({0, 90, 0}), {0, 0.7071068f, 0, 0.7071068f}, 1e-6f, "yaw 90");
    // Roll is applied first, then pitch, then yaw.
    Quat q = quatFromEulerDegrees({30, 45, 60});
    Quat expected =
        quatMul(quatMul(quatFromEulerDegrees({0, 45, 0}), quatFromEulerDegrees({30, 0, 0})),
                quatFromEulerDegrees({0, 0, 60}));
    expectNear(q, expected, 1e-6f, "Y x X x Z");
    EXPECT_NEAR(length(q), 1.0f, 1e-6f);
}

TEST(Math, EulerRoundTrips) {
    struct Case {
        const char* name;
        Vec3 in;
        Vec3 out;
    };
    const Case cases[] = {
        {"zero", {0, 0, 0}, {0, 0, 0}},
        {"general", {30, 45, 60}, {30, 45, 60}},
        {"negative angles", {-20, -135, 170}, {-20, -135, 170}},
        {"near the limit", {89, 10, 5}, {89, 10, 5}},
        {"pitch up folds roll into yaw", {90, 30, 20}, {90, 10, 0}},
        {"pitch down folds roll into yaw", {-90, 30, 20}, {-90, 50, 0}},
    };
    for (const Case& c : cases) {
        expectNear(eulerDegreesFromQuat(quatFromEulerDegrees(c.in)), c.out, 1e-3f, c.name);
    }
}

TEST(Math, DegenerateQuaternionsGiveTheIdentity) {
    expectNear(eulerDegreesFromQuat({0, 0, 0, 0}), {0, 0, 0}, 0, "zero quaternion to Euler");
    EXPECT_EQ(normalizeQuat({0, 0, 0, 0}), kIdentityQuat);
    EXPECT_EQ(normalizeQuat({0, 0, 0, 2}), kIdentityQuat);
}

TEST(Math, RotateConventions) {
    expectNear(rotate(quatFromEulerDegrees({90, 0, 0}), {0, 0, 1}), {0, -1, 0}, 1e-6f,
               "pitch 90 turns +Z to -Y");
    expectNear(rotate(quatFromEulerDegrees({0, 90, 0}), {0, 0, 1}), {1, 0, 0}, 1e-6f,
               "yaw 90 turns +Z to +X");
    expectNear(rotate(quatFromEulerDegrees({0, 0, 90}), {1, 0, 0}), {0, 1, 0}, 1e-6f,
               "roll 90 turns +X to +Y");
    Quat a = quatFromEulerDegrees({10, 20, 30});
    Quat b = quatFromEulerDegrees({-40, 5, 70});
    Vec3 v{0.3f, -1.2f, 2.0f};
    expectNear(rotate(quatMul(a, b), v), rotate(a, rotate(b, v)), 1e-5f, "product applies b first");
    expectNear(rotate(conjugate(a), rotate(a, v)), v, 1e-5f, "conjugate undoes");
}

TEST(Math, MatrixAndQuaternionAgree) {
    Quat q = quatFromEulerDegrees({-35, 120, 15});
    Mat4 m = composeTrs({1, 2, 3}, q, {1, 1, 1});
    Vec3 v{0.5f, -2, 1};
    expectNear(transformDirection(m, v), rotate(q, v), 1e-5f, "direction");
    expectNear(transformPoint(m, v), rotate(q, v) + Vec3{1, 2, 3}, 1e-5f, "point");
    // q and -q are one rotation; compare up to sign.
    Quat back = quatFromMatrix(m);
    float sign = back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z < 0 ? -1.0f : 1.0f;
    expectNear({back.x * sign, back.y * sign, back.z * sign, back.w * sign}, q, 1e-5f,
               "quaternion from matrix");
}

TEST(Math, QuaternionFromMatrixCoversEveryBranch) {
    struct Case {
        const char* name;
        Vec3 euler;
    };
    // Half turns about each axis have a non-positive trace and pick the largest diagonal.
    const Case cases[] = {
        {"positive trace", {10, 20, 30}}, {"x largest", {180, 0, 0}}, {"y largest", {0, 180, 0}},
        {"z largest", {0, 0, 180}},       {"mixed", {170, -100, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quat q = quatFromEulerDegrees(c.euler);
        Quat back = quatFromMatrix(composeTrs({}, q, {1, 1, 1}));
        EXPECT_NEAR(std::fabs(back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w), 1.0f,
                    1e-5f);
    }
}

TEST(Math, MatrixProductIsRowByColumn) {
    Mat4 t = composeTrs({5, 0, 0}, kIdentityQuat, {1, 1, 1});
    Mat4 s = scaleMatrix({2, 2, 2});
    // Scale first, then translate.
    expectNear(transformPoint(t * s, {1, 1, 1}), {7, 2, 2}, 0, "t x s");
    expectNear(transformPoint(s * t, {1, 1, 1}), {12, 2, 2}, 0, "s x t");
    EXPECT_EQ(Mat4{} * t, t);
}

TEST(Math, DecomposeRecoversTrsAndPutsMirrorsOnX) {
    struct Case {
        const char* name;
        Vec3 translation;
        Quat rotation;
        Vec3 scale;
        Quat expectedRotation;
        Vec3 expectedScale;
    };
    const Quat turn = quatFromEulerDegrees({20, -60, 75});
    const Case cases[] = {
        {"plain", {1, 2, 3}, turn, {2, 3, 4}, turn, {2, 3, 4}},
        {"mirror on x", {0, 0, 0}, kIdentityQuat, {-2, 3, 4}, kIdentityQuat, {-2, 3, 4}},
        {"mirror on y moves to x", {0, 0, 0}, kIdentityQuat, {2, -3, 4}, {0, 0, 1, 0}, {-2, 3, 4}},
    };
    for (const Case& c : cases) {
        Vec3 t, s;
        Quat r;
        decompose(composeTrs(c.translation, c.rotation, c.scale), t, r, s);
        expectNear(t, c.translation, kTol, std::string(c.name) + " translation");
        expectNear(s, c.expectedScale, kTol, std::string(c.name) + " scale");
        expectNear(r, c.expectedRotation, kTol, std::string(c.name) + " rotation");
    }
}

TEST(Math, DecomposeOfAZeroColumnHasNoNaN) {
    Mat4 m = scaleMatrix({0, 3, 4});
    m[12] = 7;
    Vec3 t, s;
    Quat r;
    decompose(m, t, r, s);
    for (float v : {t.x, t.y, t.z, r.x, r.y, r.z, r.w, s.x, s.y, s.z}) {
        EXPECT_FALSE(std::isnan(v));
    }
    EXPECT_EQ(t, (Vec3{7, 0, 0}));
    EXPECT_EQ(s, (Vec3{0, 3, 4}));
    EXPECT_NEAR(length(r), 1.0f, 1e-6f);
}

TEST(Math, InverseUndoesAndFallsBackToIdentity) {
    Mat4 m = composeTrs({3, -4, 5}, quatFromEulerDegrees({15, 100, -30}), {2, 0.5f, 3});
    Mat4 product = inverse(m) * m;
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(product[i], Mat4{}[i], 1e-5f) << "element " << i;
    }
    Mat4 zeroRow = m;
    for (int c = 0; c < 4; ++c) {
        zeroRow[c * 4 + 1] = 0;
    }
    EXPECT_EQ(inverse(zeroRow), Mat4{});
    EXPECT_EQ(inverse(scaleMatrix({1e-5f, 1e-5f, 1e-5f})), Mat4{}) << "determinant 1e-15";
}

TEST(Math, MaxScaleIsTheLongestAxis) {
    Mat4 m = composeTrs({9, 9, 9}, quatFromEulerDegrees({40, 10, 70}), {2, 3, 0.5f});
    EXPECT_NEAR(maxScale(m), 3.0f, 1e-5f);
    EXPECT_NEAR(maxScale(scaleMatrix({-4, 1, 1})), 4.0f, 0);
}

} // namespace
} // namespace quorlan::core
