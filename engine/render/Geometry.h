#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Engine {

struct Vec2 {
    float X = 0, Y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
    Vec2 operator+(Vec2 o) const { return {X + o.X, Y + o.Y}; }
    Vec2 operator-(Vec2 o) const { return {X - o.X, Y - o.Y}; }
    Vec2 operator*(float s) const { return {X * s, Y * s}; }
};

// An axis-aligned rectangle. In layout space y grows upwards and (X, Y) is the bottom-left corner;
// in screen space y grows downwards and (X, Y) is the top-left corner.
struct RectF {
    float X = 0, Y = 0, W = 0, H = 0;
    friend bool operator==(const RectF&, const RectF&) = default;
    bool Contains(Vec2 p) const { return p.X >= X && p.X < X + W && p.Y >= Y && p.Y < Y + H; }
    bool Overlaps(const RectF& o) const {
        return X < o.X + o.W && o.X < X + W && Y < o.Y + o.H && o.Y < Y + H;
    }
    RectF Intersect(const RectF& o) const {
        float x0 = std::max(X, o.X), y0 = std::max(Y, o.Y);
        float x1 = std::min(X + W, o.X + o.W), y1 = std::min(Y + H, o.Y + o.H);
        return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
    }
    Vec2 Center() const { return {X + W / 2, Y + H / 2}; }
};

struct Color {
    uint8_t R = 255, G = 255, B = 255, A = 255;
    friend bool operator==(const Color&, const Color&) = default;
    static constexpr Color Rgb(uint32_t rgb, uint8_t a = 255) {
        return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), a};
    }
    Color operator*(const Color& o) const {
        return {uint8_t(R * o.R / 255), uint8_t(G * o.G / 255), uint8_t(B * o.B / 255),
                uint8_t(A * o.A / 255)};
    }
};

// Rotation, uniform scale and translation: maps a layout space (y up) to screen pixels (y down).
struct Affine {
    float A = 1, B = 0, C = 0, D = 1, Tx = 0, Ty = 0;  // x' = A x + C y + Tx, y' = B x + D y + Ty

    Vec2 Apply(Vec2 p) const { return {A * p.X + C * p.Y + Tx, B * p.X + D * p.Y + Ty}; }
    Affine operator*(const Affine& o) const {
        return {A * o.A + C * o.B, B * o.A + D * o.B, A * o.C + C * o.D, B * o.C + D * o.D,
                A * o.Tx + C * o.Ty + Tx, B * o.Tx + D * o.Ty + Ty};
    }
    Affine Inverse() const {
        float det = A * D - B * C;
        if (det == 0)
            return {};
        float ia = D / det, ib = -B / det, ic = -C / det, id = A / det;
        return {ia, ib, ic, id, -(ia * Tx + ic * Ty), -(ib * Tx + id * Ty)};
    }
    float Scale() const { return std::sqrt(std::abs(A * D - B * C)); }
    // Clockwise screen angle in degrees (SDL's convention).
    float ScreenAngle() const { return std::atan2(B, A) * 57.29577951308232f; }
    bool IsAxisAligned() const { return B == 0 && C == 0; }

    static Affine Translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
    // Counter-clockwise degrees in a y-up space.
    static Affine Rotate(float degrees) {
        if (degrees == 0)
            return {};
        float r = degrees * 0.017453292519943295f;
        float c = std::cos(r), s = std::sin(r);
        return {c, s, -s, c, 0, 0};
    }
};

}  // namespace Engine
