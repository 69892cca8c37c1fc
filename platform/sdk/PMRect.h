// Points and rectangles in points (1/72 inch). A rectangle is left, top,
// right, bottom with y growing downwards, as page geometry is.
#pragma once

#include <algorithm>

#include "K2Types.h"

// Plain value types for page geometry, whose coordinates callers may change directly. A rectangle
// stores its four edges, so width and height are differences computed on each call. Nothing puts
// the edges in order: a right edge smaller than the left stays and gives a negative width.
// Equality is exact, with no tolerance.
struct PMPoint {
    PMReal x = 0, y = 0;
    PMPoint() = default;
    PMPoint(PMReal px, PMReal py) : x(px), y(py) {}
    PMReal X() const { return x; }
    PMReal Y() const { return y; }
    friend bool operator==(const PMPoint& a, const PMPoint& b) { return a.x == b.x && a.y == b.y; }
};

struct PMRect {
    PMReal left = 0, top = 0, right = 0, bottom = 0;
    PMRect() = default;
    PMRect(PMReal l, PMReal t, PMReal r, PMReal b) : left(l), top(t), right(r), bottom(b) {}

    PMReal Left() const { return left; }
    PMReal Top() const { return top; }
    PMReal Right() const { return right; }
    PMReal Bottom() const { return bottom; }
    void Left(PMReal v) { left = v; }
    void Top(PMReal v) { top = v; }
    void Right(PMReal v) { right = v; }
    void Bottom(PMReal v) { bottom = v; }
    PMReal Width() const { return right - left; }
    PMReal Height() const { return bottom - top; }
    PMPoint LeftTop() const { return {left, top}; }
    PMPoint RightBottom() const { return {right, bottom}; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    void MoveRel(PMReal dx, PMReal dy) { left += dx; right += dx; top += dy; bottom += dy; }
    // All four edges count as inside, so even a rectangle of zero size contains its own corner.
    bool Contains(const PMPoint& p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
    // Strict comparisons, so shared edges do not count: x ranges 0..10 and 10..20 give 10 < 10,
    // false.
    bool Intersects(const PMRect& o) const
    {
        return std::max(left, o.left) < std::min(right, o.right) && std::max(top, o.top) < std::min(bottom, o.bottom);
    }
    // Empty operands are not skipped: a default rectangle pulls the result out to include (0, 0).
    PMRect Union(const PMRect& o) const
    {
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    friend bool operator==(const PMRect& a, const PMRect& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    friend bool operator!=(const PMRect& a, const PMRect& b) { return !(a == b); }
};
