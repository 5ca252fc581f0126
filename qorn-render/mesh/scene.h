// Triangle meshes as the host renders them: vertices in each mesh's own object space,
// an object-to-world transform per mesh, and triangles as vertex-index triples. The
// triangle's position in its mesh is the primitive index that shaders see, so a quad
// split into two triangles gives one even and one odd triangle.
#ifndef QORN_RENDER_SCENE_H
#define QORN_RENDER_SCENE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "mesh/geometry.h"

namespace qorn::render {

/// Largest coordinate magnitude the host accepts, for mesh vertices and the camera
/// alike, in scene units: far inside what the intersector's single-precision
/// arithmetic handles (it fails near 1.5e18), with room for the camera's distance.
constexpr double kMaxCoordinate = 1e12;

/// Smallest model the host frames: its bounding box's diagonal, in scene units, must be
/// at least kMinExtent (the intersector loses smaller triangles near 1e-20) and at least
/// kMinRelativeExtent times its largest coordinate's magnitude (single-precision vertices
/// a few steps apart have no shape left).
constexpr double kMinExtent = 1e-15;
constexpr double kMinRelativeExtent = 1e-5;

struct Mesh {
    std::string name;
    std::vector<miVector> vertices;  ///< object space
    std::vector<uint32_t> indices;   ///< three per triangle, each < vertices.size()
    Affine object_to_world;
    /// The polygons the triangles were cut from, so that their own edges can be drawn
    /// without the cuts: polygon p's corners, in file order, are
    /// polygon_corners[polygon_start[p] .. polygon_start[p + 1]), and triangle t was cut
    /// from polygon triangle_polygon[t]. All three are empty while every triangle is a
    /// polygon of its own (a mesh of triangles costs nothing more).
    std::vector<uint32_t> polygon_corners, polygon_start, triangle_polygon;

    size_t triangle_count() const { return indices.size() / 3; }
    bool has_polygons() const { return !triangle_polygon.empty(); }
};

struct Scene {
    std::vector<Mesh> meshes;
    /// Faces of fewer than three corners (points and lines) a file held, not drawn.
    uint64_t skipped_faces = 0;
    /// The axis the file's format or content says is up ('x', 'y', 'z'), and why
    /// ("STL convention", ...); 0 and empty where it says nothing.
    char up = 0;
    std::string up_reason;
};

/// Adds the polygon `corners[0..n)` (n >= 3, indices into mesh.vertices) to `mesh`:
/// its triangles (polygon.h: a fan when convex, ear-clipped otherwise) and, once the
/// mesh holds any polygon of more than three corners, the polygon itself. `positions`
/// are what the corners index (mesh.vertices, or a reader's list before the mesh keeps
/// its own).
void add_polygon(Mesh& mesh, const std::vector<miVector>& positions, const uint32_t* corners, size_t n);

/// Removes the vertices no triangle uses, keeping the others in their order (formats
/// such as glTF may list vertices a primitive never draws, which would move the framing).
void drop_unused_vertices(Mesh& mesh);

/// A quad (a, b, c, d), counter-clockwise, as the triangle pair (a, b, c), (a, c, d):
/// the even triangle's edge 3 and the odd triangle's edge 1 are the shared diagonal.
void add_quad(Mesh& mesh, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

/// A grid of nx by ny quads spanning [-1, 1]^2 in the z = 0 plane.
Mesh grid_mesh(const std::string& name, int nx, int ny);
/// A cube [-1, 1]^3 whose faces are n by n quads.
Mesh box_mesh(const std::string& name, int n);
/// A unit sphere of `rings` latitude bands by `segments` longitudes; quads except for
/// the triangle fans at the poles.
Mesh sphere_mesh(const std::string& name, int rings, int segments);

/// The built-in scene: a floor grid, a tilted box, a sphere and a flat panel standing
/// in front of them, each in its own object space. Looked at by default_camera().
Scene default_scene();

// Mesh files (OBJ, PLY, STL) are read by load_mesh() in mesh_file.h.

/// Checks what the renderer relies on: indices in range, coordinates finite and within
/// +-kMaxCoordinate (also once placed), at least one triangle, and a model no smaller
/// than kMinExtent and kMinRelativeExtent allow. Throws std::runtime_error naming `what`
/// otherwise.
void validate(const Scene& scene, const std::string& what);

/// The centre and radius of a sphere around all world-space vertices.
void bounds(const Scene& scene, Vec3& centre, double& radius);

}  // namespace qorn::render

#endif
