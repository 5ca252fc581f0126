// Polygons into triangles: convex ones as fans in file order, concave ones covering
// exactly what they enclose, and nothing worse than a fan for what cannot be clipped.
#include "mesh/polygon.h"

#include <gtest/gtest.h>
#include <math.h>

#include "mesh/geometry.h"

namespace qorn::render {
namespace {

using Corners = std::vector<uint32_t>;

Corners identity(size_t n) {
    Corners c(n);
    for (size_t i = 0; i < n; ++i) c[i] = static_cast<uint32_t>(i);
    return c;
}

/// Twice the area the triangles cover, counting overlaps twice (and signed by the z normal).
double twice_area(const std::vector<miVector>& p, const Corners& tris) {
    double sum = 0;
    for (size_t t = 0; t < tris.size(); t += 3) {
        const Vec3 a = to_vec3(p[tris[t]]), b = to_vec3(p[tris[t + 1]]), c = to_vec3(p[tris[t + 2]]);
        sum += cross(b - a, c - a).z;
    }
    return sum;
}

double twice_polygon_area(const std::vector<miVector>& p) {
    double sum = 0;
    for (size_t i = 0; i < p.size(); ++i) sum += cross(to_vec3(p[i]), to_vec3(p[(i + 1) % p.size()])).z;
    return sum;
}

TEST(Polygon, ConvexPolygonsAreFansInFileOrder) {
    const std::vector<miVector> pentagon = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 3, 0}, {-1, 1, 0}};
    EXPECT_TRUE(is_convex(pentagon, identity(5).data(), 5));
    Corners out;
    triangulate(pentagon, identity(5).data(), 5, out);
    EXPECT_EQ(out, (Corners{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    // Collinear corners and clockwise order (seen from +z) change nothing.
    const std::vector<miVector> square = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}};
    out.clear();
    triangulate(square, identity(5).data(), 5, out);
    EXPECT_EQ(out, (Corners{0, 1, 2, 0, 2, 3, 0, 3, 4}));
}

TEST(Polygon, ConcavePolygonsCoverWhatTheyEncloseInAnyPlane) {
    // An L, a comb and a ring cut open along a bridge (as exporters write a polygon with
    // a hole), each also turned into the x = 0 and y = 0 planes and reversed.
    std::vector<std::vector<miVector>> shapes;
    shapes.push_back({{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}});
    std::vector<miVector> comb = {{0, 0, 0}, {9, 0, 0}};
    for (int k = 4; k >= 0; --k) {
        comb.push_back({static_cast<float>(2 * k + 1), 3, 0});
        comb.push_back({static_cast<float>(2 * k + 0.5), 1, 0});
        if (k > 0) comb.push_back({static_cast<float>(2 * k), 3, 0});
    }
    shapes.push_back(comb);
    std::vector<miVector> ring;
    const int n = 32;
    for (int k = 0; k <= n; ++k) ring.push_back({static_cast<float>(2 * cos(2 * M_PI * k / n)), static_cast<float>(2 * sin(2 * M_PI * k / n)), 0});
    for (int k = n; k >= 0; --k) ring.push_back({static_cast<float>(cos(2 * M_PI * k / n)), static_cast<float>(sin(2 * M_PI * k / n)), 0});
    shapes.push_back(ring);
    for (const std::vector<miVector>& shape : shapes) {
        const double expected = twice_polygon_area(shape);
        for (int turn = 0; turn < 3; ++turn)
            for (bool reversed : {false, true}) {
                std::vector<miVector> p;
                for (const miVector& v : shape) p.push_back(turn == 0 ? v : turn == 1 ? miVector{0, v.x, v.y} : miVector{v.y, 0, v.x});
                Corners c = identity(p.size());
                if (reversed) std::reverse(c.begin(), c.end());
                ASSERT_FALSE(is_convex(p, c.data(), c.size()));
                Corners out;
                triangulate(p, c.data(), c.size(), out);
                ASSERT_EQ(out.size(), 3 * (p.size() - 2)) << shape.size() << " corners, plane " << turn;
                // Back in the z = 0 plane: every triangle turns the polygon's way, and together
                // they cover its area exactly once.
                double covered = 0;
                for (size_t t = 0; t < out.size(); t += 3) {
                    const double a = twice_area(shape, {out[t], out[t + 1], out[t + 2]});
                    EXPECT_GE(reversed ? -a : a, -1e-9) << "triangle " << t / 3;
                    covered += fabs(a);
                }
                EXPECT_NEAR(covered, fabs(expected), 1e-4 * fabs(expected)) << shape.size() << " corners, plane " << turn;
            }
    }
}

TEST(Polygon, WhatCannotBeClippedEndsAsAFan) {
    // A pentagram crosses itself: it has triangles for every corner all the same.
    std::vector<miVector> star;
    for (int k = 0; k < 5; ++k) star.push_back({static_cast<float>(cos(4 * M_PI * k / 5)), static_cast<float>(sin(4 * M_PI * k / 5)), 0});
    Corners out;
    triangulate(star, identity(5).data(), 5, out);
    EXPECT_EQ(out.size(), 9u);
    // Beyond the clipping limit a concave polygon is a fan.
    std::vector<miVector> big;
    const size_t n = kMaxClippedCorners + 1;
    for (size_t k = 0; k < n; ++k) {
        const double r = k % 2 ? 1.0 : 0.5;
        big.push_back({static_cast<float>(r * cos(2 * M_PI * k / n)), static_cast<float>(r * sin(2 * M_PI * k / n)), 0});
    }
    out.clear();
    triangulate(big, identity(n).data(), n, out);
    ASSERT_EQ(out.size(), 3 * (n - 2));
    EXPECT_EQ(Corners(out.begin(), out.begin() + 6), (Corners{0, 1, 2, 0, 2, 3}));
    // Degenerate: all corners on one line or one point.
    const std::vector<miVector> line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    out.clear();
    triangulate(line, identity(4).data(), 4, out);
    EXPECT_EQ(out, (Corners{0, 1, 2, 0, 2, 3}));
}

}  // namespace
}  // namespace qorn::render
