// Polygons into triangles, keeping the corners' file order: a convex polygon becomes the
// fan (c0, c1, c2), (c0, c2, c3), ...; any other is ear-clipped, so the triangles cover
// what the polygon encloses and nothing else. Pure functions of the corners' positions.
#ifndef QORN_RENDER_POLYGON_H
#define QORN_RENDER_POLYGON_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "mi_interface.h"

namespace qorn::render {

/// Largest polygon that is ear-clipped; a larger concave one stays a fan. Ear clipping
/// takes time quadratic in the corners (a polygon that makes it search longer than 16
/// looks at each pair of corners ends as a fan of what remains), so this keeps the
/// worst polygon to about a millisecond.
constexpr size_t kMaxClippedCorners = 1024;

/// True when the polygon's corners, seen along its average normal, all turn the same
/// way (collinear corners allowed): the fan then covers it exactly. A polygon whose
/// corners enclose no area counts as convex.
bool is_convex(const std::vector<miVector>& positions, const uint32_t* corners, size_t n);

/// Appends the triangles of the polygon `corners[0..n)` (n >= 3, each an index into
/// `positions`) to `out`, three indices each, in the polygon's own turning order: the
/// fan for a convex polygon; ear clipping otherwise, each ear (previous, corner, next)
/// cut in the order found going round from the first corner. A polygon that has no ear
/// left (it crosses itself), or that takes too long, ends as a fan of what remains.
void triangulate(const std::vector<miVector>& positions, const uint32_t* corners, size_t n,
                 std::vector<uint32_t>& out);

}  // namespace qorn::render

#endif
