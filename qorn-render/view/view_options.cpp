/*
 * Turns the render command's view options into cameras, output paths and host shaders wired into
 * the surface shader. add_view_options fills a ViewOptions from the command line, and any camera
 * option also raises orbit_given so a built-in scene gives up its fixed camera.
 * connect_view_shaders runs after the command's own --set values and connections, wrapping
 * wire_width and fill_color in host shaders that take over their earlier value or connection.
 * view_frames then builds one camera per picture and gives each frame its path through frame_path.
 */
#include "view/view_options.h"

#include <CLI/CLI.hpp>

#include <stdio.h>
#include <string.h>

#include <stdexcept>

#include "plugins/number_options.h"
#include "render/host_shaders.h"

namespace qorn::render {

void add_view_options(CLI::App& render, ViewOptions& view) {
    render.add_option("--wire-px", view.wire_px,
                      "wire width across in pixels, at any scale (--set wire_width=... in scene units takes over)")
        ->check(finite_in(0.0, 1000.0))->capture_default_str();
    render.add_option("--wire-cap", view.wire_cap,
                      "with pixel wires, each at most this share of its triangle's smallest height, so dense "
                      "meshes keep some fill (0: no cap)")
        ->check(finite_in(0.0, 1.0))->capture_default_str();
    render.add_option("--edges", view.edges,
                      "wires on the edges of the file's polygons (quads, n-gons) or of every triangle they were "
                      "cut into")
        ->check(CLI::IsMember({"polygons", "triangles"}))->capture_default_str();
    render.add_option("--shade", view.shade,
                      "fill: flat (the shader's colours exactly), facing (darker where the surface turns away) or "
                      "headlight (lit from beside the eye)")
        ->check(CLI::IsMember({"flat", "facing", "headlight"}))->capture_default_str();
    // Any of these frames the built-in scene too instead of its fixed camera.
    auto given = [&view](const auto&) { view.orbit_given = true; };
    // up[0] keeps only the letter, since the check limits the value to "x", "y" or "z"; --up also
    // records up_given so it can override what the mesh file says.
    render.add_option_function<std::string>(
              "--up", [&view](const std::string& up) { view.orbit.up = up[0], view.orbit_given = view.up_given = true; },
              "the world axis that is up: x, y or z (default: what the mesh file's format or content says, "
              "else y; STL and 3MF are z)")
        ->check(CLI::IsMember({"x", "y", "z"}));
    render.add_option("--azimuth", view.orbit.azimuth, "degrees around the up axis from the front, toward the right")
        ->check(finite_in(-3600.0, 3600.0))->capture_default_str()->each(given);
    render.add_option("--elevation", view.orbit.elevation, "degrees above the horizontal")
        ->check(finite_in(-90.0, 90.0))->capture_default_str()->each(given);
    render.add_flag("--ortho", view.orthographic, "orthographic projection")->each(given);
    // Every turntable value also counts as a camera option, so the built-in scene is framed too
    // when frames are asked for.
    render.add_option("--turntable", view.turntable,
                      "write N frames around the up axis, OUT-000.png to OUT-(N-1).png for -o OUT.png")
        ->transform(whole_in(1, 3600))->each(given);
}

namespace {

/// A number as text that reads back to the same double (std::to_string's fixed six
/// decimals would turn 4e-7 into 0).
std::string exact_text(double value) {
    char text[32];
    snprintf(text, sizeof text, "%.17g", value);
    return text;
}

/// A colour or scalar parameter's value as text that reads back to the same floats.
std::string float_text(const ShaderInstance& shader, const ParamDecl& param, int count) {
    float v[4];
    // Copies `count` floats from the parameter's place in the shader's record, so the text holds
    // the value as it stands after the --set arguments.
    memcpy(v, static_cast<const char*>(shader.record()) + param.offset, sizeof(float) * static_cast<size_t>(count));
    std::string text;
    for (int i = 0; i < count; ++i) {
        char number[32];
        // %.9g is enough digits for a float to read back unchanged; values are comma-joined, e.g.
        // "0.5,0.5,0.5,1" for a colour.
        snprintf(number, sizeof number, "%s%.9g", i ? "," : "", v[i]);
        text += number;
    }
    return text;
}

}  // namespace

void connect_view_shaders(const ViewOptions& view, ShaderInstance& shader, const std::vector<std::string>& sets,
                          bool polygons) {
    const ParamDecl* width = shader.decl().find("wire_width");
    bool width_set = false;
    // rfind at position 0 is a prefix test: only arguments that begin with "wire_width=" count as
    // setting it.
    for (const std::string& s : sets) width_set |= s.rfind("wire_width=", 0) == 0;
    if (width && width->type == ParamType::Scalar && !width_set && !shader.connected("wire_width")) {
        auto pixels = std::make_unique<ShaderInstance>(host_shader("qorn_host_pixel_width"));
        // wire_width is the distance from the edge's line: half the wire's width across.
        pixels->set("pixels", exact_text(view.wire_px / 2));
        pixels->set("height_share", exact_text(view.wire_cap));
        if (polygons && view.edges == "polygons") pixels->set("polygon", "true");
        shader.connect("wire_width", std::move(pixels));
    }
    // Runs after the pixel-width connection, so the edge shader takes that connection as its
    // input; without it, it takes the width the shader already held.
    if (polygons && view.edges == "polygons" && width && width->type == ParamType::Scalar) {
        auto edges = std::make_unique<ShaderInstance>(host_shader("qorn_host_polygon_edges"));
        if (std::unique_ptr<ShaderInstance> previous = shader.release("wire_width"))
            edges->connect("width", std::move(previous));
        else
            edges->set("width", float_text(shader, *width, 1));
        shader.connect("wire_width", std::move(edges));
    }

    const ParamDecl* fill = shader.decl().find("fill_color");
    // Only a colour parameter named fill_color gets a shape shader; "flat" leaves the fill
    // untouched.
    if (view.shade == "flat" || !fill || fill->type != ParamType::Color) return;
    // The shade name picks the host shader, e.g. "facing" gives qorn_host_facing.
    auto shape = std::make_unique<ShaderInstance>(host_shader("qorn_host_" + view.shade));
    if (std::unique_ptr<ShaderInstance> previous = shader.release("fill_color")) {
        shape->connect("color", std::move(previous));
    } else {
        shape->set("color", float_text(shader, *fill, 4));
    }
    shader.connect("fill_color", std::move(shape));
}

std::string frame_path(const std::string& output, int frame, int frames) {
    int digits = 3;
    // One more digit for each power of ten past 999: 1000 frames still use three digits (up to
    // 999), 1001 frames use four.
    for (int n = frames - 1; n >= 1000; n /= 10) ++digits;
    char number[16];
    snprintf(number, sizeof number, "-%0*d", digits, frame);
    const size_t slash = output.rfind('/'), dot = output.rfind('.');
    // A dot counts only when it comes after the last slash with at least one character before it,
    // so "dir/.png" and ".png" get the number appended at the end.
    const bool has_extension = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    // E.g. "out/render.png", frame 7 of 36: "out/render-007.png".
    return has_extension ? output.substr(0, dot) + number + output.substr(dot) : output + number;
}

std::vector<Frame> view_frames(const ViewOptions& view, const Scene& scene, bool built_in, double fov,
                               double aspect, const Vec3* eye, const Vec3* target, const std::string& output) {
    const int frames = view.turntable > 0 ? view.turntable : 1;
    std::vector<Camera> cameras;
    if (eye || target) {
        Vec3 centre;
        double radius;
        bounds(scene, centre, radius);
        const Vec3 look = target ? *target : centre;
        const Vec3 from = eye ? *eye : look + orbit_axes(view.orbit).back * (3 * radius);
        if (length(from - look) == 0) throw std::runtime_error("--eye and --look-at are the same point");
        // Orthographic: as wide as the model's bounding sphere, with the framing's margin.
        const double half = radius / kFrameFill / fmin(1.0, aspect);
        const Vec3 up = axis_vector(view.orbit.up);
        for (int i = 0; i < frames; ++i) {
            // Moves the target to the origin, turns by 360·i/frames degrees about the up axis and
            // moves back, so four frames sit at 0, 90, 180 and 270 degrees around the target.
            const Affine turn = translation(look) * rotation(up, 360.0 * i / frames) * translation(look * -1.0);
            cameras.push_back(aimed_camera(turn.point(from), look, view.orbit.up, view.orthographic, fov, half, aspect));
        }
    } else if (built_in && !view.orbit_given) {
        cameras.push_back(default_camera(aspect, fov));
    } else if (view.turntable > 0) {
        cameras = turntable_cameras(scene, view.orbit, view.orthographic, fov, aspect, frames);
    } else {
        cameras.push_back(frame_scene(scene, view.orbit, view.orthographic, fov, aspect));
    }

    std::vector<Frame> out;
    for (size_t i = 0; i < cameras.size(); ++i)
        out.push_back({cameras[i], view.turntable > 0 ? frame_path(output, static_cast<int>(i), frames) : output});
    return out;
}

}  // namespace qorn::render
