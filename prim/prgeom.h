// Geometry value types: a point, a size and a rectangle in 32-bit signed
// device or client units, a range of values and a text selection. Plain
// values: copy them freely.
#pragma once

#include <cstdint>

struct prPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    constexpr prPoint() = default;
    constexpr prPoint(std::int32_t px, std::int32_t py) : x(px), y(py) {}
    constexpr bool operator==(const prPoint&) const = default;
    constexpr prPoint operator+(const prPoint& o) const { return {x + o.x, y + o.y}; }
    constexpr prPoint operator-(const prPoint& o) const { return {x - o.x, y - o.y}; }
};

struct prDimension {
    std::int32_t width = 0;
    std::int32_t height = 0;
    constexpr prDimension() = default;
    constexpr prDimension(std::int32_t w, std::int32_t h) : width(w), height(h) {}
    constexpr bool operator==(const prDimension&) const = default;
};

// Left and top are inside, right and bottom just outside (as Windows keeps
// rectangles).
struct prRectangle {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    constexpr prRectangle() = default;
    constexpr prRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
        : left(l), top(t), right(r), bottom(b) {}
    constexpr prRectangle(prPoint origin, prDimension size)
        : left(origin.x),
          top(origin.y),
          right(origin.x + size.width),
          bottom(origin.y + size.height) {}
    constexpr bool operator==(const prRectangle&) const = default;

    constexpr std::int32_t Width() const { return right - left; }
    constexpr std::int32_t Height() const { return bottom - top; }
    constexpr prPoint Origin() const { return {left, top}; }
    constexpr prDimension Size() const { return {Width(), Height()}; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    constexpr bool Contains(prPoint p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    // The common part of two rectangles; an empty rectangle when they do not meet.
    constexpr prRectangle Intersect(const prRectangle& o) const {
        prRectangle r(left > o.left ? left : o.left, top > o.top ? top : o.top,
                      right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom);
        return r.IsEmpty() ? prRectangle() : r;
    }
    constexpr prRectangle Offset(std::int32_t dx, std::int32_t dy) const {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
};

// A range of values, both ends inclusive (scroll ranges).
struct prRange {
    int minimum = 0;
    int maximum = 0;
    constexpr prRange() = default;
    constexpr prRange(int lo, int hi) : minimum(lo), maximum(hi) {}
    constexpr bool operator==(const prRange&) const = default;
};

// A text selection: start and the position just after its end.
struct prSelection {
    int start = 0;
    int end = 0;
    constexpr prSelection() = default;
    constexpr prSelection(int s, int e) : start(s), end(e) {}
    constexpr bool operator==(const prSelection&) const = default;
};
