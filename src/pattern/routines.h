// The seven test-pattern routines. Each paints one complete pattern over a W × H canvas (its first
// fill covers everything, so nothing of an earlier pattern remains), sets the colours it uses
// itself, and keeps nothing between calls. W and H are the surface's size and never negative. All
// geometry is 32-bit signed arithmetic with division truncating toward zero and remainders taking
// the dividend's sign, i.e. C++'s own / and %.
#pragma once

#include <cstdint>

#include "canvas.h"

namespace pattern {

// Black 32 × 32 squares at a pitch of 48 on a white field inside a 32-pixel black margin, and a
// one-pixel red frame on the outermost pixels.
void DrawClossHatch(Canvas& canvas, std::int32_t W, std::int32_t H);
// 256 grey bands W / 256 wide from white at the left; a red marker column where the rest is black.
void DrawGraduationHorzWhiteFirst(Canvas& canvas, std::int32_t W, std::int32_t H);
// 256 grey bands ending white at the right edge; a red marker beside the black leftover.
void DrawGraduationHorzBlackFirst(Canvas& canvas, std::int32_t W, std::int32_t H);
// As the two above with rows in place of columns.
void DrawGraduationVertWhiteFirst(Canvas& canvas, std::int32_t W, std::int32_t H);
void DrawGraduationVertBlackFirst(Canvas& canvas, std::int32_t W, std::int32_t H);
// A circle inscribed across the short side and a square inset by 1/8 of it, in colours one to
// three steps from the background: near-white on white, near-black on black.
void DrawApproximationWhite(Canvas& canvas, std::int32_t W, std::int32_t H);
void DrawApproximationBlack(Canvas& canvas, std::int32_t W, std::int32_t H);

using Routine = void (*)(Canvas&, std::int32_t, std::int32_t);

// The routine that draws pattern number n, or nullptr for numbers without one (the group numbers,
// the solid colours, ptNone and anything outside 0 … 13). ptClossHatch maps to DrawClossHatch.
Routine RoutineFor(TPatternType n);

}  // namespace pattern
