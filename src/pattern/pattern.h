// The pattern engine of ちらりん, free of any window toolkit.
//
//   types.h     pattern numbers (ptNone … ptApproximationBlack), the packed colour 0x00BBGGRR
//   surface.h   Surface: W × H pixels stored 0xFFRRGGBB, rows packed, ready to show as they are
//   canvas.h    Canvas: brush, pen, current point; FillRect, MoveTo, LineTo, Ellipse, all clipped
//   routines.h  the seven routines that paint a whole pattern onto a canvas
//   composer.h  Composer: a routine's canvas operations written row by row, each pixel once
//
// The display area owns one Surface, wraps it in a Canvas, calls a routine with the screen's size
// in device pixels and shows the surface 1:1. Anything else that wants the patterns (the renderer,
// the tests, the benchmarks) does the same without a window.
#pragma once

#include "canvas.h"
#include "routines.h"
#include "surface.h"
#include "types.h"
