#include "mesh/polygon.h"

#include <math.h>

#include "mesh/geometry.h"

namespace qorn::render {

namespace {

struct Point2 {
    double x, y;
};

/// Twice the signed area of the turn a -> b -> c.
double turn(const Point2& a, const Point2& b, const Point2& c) {
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

/// The corners projected on the coordinate plane most nearly facing the polygon's
/// Newell normal, and the sign that makes the polygon's own turning positive (0 for a
/// polygon that encloses no area).
double project(const std::vector<miVector>& positions, const uint32_t* corners, size_t n, std::vector<Point2>& out) {
    Vec3 normal;
    for (size_t i = 0; i < n; ++i) {
        const Vec3 a = to_vec3(positions[corners[i]]), b = to_vec3(positions[corners[(i + 1) % n]]);
        normal = normal + Vec3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
    }
    const double ax = fabs(normal.x), ay = fabs(normal.y), az = fabs(normal.z);
    const int drop = ax >= ay && ax >= az ? 0 : (ay >= az ? 1 : 2);
    const double facing = drop == 0 ? normal.x : drop == 1 ? normal.y : normal.z;
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const miVector& p = positions[corners[i]];
        // Keeps (u, v, dropped axis) right-handed, so a positive normal turns positively.
        if (drop == 0) out[i] = {p.y, p.z};
        else if (drop == 1) out[i] = {p.z, p.x};
        else out[i] = {p.x, p.y};
    }
    return facing > 0 ? 1.0 : facing < 0 ? -1.0 : 0.0;
}

bool convex(const std::vector<Point2>& p, double sign) {
    const size_t n = p.size();
    if (sign == 0) return true;
    for (size_t i = 0; i < n; ++i)
        if (sign * turn(p[(i + n - 1) % n], p[i], p[(i + 1) % n]) < 0) return false;
    return true;
}

void fan(const uint32_t* corners, size_t n, std::vector<uint32_t>& out) {
    for (size_t k = 1; k + 1 < n; ++k) out.insert(out.end(), {corners[0], corners[k], corners[k + 1]});
}

}  // namespace

bool is_convex(const std::vector<miVector>& positions, const uint32_t* corners, size_t n) {
    std::vector<Point2> p;
    const double sign = project(positions, corners, n, p);
    return convex(p, sign);
}

void triangulate(const std::vector<miVector>& positions, const uint32_t* corners, size_t n,
                 std::vector<uint32_t>& out) {
    if (n == 3) {
        out.insert(out.end(), {corners[0], corners[1], corners[2]});
        return;
    }
    std::vector<Point2> p;
    const double sign = project(positions, corners, n, p);
    if (n > kMaxClippedCorners || convex(p, sign)) {
        fan(corners, n, out);
        return;
    }
    // The corners still in the polygon, as a ring.
    std::vector<size_t> prev(n), next(n);
    for (size_t i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    const auto reflex = [&](size_t i) { return sign * turn(p[prev[i]], p[i], p[next[i]]) <= 0; };
    // An ear: a corner turning the polygon's way whose triangle holds no other corner
    // still in the polygon (on its border counts as inside). Only corners that turn the
    // other way can lie inside, but any may sit on a border.
    size_t budget = 16 * n * n;
    const auto is_ear = [&](size_t i) {
        if (reflex(i)) return false;
        const Point2 &a = p[prev[i]], &b = p[i], &c = p[next[i]];
        for (size_t j = next[next[i]]; j != prev[i]; j = next[j]) {
            --budget;
            const Point2& q = p[j];
            if ((q.x == a.x && q.y == a.y) || (q.x == b.x && q.y == b.y) || (q.x == c.x && q.y == c.y)) continue;
            if (sign * turn(a, b, q) >= 0 && sign * turn(b, c, q) >= 0 && sign * turn(c, a, q) >= 0) return false;
        }
        return true;
    };
    size_t left = n, i = 0, tried = 0;
    while (left > 3 && tried < left && budget > n) {
        if (!is_ear(i)) {
            i = next[i];
            ++tried;
            continue;
        }
        out.insert(out.end(), {corners[prev[i]], corners[i], corners[next[i]]});
        next[prev[i]] = next[i];
        prev[next[i]] = prev[i];
        i = prev[i];
        --left;
        tried = 0;
    }
    // Three corners left, or none of the rest is an ear: a fan of what remains.
    std::vector<uint32_t> rest;
    for (size_t k = 0, j = i; k < left; ++k, j = next[j]) rest.push_back(corners[j]);
    fan(rest.data(), rest.size(), out);
}

}  // namespace qorn::render
