/*
 * Builds and combines 4 × 4 transforms for column vectors, with the translation in the last
 * column. The factories start from identity and fill in the cells they need, products chain them,
 * and transformPoint applies the result to a position. inverse and invertible share one cofactor
 * routine, so they agree on which matrices can be inverted.
 */
#include "platform/engine/Mat4.hpp"

#include <cmath>

namespace engine {

Mat4 Mat4::identity() {
    Mat4 m;
    // A new Mat4 is all zeros, so only the diagonal needs setting.
    for (int i = 0; i < 4; ++i) m(i, i) = 1;
    return m;
}

// Opposite bounds must differ, since each pair's difference is a divisor. With l = 0 and r = 1080
// the x scale is 2/1080 and the offset -1, so x = 540 lands on 0 and x = 1080 on 1.
Mat4 Mat4::ortho(float l, float r, float b, float t, float n, float f) {
    Mat4 m = identity();
    m(0, 0) = 2.f / (r - l);
    m(1, 1) = 2.f / (t - b);
    m(2, 2) = -2.f / (f - n);
    m(0, 3) = -(r + l) / (r - l);
    m(1, 3) = -(t + b) / (t - b);
    m(2, 3) = -(f + n) / (f - n);
    return m;
}

Mat4 Mat4::translation(Vec3 t) {
    Mat4 m = identity();
    m(0, 3) = t.x;
    m(1, 3) = t.y;
    m(2, 3) = t.z;
    return m;
}

// Positive angles turn counter-clockwise with y up: 90 degrees takes (1, 0) to (0, 1), within
// rounding.
Mat4 Mat4::rotationZ(float degrees) {
    Mat4 m = identity();
    float c = std::cos(degrees * kDegToRad), s = std::sin(degrees * kDegToRad);
    m(0, 0) = c;
    m(0, 1) = -s;
    m(1, 0) = s;
    m(1, 1) = c;
    return m;
}

Mat4 Mat4::scale(Vec3 s) {
    Mat4 m = identity();
    m(0, 0) = s.x;
    m(1, 1) = s.y;
    m(2, 2) = s.z;
    return m;
}

// The right factor acts on a point first. translation by 10 in x times scale by 2 takes x = 1 to
// 12; the other order gives 22.
Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += (*this)(r, k) * o(k, c);
            out(r, c) = s;
        }
    return out;
}

Vec4 Mat4::operator*(Vec4 p) const {
    const Mat4& m = *this;
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3) * p.w,
            m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3) * p.w,
            m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3) * p.w,
            m(3, 0) * p.x + m(3, 1) * p.y + m(3, 2) * p.z + m(3, 3) * p.w};
}

Vec3 Mat4::transformPoint(Vec3 p) const {
    Vec4 r = (*this) * Vec4{p.x, p.y, p.z, 1};
    // A w of 1, the usual result of the factories here, needs no divide. A w of 0 has no finite
    // point, so the coordinates come back undivided.
    if (r.w != 0 && r.w != 1) return {r.x / r.w, r.y / r.w, r.z / r.w};
    return {r.x, r.y, r.z};
}

namespace {
// Cofactor expansion on the column-major array (the classic 4 × 4 inverse).
bool invert(const std::array<float, 16>& m, std::array<float, 16>& inv) {
    // Fills inv with the adjugate, the transposed cofactors, still to be divided by the
    // determinant. The indices work for row-major arrays as well, since transposing a matrix
    // transposes its inverse.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The determinant reuses four cofactors, so it must be taken before the division below. For a
    // diagonal of 2, 4, 1, 1, inv[0] is 4 and det is 8, which makes the first cell 4/8 = 0.5.
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero, an overflow or a NaN is refused; a tiny determinant still passes. On
    // false, inv holds undivided values that the caller must not use.
    if (det == 0 || !std::isfinite(det)) return false;
    for (float& x : inv) x /= det;
    return true;
}
}  // namespace

Mat4 Mat4::inverse() const {
    Mat4 out;
    // A scale with a zero component ends here, for example. The result looks the same as the
    // inverse of a real identity, so a caller that must tell them apart asks invertible().
    if (!invert(v, out.v)) return identity();
    return out;
}

// Does the full inversion into a scratch array, so it costs about as much as inverse().
bool Mat4::invertible() const {
    std::array<float, 16> tmp{};
    return invert(v, tmp);
}

}  // namespace engine
