// A 2D affine transformation matrix: a point (x, y) maps to
// (a*x + c*y + tx, b*x + d*y + ty), in points with y growing downwards.
// Matrices compose as transformations do: m1 * m2 applies m1 first, then
// m2 (so inner-to-spread = inner-to-parent * parent-to-spread).
#pragma once

#include <cmath>

#include "PMRect.h"

class PMMatrix {
public:
    PMReal a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    PMMatrix() = default;
    PMMatrix(PMReal a_, PMReal b_, PMReal c_, PMReal d_, PMReal tx_, PMReal ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}

    static PMMatrix Translation(PMReal dx, PMReal dy) { return {1, 0, 0, 1, dx, dy}; }
    static PMMatrix Scaling(PMReal sx, PMReal sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Counter-clockwise on the page (y down) for a positive angle, in degrees.
    static PMMatrix Rotation(PMReal degrees)
    {
        const PMReal r = degrees * kPi / 180.0;
        return {std::cos(r), -std::sin(r), std::sin(r), std::cos(r), 0, 0};
    }

    PMPoint Transform(const PMPoint& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The bounding box of the transformed corners.
    PMRect TransformRect(const PMRect& r) const
    {
        const PMPoint q[4] = {Transform({r.left, r.top}), Transform({r.right, r.top}), Transform({r.right, r.bottom}),
                              Transform({r.left, r.bottom})};
        PMRect out(q[0].x, q[0].y, q[0].x, q[0].y);
        for (const PMPoint& p : q) {
            out.left = std::min(out.left, p.x);
            out.top = std::min(out.top, p.y);
            out.right = std::max(out.right, p.x);
            out.bottom = std::max(out.bottom, p.y);
        }
        return out;
    }
    // This transformation, then `then`.
    PMMatrix operator*(const PMMatrix& then) const
    {
        const PMMatrix& m = then;
        return {a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d,
                tx * m.a + ty * m.c + m.tx, tx * m.b + ty * m.d + m.ty};
    }
    PMReal Determinant() const { return a * d - b * c; }
    // False (and the matrix unchanged) when it cannot be inverted.
    bool Invert()
    {
        const PMReal det = Determinant();
        if (std::fabs(det) < 1e-12)
            return false;
        *this = {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
        return true;
    }
    PMMatrix Inverse() const
    {
        PMMatrix m = *this;
        return m.Invert() ? m : PMMatrix();
    }
    bool IsIdentity(PMReal tolerance = 1e-8) const { return Equals(PMMatrix(), tolerance); }
    bool IsTranslationOnly(PMReal tolerance = 1e-8) const
    {
        return std::fabs(a - 1) <= tolerance && std::fabs(b) <= tolerance && std::fabs(c) <= tolerance &&
               std::fabs(d - 1) <= tolerance;
    }
    bool Equals(const PMMatrix& o, PMReal tolerance = 1e-8) const
    {
        return std::fabs(a - o.a) <= tolerance && std::fabs(b - o.b) <= tolerance && std::fabs(c - o.c) <= tolerance &&
               std::fabs(d - o.d) <= tolerance && std::fabs(tx - o.tx) <= tolerance && std::fabs(ty - o.ty) <= tolerance;
    }
    friend bool operator==(const PMMatrix& x, const PMMatrix& y)
    {
        return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty;
    }
    friend bool operator!=(const PMMatrix& x, const PMMatrix& y) { return !(x == y); }

    // The matrix read as scale, then skew, then rotation (the order items
    // report them): M = Scale(sx, sy) * Skew(skew) * Rotation(rotation).
    // Angles in degrees; a mirrored matrix has a negative y scale.
    PMReal GetXScale() const { return std::hypot(a, b); }
    PMReal GetRotationAngle() const { return std::atan2(-b, a) * 180.0 / kPi; }
    PMReal GetYScale() const
    {
        const PMReal sx = GetXScale();
        return sx == 0 ? 0 : Determinant() / sx;
    }
    PMReal GetSkewAngle() const
    {
        const PMReal sx = GetXScale();
        const PMReal sy = GetYScale();
        if (sx == 0 || sy == 0)
            return 0;
        // c' = the x share of the y axis once the rotation is taken out.
        const PMReal shear = (a * c + b * d) / (sx * sy);
        return std::atan(shear) * 180.0 / kPi;
    }

    static constexpr PMReal kPi = 3.14159265358979323846;
};
