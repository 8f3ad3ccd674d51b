// The engine's shared vector, quaternion and matrix helpers. Conventions used everywhere:
// quaternions are (x, y, z, w) with w the scalar; matrices are column-major (element index =
// column * 4 + row, translation in 12..14) and multiply column vectors on the right; Euler angles
// are degrees, x = pitch, y = yaw, z = roll, applied in the order Y, X, Z (roll first).
#pragma once

#include <array>

namespace quorlan::core {

struct Vec2 {
    float x = 0, y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

// Also the quaternion type; the identity rotation is (0, 0, 0, 1).
struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    friend bool operator==(const Vec4&, const Vec4&) = default;
};
using Quat = Vec4;

struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    // Row r, column c.
    float at(int r, int c) const { return m[c * 4 + r]; }
    friend bool operator==(const Mat4&, const Mat4&) = default;
    // The ordinary product A x B: (i, j) = sum over k = 0..3 of A(i, k) B(k, j).
    friend Mat4 operator*(const Mat4& a, const Mat4& b);
};

// Axis-aligned box; min above max is the empty box.
struct Aabb {
    Vec3 min;
    Vec3 max;
    friend bool operator==(const Aabb&, const Aabb&) = default;
};

inline constexpr float kDegToRad = 0.017453292f;
inline constexpr float kRadToDeg = 57.295776f;

inline constexpr Quat kIdentityQuat{0, 0, 0, 1};

Quat quatMul(const Quat& a, const Quat& b);
Quat conjugate(const Quat& q);
Vec3 rotate(const Quat& q, const Vec3& v);
Quat quatFromEulerDegrees(const Vec3& degrees);
Vec3 eulerDegreesFromQuat(const Quat& q);
Quat quatFromMatrix(const Mat4& m);
void decompose(const Mat4& m, Vec3& translation, Quat& rotation, Vec3& scale);
Vec3 transformPoint(const Mat4& m, const Vec3& p);
Vec3 transformDirection(const Mat4& m, const Vec3& d);
float maxScale(const Mat4& m);
Mat4 inverse(const Mat4& m);

// Vector helpers shared by every caller.
inline Vec3 operator+(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(const Vec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(const Vec3& a, const Vec3& b);
Vec3 cross(const Vec3& a, const Vec3& b);
float length(const Vec3& v);
float length(const Quat& q);
// Unit quaternion, or the identity when shorter than 1e-8.
Quat normalizeQuat(const Quat& q);
// translation(t) x rotation(r, normalised) x scale(s).
Mat4 composeTrs(const Vec3& translation, const Quat& rotation, const Vec3& scale);

} // namespace quorlan::core
