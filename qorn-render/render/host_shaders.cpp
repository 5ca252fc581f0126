/*
 * Implements the host's own shaders as ordinary shader functions behind a declaration text that is
 * parsed once, so they are looked up and called like a plug-in's. Each function reads its
 * parameters through mi_eval from a record shaped like its parameter struct. It reaches the
 * renderer, ray and hit through the SampleContext that Renderer::shade puts in
 * state->renderer_data. The helpers measure the hit triangle, or the polygon it was cut from, in
 * world units.
 */
#include "render/host_shaders.h"

#include <string.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "render/sample_context.h"

namespace qorn::render {

namespace {

const char kDeclarations[] = R"(
declare shader
    scalar "qorn_host_pixel_width" ( scalar "pixels" default 0.5, scalar "height_share" default 0,
                                     boolean "polygon" default 0 )
    version 1
end declare
declare shader
    scalar "qorn_host_polygon_edges" ( scalar "width" )
    version 1
end declare
declare shader
    color "qorn_host_facing" ( color "color", scalar "ambient" default 0.3 )
    version 1
end declare
declare shader
    color "qorn_host_headlight" ( color "color", scalar "ambient" default 0.3 )
    version 1
end declare
)";

// Fields follow the matching declaration in kDeclarations, in the same order and types.
struct PixelWidthParams {
    miScalar pixels;
    miScalar height_share;
    miBoolean polygon;
};
struct PolygonEdgesParams {
    miScalar width;
};
struct ShadeParams {
    miColor color;
    miScalar ambient;
};

/// The host's services behind every shader call it makes.
const SampleContext& sample(const miState* state) {
    // A downcast that is valid only while renderer_data holds a SampleContext's services, as
    // Renderer::shade sets it for each call.
    return *static_cast<const SampleContext*>(static_cast<host::Services*>(state->renderer_data));
}

/// The corners, in world space, of the polygon the hit triangle was cut from (its own
/// three when it is one), and how many there are.
const uint32_t* hit_polygon(const SampleContext& s, size_t& n) {
    const Mesh& mesh = s.renderer().scene().meshes[s.hit().mesh];
    // With polygons, polygon_start holds each polygon's offset into polygon_corners, so the count
    // is the gap to the next offset: with starts 0, 4 and 10, polygon 1 has 6 corners from index
    // 4.
    if (!mesh.has_polygons()) {
        n = 3;
        return &mesh.indices[3 * static_cast<size_t>(s.hit().triangle)];
    }
    const uint32_t polygon = mesh.triangle_polygon[s.hit().triangle];
    n = mesh.polygon_start[polygon + 1] - mesh.polygon_start[polygon];
    return &mesh.polygon_corners[mesh.polygon_start[polygon]];
}

/// The hit triangle's smallest height (twice its area over its longest edge), in world
/// units; 0 for a degenerate one.
double smallest_height(const SampleContext& s) {
    const Mesh& mesh = s.renderer().scene().meshes[s.hit().mesh];
    const uint32_t* tri = &mesh.indices[3 * static_cast<size_t>(s.hit().triangle)];
    Vec3 v[3];
    for (int i = 0; i < 3; ++i) v[i] = mesh.object_to_world.point(to_vec3(mesh.vertices[tri[i]]));
    // The cross product's length is twice the area: legs 3 and 4 give 12, which over the
    // hypotenuse 5 is 2.4. These vertices go through object_to_world here rather than through the
    // renderer's cached world copy.
    const double twice_area = length(cross(v[1] - v[0], v[2] - v[0]));
    const double longest = std::max({length(v[1] - v[0]), length(v[2] - v[1]), length(v[0] - v[2])});
    return longest > 0 ? twice_area / longest : 0;
}

/// How thick the polygon the hit triangle was cut from is, in world units: four times
/// its area over its perimeter (a square's side, twice a thin strip's width); the
/// triangle's smallest height when it is a polygon of its own.
double polygon_thickness(const SampleContext& s) {
    size_t n;
    const uint32_t* corners = hit_polygon(s, n);
    if (n == 3) return smallest_height(s);
    const std::vector<miVector>& world = s.renderer().world_vertices(s.hit().mesh);
    Vec3 twice_area_normal;
    double perimeter = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec3 a = to_vec3(world[corners[i]]), b = to_vec3(world[corners[(i + 1) % n]]);
        // For a planar polygon, the sum of a × b over its edges has a length of twice its area, so
        // the result is 4·area/perimeter: a unit square gives 1.
        twice_area_normal = twice_area_normal + cross(a, b);
        perimeter += length(b - a);
    }
    return perimeter > 0 ? 2 * length(twice_area_normal) / perimeter : 0;
}

