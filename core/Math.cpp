// Single-precision vector, quaternion and matrix helpers. The thresholds and the Euler order are
// part of the engine's file formats: scenes store Euler angles and rebuild rotations from them.
#include "core/Math.h"

#include <algorithm>
#include <cmath>

namespace quorlan::core {
namespace {

constexpr float kQuatEpsilon = 1e-8f;
constexpr float kScaleEpsilon = 1e-8f;
constexpr float kSingularDeterminant = 1e-12f;
// Past this |sin(pitch)| yaw and roll turn about the same axis; roll is then fixed at 0.
constexpr float kGimbalLimit = 0.9999f;

float det3(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

Vec3 column(const Mat4& m, int c) {
    return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2]};
}

} // namespace

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a.at(i, k) * b.at(k, j);
            }
            r[j * 4 + i] = sum;
        }
    }
    return r;
}

float dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float length(const Vec3& v) {
    return std::sqrt(dot(v, v));
}

float length(const Quat& q) {
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

Quat normalizeQuat(const Quat& q) {
    float len = length(q);
    if (len < kQuatEpsilon) {
        return kIdentityQuat;
    }
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

Quat quatMul(const Quat& a, const Quat& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quat conjugate(const Quat& q) {
    return {-q.x, -q.y, -q.z, q.w};
}

Vec3 rotate(const Quat& q, const Vec3& v) {
    Vec3 u{q.x, q.y, q.z};
    Vec3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

Quat quatFromEulerDegrees(const Vec3& degrees) {
    float hx = degrees.x * kDegToRad * 0.5f;
    float hy = degrees.y * kDegToRad * 0.5f;
    float hz = degrees.z * kDegToRad * 0.5f;
    Quat qx{std::sin(hx), 0, 0, std::cos(hx)};
    Quat qy{0, std::sin(hy), 0, std::cos(hy)};
    Quat qz{0, 0, std::sin(hz), std::cos(hz)};
    return normalizeQuat(quatMul(quatMul(qy, qx), qz));
}

Vec3 eulerDegreesFromQuat(const Quat& rotation) {
    Quat q = normalizeQuat(rotation);
    float s = std::clamp(2.0f * (q.y * q.z - q.w * q.x), -1.0f, 1.0f);
    float pitch = std::asin(-s);
    float yaw;
    float roll;
    if (std::fabs(s) < kGimbalLimit) {
        yaw = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
        roll = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
    } else {
        yaw = std::atan2(2.0f * (q.w * q.y - q.x * q.z), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
        roll = 0;
    }
    return {pitch * kRadToDeg, yaw * kRadToDeg, roll * kRadToDeg};
}

Quat quatFromMatrix(const Mat4& m) {
    float m00 = m.at(0, 0), m01 = m.at(0, 1), m02 = m.at(0, 2);
    float m10 = m.at(1, 0), m11 = m.at(1, 1), m12 = m.at(1, 2);
    float m20 = m.at(2, 0), m21 = m.at(2, 1), m22 = m.at(2, 2);
    float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0) {
        float s = 2.0f * std::sqrt(trace + 1.0f);
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, s / 4.0f};
    } else if (m00 > m11 && m00 > m22) {
        float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
        q = {s / 4.0f, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = 2.0f * std::sqrt(1.0f + m11 - m00 - m22);
        q = {(m01 + m10) / s, s / 4.0f, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = 2.0f * std::sqrt(1.0f + m22 - m00 - m11);
        q = {(m02 + m20) / s, (m12 + m21) / s, s / 4.0f, (m10 - m01) / s};
    }
    return normalizeQuat(q);
}

void decompose(const Mat4& m, Vec3& translation, Quat& rotation, Vec3& scale) {
    translation = {m[12], m[13], m[14]};
    Vec3 c0 = column(m, 0), c1 = column(m, 1), c2 = column(m, 2);
    scale = {length(c0), length(c1), length(c2)};
    // A mirrored matrix keeps its mirror on X, so the rotation left over is a proper one.
    if (dot(c0, cross(c1, c2)) < 0) {
        scale.x = -scale.x;
    }
    // A vanishing axis is left undivided so the rotation never picks up a NaN.
    auto divide = [](const Vec3& c, float s) {
        float d = std::fabs(s) > kScaleEpsilon ? s : 1.0f;
        return Vec3{c.x / d, c.y / d, c.z / d};
    };
    c0 = divide(c0, scale.x);
    c1 = divide(c1, scale.y);
    c2 = divide(c2, scale.z);
    Mat4 r{{c0.x, c0.y, c0.z, 0, c1.x, c1.y, c1.z, 0, c2.x, c2.y, c2.z, 0, 0, 0, 0, 1}};
    rotation = quatFromMatrix(r);
}

Vec3 transformPoint(const Mat4& m, const Vec3& p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vec3 transformDirection(const Mat4& m, const Vec3& d) {
    return {m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
            m[2] * d.x + m[6] * d.y + m[10] * d.z};
}

float maxScale(const Mat4& m) {
    return std::max({length(column(m, 0)), length(column(m, 1)), length(column(m, 2))});
}

Mat4 inverse(const Mat4& m) {
    // Cofactor C(r, c) is (-1)^(r+c) times the determinant of m without row r and column c; the
    // inverse is the transposed cofactor matrix over the determinant.
    auto cofactor = [&m](int r, int c) {
        float v[9];
        int n = 0;
        for (int cc = 0; cc < 4; ++cc) {
            if (cc == c) {
                continue;
            }
            for (int rr = 0; rr < 4; ++rr) {
                if (rr != r) {
                    v[n++] = m.at(rr, cc);
                }
            }
        }
        // v holds the 3x3 minor column by column; its determinant equals its transpose's.
        float minor = det3(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        return ((r + c) % 2 == 0) ? minor : -minor;
    };
    float cof[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            cof[r][c] = cofactor(r, c);
        }
    }
    float det = 0;
    for (int c = 0; c < 4; ++c) {
        det += m.at(0, c) * cof[0][c];
    }
    if (!(std::fabs(det) >= kSingularDeterminant)) {
        return Mat4{};
    }
    float invDet = 1.0f / det;
    Mat4 result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Element (r, c) of the inverse is cofactor (c, r) over the determinant.
            result[c * 4 + r] = cof[c][r] * invDet;
        }
    }
    return result;
}

Mat4 composeTrs(const Vec3& translation, const Quat& rotation, const Vec3& scale) {
    Quat q = normalizeQuat(rotation);
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Mat4 m;
    m.m = {(1 - 2 * (yy + zz)) * scale.x,
           2 * (xy + wz) * scale.x,
           2 * (xz - wy) * scale.x,
           0,
           2 * (xy - wz) * scale.y,
           (1 - 2 * (xx + zz)) * scale.y,
           2 * (yz + wx) * scale.y,
           0,
           2 * (xz + wy) * scale.z,
           2 * (yz - wx) * scale.z,
           (1 - 2 * (xx + yy)) * scale.z,
           0,
           translation.x,
           translation.y,
           translation.z,
           1};
    return m;
}

} // namespace quorlan::core
