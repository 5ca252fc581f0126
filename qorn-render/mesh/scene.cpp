/*
 * Builds and checks meshes. add_polygon cuts each polygon into triangles through triangulate and,
 * from the first polygon of more than three corners on, records the polygons too, back-filling
 * earlier triangles as polygons of their own. add_quad, grid_mesh, box_mesh and sphere_mesh build
 * the built-in shapes through it, and default_scene places four of them. drop_unused_vertices
 * compacts a mesh after reading, renumbering triangle indices and polygon corners alike. validate
 * checks a whole scene and bounds measures it, both reading vertices through each mesh's
 * object_to_world.
 */
#include "mesh/scene.h"

#include <stdio.h>

#include <stdexcept>

#include "mesh/polygon.h"

namespace qorn::render {

void add_polygon(Mesh& mesh, const std::vector<miVector>& positions, const uint32_t* corners, size_t n) {
    // first is the triangle count before this polygon, so it is the index of its first triangle.
    // Example: a mesh of two triangles that gets a quad ends with polygon_start {0, 3, 6, 10} and
    // triangle_polygon {0, 1, 2, 2}.
    const size_t first = mesh.triangle_count();
    triangulate(positions, corners, n, mesh.indices);
    // A triangle added while nothing is recorded leaves all three polygon vectors empty. Once
    // polygons are recorded, triangles are recorded too, so triangle_polygon keeps one entry per
    // triangle.
    if (n == 3 && !mesh.has_polygons()) return;
    if (!mesh.has_polygons()) {
        // The first polygon of more than three corners: every triangle so far was one.
        mesh.polygon_start.push_back(0);
        // Each earlier triangle t becomes polygon t, its corners copied from indices, so polygon
        // and triangle numbers agree up to first.
        for (size_t t = 0; t < first; ++t) {
            mesh.polygon_corners.insert(mesh.polygon_corners.end(), &mesh.indices[3 * t], &mesh.indices[3 * t + 3]);
            mesh.polygon_start.push_back(static_cast<uint32_t>(mesh.polygon_corners.size()));
            mesh.triangle_polygon.push_back(static_cast<uint32_t>(t));
        }
    }
    // polygon_start holds one more entry than there are polygons, so this is the count of polygons
    // recorded so far.
    const auto polygon = static_cast<uint32_t>(mesh.polygon_start.size() - 1);
    mesh.polygon_corners.insert(mesh.polygon_corners.end(), corners, corners + n);
    mesh.polygon_start.push_back(static_cast<uint32_t>(mesh.polygon_corners.size()));
    // resize fills only the new entries, so each triangle triangulate just appended points at this
    // polygon.
    mesh.triangle_polygon.resize(mesh.triangle_count(), polygon);
}

void drop_unused_vertices(Mesh& mesh) {
    constexpr uint32_t kUnused = UINT32_MAX;
    // kept first marks each used vertex with 0, then holds its new index; unused vertices stay
    // kUnused.
    std::vector<uint32_t> kept(mesh.vertices.size(), kUnused);
    for (uint32_t i : mesh.indices) kept[i] = 0;
    uint32_t next = 0;
    // next never passes v, so copying forwards in place only overwrites slots already read.
    // Example: four vertices with only vertex 1 unused give kept {0, kUnused, 1, 2} and three
    // vertices.
    for (size_t v = 0; v < kept.size(); ++v)
        if (kept[v] != kUnused) {
            mesh.vertices[next] = mesh.vertices[v];
            kept[v] = next++;
        }
    // When every vertex is used, kept[v] equals v throughout, so nothing needs renumbering.
    if (next == mesh.vertices.size()) return;
    mesh.vertices.resize(next);
    for (uint32_t& i : mesh.indices) i = kept[i];
    for (uint32_t& i : mesh.polygon_corners) i = kept[i];
}

void add_quad(Mesh& mesh, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t corners[] = {a, b, c, d};
    // A convex quad comes out of add_polygon's fan as (a, b, c), (a, c, d), and the quad is
    // recorded as a polygon.
    add_polygon(mesh, mesh.vertices, corners, 4);
}

Mesh grid_mesh(const std::string& name, int nx, int ny) {
    Mesh mesh;
    mesh.name = name;
    // Vertices go row by row, nx + 1 per row, matching at(i, j). With nx = 2, at(1, 1) = 4.
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            mesh.vertices.push_back({-1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(nx),
                                     -1.0f + 2.0f * static_cast<float>(j) / static_cast<float>(ny),
                                     0.0f});
    const auto at = [nx](int i, int j) { return static_cast<uint32_t>(j * (nx + 1) + i); };
    // Each quad runs counter-clockwise seen from +z.
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) add_quad(mesh, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    return mesh;
}

Mesh box_mesh(const std::string& name, int n) {
    // Each face is a grid turned outwards: the face normal and two in-plane axes.
    struct Face {
        Vec3 normal, u, v;
    };
    // For each face u × v equals the normal, so the grid's counter-clockwise quads face outwards.
    // A grid point (x, y) lands at normal + u x + v y, on the face one unit from the centre.
    const Face faces[] = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
                          {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                          {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    Mesh mesh;
    mesh.name = name;
    // One n by n grid supplies every face's positions and quads. Because it is made of quads it
    // records polygons, and the corner loop below reads those.
    const Mesh face_grid = grid_mesh(name, n, n);
    for (const Face& f : faces) {
        const auto base = static_cast<uint32_t>(mesh.vertices.size());
        for (const miVector& p : face_grid.vertices)
            mesh.vertices.push_back(to_mi(f.normal + f.u * p.x + f.v * p.y));
        // Each grid polygon has exactly four corners, so four are read from polygon_start[q]. base
        // shifts them to this face's own copy of the vertices, because faces share none.
        for (size_t q = 0; q + 1 < face_grid.polygon_start.size(); ++q) {
            uint32_t corners[4];
            for (int k = 0; k < 4; ++k) corners[k] = base + face_grid.polygon_corners[face_grid.polygon_start[q] + k];
            add_polygon(mesh, mesh.vertices, corners, 4);
        }
    }
    return mesh;
}

Mesh sphere_mesh(const std::string& name, int rings, int segments) {
    Mesh mesh;
    mesh.name = name;
    // The north pole comes first, then rings - 1 latitude rows of segments vertices each, then the
    // south pole. With 10 rings and 16 segments that makes 146 vertices.
    mesh.vertices.push_back({0, 0, 1});  // north pole
    for (int r = 1; r < rings; ++r) {
        const double theta = M_PI * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double phi = 2.0 * M_PI * s / segments;
            mesh.vertices.push_back(to_mi({sin(theta) * cos(phi), sin(theta) * sin(phi), cos(theta)}));
        }
    }
    mesh.vertices.push_back({0, 0, -1});  // south pole
    const auto south = static_cast<uint32_t>(mesh.vertices.size() - 1);
    // s % segments closes each row: at(1, segments) is at(1, 0) = 1.
    const auto at = [segments](int r, int s) {
        return static_cast<uint32_t>(1 + (r - 1) * segments + (s % segments));
    };
    const auto triangle = [&mesh](uint32_t a, uint32_t b, uint32_t c) {
        const uint32_t corners[] = {a, b, c};
        add_polygon(mesh, mesh.vertices, corners, 3);
    };
    // The north cap's triangles are not recorded as polygons until the first quad back-fills them.
    // With rings = 2 there are no quads, so the sphere records no polygons.
    for (int s = 0; s < segments; ++s) triangle(0, at(1, s), at(1, s + 1));
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) add_quad(mesh, at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1));
    for (int s = 0; s < segments; ++s) triangle(at(rings - 1, s), south, at(rings - 1, s + 1));
    return mesh;
}