miBoolean pixel_width(void* result, miState* state, void* params) {
    const auto* p = static_cast<PixelWidthParams*>(params);
    const float pixels = *static_cast<const miScalar*>(mi_eval(state, &p->pixels));
    const Renderer& renderer = sample(state).renderer();
    // The pixel size at the hit point, in world units, scaled by pixels: 0.5 at a size of 0.02
    // gives 0.01.
    const double size = renderer.camera().pixel_size(to_vec3(state->point), renderer.settings().height);
    double width = pixels * size;
    const double share = *static_cast<const miScalar*>(mi_eval(state, &p->height_share));
    // Only a positive share caps the width, and only then is polygon evaluated: a share of 0.1 of
    // a height of 0.05 lowers 0.01 to 0.005.
    if (share > 0) width = std::min(width, share * (*static_cast<const miBoolean*>(mi_eval(state, &p->polygon))
                                                          ? polygon_thickness(sample(state))
                                                          : smallest_height(sample(state))));
    *static_cast<miScalar*>(result) = static_cast<float>(width);
    return miTRUE;
}

/// The squared distance from `p` to the segment from `a` to `b`.
double segment_distance_squared(Vec3 p, Vec3 a, Vec3 b) {
    const Vec3 e = b - a, d = p - a;
    const double length_squared = dot(e, e);
    // The projection is clamped to the segment, so past an end the distance is measured to that
    // end. With a=(0,0,0), b=(2,0,0) and p=(3,1,0), along is 1.5, clamped to 1, giving 2. A
    // zero-length segment measures to a.
    const double along = length_squared > 0 ? std::min(1.0, std::max(0.0, dot(d, e) / length_squared)) : 0.0;
    const Vec3 off = d - e * along;
    return dot(off, off);
}

miBoolean polygon_edges(void* result, miState* state, void* params) {
    const auto* p = static_cast<PolygonEdgesParams*>(params);
    const float width = *static_cast<const miScalar*>(mi_eval(state, &p->width));
    auto* out = static_cast<miScalar*>(result);
    *out = width;
    const SampleContext& s = sample(state);
    size_t n;
    const uint32_t* corners = hit_polygon(s, n);
    if (n == 3) return miTRUE;
    const std::vector<miVector>& world = s.renderer().world_vertices(s.hit().mesh);
    const Vec3 point = to_vec3(state->point);
    // Squared distances make a negative width act as its absolute value, and a NaN width matches
    // no edge.
    const double reach = static_cast<double>(width) * width;
    for (size_t i = 0; i < n; ++i)
        if (segment_distance_squared(point, to_vec3(world[corners[i]]), to_vec3(world[corners[(i + 1) % n]])) <= reach)
            return miTRUE;
    *out = std::numeric_limits<float>::quiet_NaN();
    return miTRUE;
}

/// `color` scaled by ambient + (1 - ambient) * lit, alpha kept.
miBoolean shaded(void* result, miState* state, void* params, double lit) {
    auto* p = static_cast<ShadeParams*>(params);
    const miColor c = *static_cast<const miColor*>(mi_eval(state, &p->color));
    const double ambient = *static_cast<const miScalar*>(mi_eval(state, &p->ambient));
    // With an ambient of 0.3 and lit at 0.5, the colour is scaled by 0.65.
    const float f = static_cast<float>(ambient + (1 - ambient) * lit);
    *static_cast<miColor*>(result) = {c.r * f, c.g * f, c.b * f, c.a};
    return miTRUE;
}

miBoolean facing(void* result, miState* state, void* params) {
    const SampleContext& s = sample(state);
    const Vec3 n = s.renderer().facing_normal(s.ray(), s.hit());
    // facing_normal points against the ray, so the negated dot product is never negative.
    return shaded(result, state, params, -dot(n, s.ray().direction));
}

miBoolean headlight(void* result, miState* state, void* params) {
    const SampleContext& s = sample(state);
    const Vec3 n = s.renderer().facing_normal(s.ray(), s.hit());
    // The direction is fixed in camera space and mapped to world, so it follows the camera. Faces
    // turned away from it keep only the ambient share.
    const Vec3 light = normalized(s.renderer().camera().camera_to_world().direction({-0.45, 0.55, 1}));
    return shaded(result, state, params, std::max(0.0, dot(n, light)));
}

}  // namespace

ShaderEntry host_shader(const std::string& name) {
    // Parsed on the first call and kept for the program's life, so the returned declaration
    // pointer stays valid.
    static const std::vector<ShaderDecl> decls = parse_declarations(kDeclarations, "the host's shaders");
    const std::pair<const char*, ShaderFunction> functions[] = {
        {"qorn_host_pixel_width", pixel_width}, {"qorn_host_polygon_edges", polygon_edges},
        {"qorn_host_facing", facing}, {"qorn_host_headlight", headlight}};
    for (const auto& [shader, function] : functions)
        for (const ShaderDecl& d : decls)
            if (d.name == name && name == shader) return {&d, function, "qorn-render"};
    throw std::runtime_error("the host has no shader " + name);
}

}  // namespace qorn::render
