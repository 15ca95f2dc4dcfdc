// Rectangles and points in pixels, shared by the video records (source and target rectangles) and
// the window manager (window and client rectangles), so both worlds see one RECT. The fields are
// the platform's 32-bit LONG.
#pragma once

#include <cstdint>

struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;  // exclusive
    int32_t bottom; // exclusive
};
static_assert(sizeof(RECT) == 16);

using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct SIZE {
    int32_t cx;
    int32_t cy;
};
static_assert(sizeof(SIZE) == 8);

struct POINT {
    int32_t x;
    int32_t y;
};
static_assert(sizeof(POINT) == 8);