Scene default_scene() {
    Scene scene;
    Mesh floor = grid_mesh("floor", 10, 10);
    // A uniform scaling commutes with a rotation, so the floor spans [-5, 5] in its plane either
    // way round.
    floor.object_to_world = scaling({5, 5, 5}) * rotation({1, 0, 0}, -90);
    Mesh box = box_mesh("box", 2);
    box.object_to_world = translation({-1.7, 0.8, -0.9}) * rotation({0, 1, 0}, 30) * scaling({0.8, 0.8, 0.8});
    Mesh ball = sphere_mesh("ball", 10, 16);
    ball.object_to_world = translation({1.2, 1.0, -0.7}) * rotation({1, 0, 0}, -90);
    Mesh panel = grid_mesh("panel", 4, 2);
    panel.object_to_world = translation({0.4, 0.9, 1.6}) * rotation({0, 1, 0}, -15) * scaling({1.3, 0.7, 1});
    scene.meshes = {floor, box, ball, panel};
    return scene;
}

void validate(const Scene& scene, const std::string& what) {
    size_t triangles = 0;
    // The placed vertices' box, for the scale limits, found in the same pass as their checks.
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const Mesh& mesh : scene.meshes) {
        // This is checked first, so triangle_count and every index read below cover whole
        // triangles.
        if (mesh.indices.size() % 3 != 0) throw std::runtime_error(what + ": mesh " + mesh.name + " has a partial triangle");
        for (uint32_t i : mesh.indices)
            if (i >= mesh.vertices.size())
                throw std::runtime_error(what + ": mesh " + mesh.name + " uses vertex " + std::to_string(i) +
                                         " of " + std::to_string(mesh.vertices.size()));
        for (const miVector& v : mesh.vertices) {
            // The test is written as !(... <= ...) so that NaN, for which every comparison is
            // false, fails along with infinities and values out of range.
            if (!(fabs(v.x) <= kMaxCoordinate && fabs(v.y) <= kMaxCoordinate && fabs(v.z) <= kMaxCoordinate))
                throw std::runtime_error(what + ": mesh " + mesh.name +
                                         " has a vertex that is not a finite number within +-1e12");
            // The placed position is checked too, because a transform can carry an in-range vertex
            // out of range.
            const Vec3 w = mesh.object_to_world.point(to_vec3(v));
            if (!(fabs(w.x) <= kMaxCoordinate && fabs(w.y) <= kMaxCoordinate && fabs(w.z) <= kMaxCoordinate))
                throw std::runtime_error(what + ": mesh " + mesh.name +
                                         " is placed beyond +-1e12, the largest coordinate the renderer handles");
            lo = {fmin(lo.x, w.x), fmin(lo.y, w.y), fmin(lo.z, w.z)};
            hi = {fmax(hi.x, w.x), fmax(hi.y, w.y), fmax(hi.z, w.z)};
        }
        if (mesh.has_polygons()) {
            // polygons wraps round when polygon_start is empty, but sound is then false, which
            // stops both loops before polygons is used.
            const size_t polygons = mesh.polygon_start.size() - 1;
            bool sound = mesh.triangle_polygon.size() == mesh.triangle_count() && mesh.polygon_start.size() >= 2 &&
                         mesh.polygon_start.front() == 0 && mesh.polygon_start.back() == mesh.polygon_corners.size();
            // Requiring at least three corners per polygon also keeps polygon_start increasing, so
            // each range read from it is well formed.
            for (size_t p = 0; sound && p < polygons; ++p) sound = mesh.polygon_start[p] + 3 <= mesh.polygon_start[p + 1];
            for (size_t t = 0; sound && t < mesh.triangle_polygon.size(); ++t) sound = mesh.triangle_polygon[t] < polygons;
            for (size_t c = 0; sound && c < mesh.polygon_corners.size(); ++c)
                sound = mesh.polygon_corners[c] < mesh.vertices.size();
            if (!sound) throw std::runtime_error(what + ": mesh " + mesh.name + " has polygons that do not match its triangles");
        }
        triangles += mesh.triangle_count();
    }
    // Past this point some mesh has a triangle, and the index check means it has a vertex, so lo
    // and hi are finite.
    if (triangles == 0) throw std::runtime_error(what + ": no triangles");
    const double extent = length(hi - lo);
    const double farthest = fmax(fmax(fmax(fabs(lo.x), fabs(hi.x)), fmax(fabs(lo.y), fabs(hi.y))), fmax(fabs(lo.z), fabs(hi.z)));
    // Again negated so that NaN fails. Example: a model 0.001 across lying 1000 from the origin
    // gives 0.001 < 1e-5 × 1000 = 0.01 and is refused.
    if (!(extent >= kMinExtent) || !(extent >= kMinRelativeExtent * farthest)) {
        char text[200];
        snprintf(text, sizeof text,
                 ": the model spans %g units and lies up to %g from the origin; the renderer frames models "
                 "spanning at least %g units and %g of their distance from the origin",
                 extent, farthest, kMinExtent, kMinRelativeExtent);
        throw std::runtime_error(what + text);
    }
}

void bounds(const Scene& scene, Vec3& centre, double& radius) {
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (const Mesh& mesh : scene.meshes)
        for (const miVector& v : mesh.vertices) {
            const Vec3 w = mesh.object_to_world.point(to_vec3(v));
            lo = {fmin(lo.x, w.x), fmin(lo.y, w.y), fmin(lo.z, w.z)};
            hi = {fmax(hi.x, w.x), fmax(hi.y, w.y), fmax(hi.z, w.z)};
        }
    // A sphere through the box's corners holds every vertex; its radius is half the box diagonal.
    centre = (lo + hi) * 0.5;
    radius = length(hi - lo) * 0.5;
    if (!(radius > 0)) radius = 1;  // a model of one point: any frame shows it
}

}  // namespace qorn::render
