#pragma once
// A 4 × 4 matrix, column-major, for the camera projection. m(row, col) counts from 0: m(0, 0) is the
// horizontal scale of an orthographic projection, m(1, 1) the vertical scale.
#include <array>

#include "platform/engine/Math.hpp"

namespace engine {

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

struct Mat4 {
    std::array<float, 16> v{};  // column-major: v[col * 4 + row]

    float& operator()(int row, int col) { return v[static_cast<std::size_t>(col * 4 + row)]; }
    float operator()(int row, int col) const { return v[static_cast<std::size_t>(col * 4 + row)]; }
    bool operator==(const Mat4&) const = default;

    static Mat4 identity();
    // Maps x in [left, right] and y in [bottom, top] to [-1, 1]; view-space z in [-near, -far] to [-1, 1].
    static Mat4 ortho(float left, float right, float bottom, float top, float nearPlane, float farPlane);
    static Mat4 translation(Vec3 t);
    static Mat4 rotationZ(float degrees);
    static Mat4 scale(Vec3 s);

    Mat4 operator*(const Mat4& o) const;
    Vec4 operator*(Vec4 p) const;
    // Point (w = 1) with the perspective divide.
    Vec3 transformPoint(Vec3 p) const;
    // The inverse; identity when the matrix cannot be inverted.
    Mat4 inverse() const;
    bool invertible() const;
};

}  // namespace engine
