#include "cli/render_run.h"

#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <stdexcept>

#include "mesh/mesh_file.h"
#include "output/join.h"
#include "output/output_file.h"
#include "output/picture_encoder.h"
#include "plugins/numbers.h"
#include "render/resource_use.h"
#include "wire_geometry.h"

namespace qorn::render {
namespace {

std::pair<std::string, std::string> split_at(const std::string& text, char c, const char* what) {
    const size_t at = text.find(c);
    if (at == std::string::npos || at == 0)
        throw std::runtime_error(std::string(what) + " wants NAME" + c + "VALUE, not '" + text + "'");
    return {text.substr(0, at), text.substr(at + 1)};
}

/// The first shader `plugin` declares whose result has the type of `param` (else its
/// first shader, which connect() then refuses with a message naming both types).
std::string first_returning(const Plugin& plugin, const ShaderInstance& shader, const std::string& param) {
    const ParamDecl* p = shader.decl().find(param);
    for (const ShaderDecl& d : plugin.declarations())
        if (p && d.result == p->type) return d.name;
    return "";
}

/// A whole number in decimal from `lo` to `hi` for `flag`.
int whole(const std::string& text, const std::string& flag, int lo, int hi) {
    int32_t v;
    if (!parse_int32(text, v) || v < lo || v > hi)
        throw std::runtime_error(flag + " wants whole numbers from " + std::to_string(lo) + " to " + std::to_string(hi) +
                                 ", not '" + text + "'");
    return v;
}

/// The meshes of every file as one scene, each file's meshes numbered from 0 as alone;
/// "-" reads standard input in `mesh_format`. The up axis is the first that a file says.
/// Each file is validated as it loads; together they pass too (the box of all holds each
/// one's, and lies no farther out than the farthest), so they are not checked again.
Scene load_meshes(const std::vector<std::string>& paths, const std::string& mesh_format, bool progress) {
    Scene all;
    for (const std::string& path : paths) {
        const LoadProgress bar = progress ? terminal_load_progress() : nullptr;
        Scene one;
        if (path == "-") {
            if (mesh_format.empty()) throw std::runtime_error("--obj - reads standard input: give its --mesh-format");
            one = read_mesh(0, mesh_format_named(mesh_format), "standard input", bar);
        } else {
            one = load_mesh(path, bar);
        }
        for (Mesh& m : one.meshes) all.meshes.push_back(std::move(m));
        all.skipped_faces += one.skipped_faces;
        if (!all.up && one.up) {
            all.up = one.up;
            all.up_reason = paths.size() > 1 ? one.up_reason + " of " + path : one.up_reason;
        }
    }
    return all;
}

/// The frames to render of all `frames`: every one, or those --frames A-B names.
std::vector<Frame> chosen_frames(std::vector<Frame> frames, const RenderOptions& o) {
    if (o.frames.empty()) return frames;
    if (o.view.turntable < 1) throw std::runtime_error("--frames chooses frames of a --turntable");
    const size_t dash = o.frames.find('-');
    if (dash == std::string::npos) throw std::runtime_error("--frames wants A-B, not '" + o.frames + "'");
    const int last = o.view.turntable - 1;
    const int a = whole(o.frames.substr(0, dash), "--frames", 0, last);
    const int b = whole(o.frames.substr(dash + 1), "--frames", a, last);
    return std::vector<Frame>(frames.begin() + a, frames.begin() + b + 1);
}

int render_scene(const RenderOptions& o);

/// How many triangles have an edge shorter than the wireframe shader's degenerate edge
/// (in internal, world space), which it counts as hit everywhere: drawn all in the wire
/// colour. A model fine enough for that is framed like any other, but its wires cannot show.
/// Triangles of no area are never hit, and not counted.
uint64_t triangles_too_fine_for_wires(const Scene& scene) {
    uint64_t n = 0;
    for (const Mesh& mesh : scene.meshes) {
        std::vector<Vec3> world(mesh.vertices.size());
        for (size_t v = 0; v < world.size(); ++v) world[v] = mesh.object_to_world.point(to_vec3(mesh.vertices[v]));
        for (size_t t = 0; t < mesh.triangle_count(); ++t) {
            const Vec3 a = world[mesh.indices[3 * t]], b = world[mesh.indices[3 * t + 1]], c = world[mesh.indices[3 * t + 2]];
            // A triangle of no area is never hit: only those that show count.
            const double shortest = std::min({length(b - a), length(c - b), length(a - c)});
            n += shortest < qorn::shader::kDegenerateEdge && length(cross(b - a, c - a)) > 0;
        }
    }
    return n;
}

/// Rows rendered and encoded at a time: two rows of tiles.
constexpr int kBandRows = 64;

/// The picture `renderer` makes, rendered and encoded a band of rows at a time, so that
/// only its file and one band of float samples are held; counts the colour values that
/// are not finite, warns of values a half-float EXR clamps.
std::vector<uint8_t> render_in_bands(const Renderer& renderer, const ImageOptions& picture, bool progress,
                                     RenderStats& stats, size_t& not_finite) {
    const Renderer::Pixels all = renderer.region();
    PictureEncoder encoder(all.width, all.height, picture);
    size_t beyond = 0;
    const auto start = std::chrono::steady_clock::now();
    bool bar_shown = false;
    for (int y = 0; y < all.height; y += kBandRows) {
        const Image band = renderer.render_pixels({all.x0, all.y0 + y, all.width, std::min(kBandRows, all.height - y)}, stats);
        for (float v : band.rgba) not_finite += !std::isfinite(v);
        if (picture.half) beyond += half_overflows(band);
        encoder.add(band);
        // A bar only once the render has taken longer than a moment.
        if (progress && (bar_shown || seconds_since(start) > 0.25)) {
            const int percent = static_cast<int>(100.0 * (y + band.height) / all.height);
            char bar[41];
            for (int i = 0; i < 40; ++i) bar[i] = i < percent * 40 / 100 ? '#' : '.';
            bar[40] = '\0';
            fprintf(stderr, "\rrendering [%s] %3d%%%s", bar, percent, y + band.height == all.height ? "\n" : "");
            bar_shown = true;
        }
    }
    if (beyond)
        fprintf(stderr, "qorn-render: warning: %zu values beyond the half-float range, clamped to +-65504\n", beyond);
    return encoder.finish();
}

/// --each: every mesh file to its own picture FOLDER/STEM.EXT, one summary line each;
/// a file that fails says so in a line and the others are still rendered.
int render_each(const RenderOptions& o) {
    struct stat st;
    if (stat(o.output.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error("--each writes one picture a mesh into the folder -o names; " + o.output +
                                 " is not a folder");
    if (o.meshes.empty()) throw std::runtime_error("--each renders mesh files: give them with --obj");
    const char* extension = o.format.empty() || o.format == "png" ? ".png" : o.format == "exr" ? ".exr" : ".jpg";
    std::set<std::string> outputs;
    std::vector<RenderOptions> jobs;
    for (const std::string& mesh : o.meshes) {
        if (mesh == "-") throw std::runtime_error("--each reads files, not standard input");
        std::string stem = mesh.substr(mesh.rfind('/') + 1);
        if (stem.rfind('.') != std::string::npos && stem.rfind('.') > 0) stem.resize(stem.rfind('.'));
        RenderOptions job = o;
        job.each = false;
        job.meshes = {mesh};
        job.output = o.output + "/" + stem + extension;
        job.format = o.format.empty() ? "png" : o.format;
        if (!outputs.insert(job.output).second)
            throw std::runtime_error("--each: two meshes would both write " + job.output);
        jobs.push_back(job);
    }
    int failed = 0;
    for (const RenderOptions& job : jobs) {
        try {
            render_scene(job);
        } catch (const std::bad_alloc&) {
            fprintf(stderr, "qorn-render: %s: out of memory\n", job.meshes[0].c_str());
            ++failed;
        } catch (const std::exception& e) {
            fprintf(stderr, "qorn-render: %s\n", one_line(e.what()).c_str());
            ++failed;
        }
    }
    if (failed && !o.quiet)
        fprintf(stderr, "qorn-render: %d of %zu meshes failed; the others are written\n", failed, jobs.size());
    return failed ? 1 : 0;
}

int render_scene(const RenderOptions& o) {
    RenderSettings settings = o.settings;
    settings.space = o.space[0];
    settings.progress = !o.quiet && isatty(2);
    if (!o.background.empty()) {
        const std::vector<float> b = floats_in(o.background, "--background", 3);
        settings.background = {b[0], b[1], b[2], 1.0f};
    }
    ImageOptions picture;
    // Standard output ("-") takes PNG unless --format says otherwise.
    picture.format = !o.format.empty() ? format_named(o.format) : o.output == "-" ? FileFormat::Png : format_for(o.output);
    if (!o.crop.empty()) {
        const size_t c1 = o.crop.find(','), c2 = o.crop.find(',', c1 + 1), c3 = o.crop.find(',', c2 + 1);
        if (c1 == std::string::npos || c2 == std::string::npos || c3 == std::string::npos)
            throw std::runtime_error("--crop wants X,Y,WIDTH,HEIGHT, not '" + o.crop + "'");
        settings.crop_x = whole(o.crop.substr(0, c1), "--crop", 0, settings.width - 1);
        settings.crop_y = whole(o.crop.substr(c1 + 1, c2 - c1 - 1), "--crop", 0, settings.height - 1);
        settings.crop_width = whole(o.crop.substr(c2 + 1, c3 - c2 - 1), "--crop", 1, settings.width - settings.crop_x);
        settings.crop_height = whole(o.crop.substr(c3 + 1), "--crop", 1, settings.height - settings.crop_y);
        Region region{settings.crop_x, settings.crop_y, settings.crop_width, settings.crop_height, settings.width,
                      settings.height};
        picture.region = region_text(region);
    }
    picture.alpha = settings.alpha;
    if (picture.format == FileFormat::Jpeg && picture.alpha)
        throw std::runtime_error("JPEG has no alpha channel: write a .png or .exr with --alpha");
    picture.half = o.half;
    if (o.half && picture.format != FileFormat::Exr)
        throw std::runtime_error("--half applies to EXR pictures; " + o.output + " is not one");
    // Before any work: an output the rules refuse (a folder, a device, ...) or no
    // picture format.
    check_output(o.output, {});
    // A turntable's frames are named after the output, which must then be a file name:
    // a device, a FIFO or a descriptor has no name to number.
    if (o.view.turntable > 1 && !names_files(o.output))
        throw std::runtime_error("--turntable writes " + std::to_string(o.view.turntable) + " files named after " +
                                 o.output + ", which is not a file name to number (a device, FIFO or descriptor)");
    // A picture is rendered and encoded a band of rows at a time: what it needs is its
    // file (for EXR, its samples) and one band.
    const double needed = PictureEncoder::memory_bytes(settings.image_width(), settings.image_height(), picture.format) +
                          picture_memory_bytes(settings.image_width(), kBandRows);
    const double available = available_memory_bytes();
    if (needed > available) {
        char text[200];
        snprintf(text, sizeof text,
                 "a %dx%d picture needs about %.1f GiB of memory and %.1f GiB is available (--crop renders a part)",
                 settings.image_width(), settings.image_height(), needed / (1 << 30), available / (1 << 30));
        throw std::runtime_error(text);
    }

    // Plug-ins stay loaded for the whole run, as in the renderer.
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<Plugin>(o.plugin));
    print_warnings(*plugins[0]);
    ShaderInstance shader(plugins[0]->shader(o.shader));
    host_defaults(shader);
    std::set<std::string> connected;
    for (const std::string& c : o.connects) {
        const auto [param, target] = split_at(c, '=', "--connect");
        if (!connected.insert(param).second) throw std::runtime_error("--connect " + param + " is given twice");
        const size_t colon = target.rfind(':');
        const bool named = colon != std::string::npos && target.find('/', colon) == std::string::npos;
        plugins.push_back(std::make_unique<Plugin>(named ? target.substr(0, colon) : target));
        print_warnings(*plugins.back());
        const std::string source = named ? target.substr(colon + 1) : first_returning(*plugins.back(), shader, param);
        shader.connect(param, std::make_unique<ShaderInstance>(plugins.back()->shader(source)));
    }
    for (const std::string& s : o.sets) {
        const auto [name, value] = split_at(s, '=', "--set");
        const size_t dot = name.find('.');
        if (dot == std::string::npos) {
            shader.set(name, value);
            continue;
        }
        ShaderInstance* source = shader.connected(name.substr(0, dot));
        if (!source) throw std::runtime_error("--set " + name + ": parameter " + name.substr(0, dot) + " is not connected");
        source->set(name.substr(dot + 1), value);
    }
    // Nothing the run reads may be what it writes.
    std::vector<InputFile> inputs;
    for (const std::string& mesh : o.meshes)
        if (mesh != "-") inputs.push_back({"the mesh", mesh});
    if (!o.config.empty()) inputs.push_back({"the config file", o.config});
    for (const auto& plugin : plugins) {
        inputs.push_back({"the plug-in", plugin->path()});
        inputs.push_back({"the shader declaration", plugin->declaration_path()});
    }

    auto phase = std::chrono::steady_clock::now();
    const bool built_in = o.meshes.empty();
    const Scene scene = built_in ? default_scene() : load_meshes(o.meshes, o.mesh_format, settings.progress);
    const double load_seconds = seconds_since(phase);
    bool polygons = false;
    for (const Mesh& mesh : scene.meshes) polygons |= mesh.has_polygons();
    connect_view_shaders(o.view, shader, o.sets, polygons);
    if (const uint64_t fine = triangles_too_fine_for_wires(scene)) {
        uint64_t all = 0;
        for (const Mesh& mesh : scene.meshes) all += mesh.triangle_count();
        fprintf(stderr,
                "qorn-render: warning: %llu of %llu triangles have an edge shorter than %g units, which the "
                "wireframe shader draws in the wire colour all over; scale the model up to see their wires\n",
                static_cast<unsigned long long>(fine), static_cast<unsigned long long>(all), qorn::shader::kDegenerateEdge);
    }
    ViewOptions view = o.view;
    std::string up_note;
    if (!view.up_given) {
        view.orbit.up = scene.up ? scene.up : 'y';
        if (!built_in) up_note = std::string("up ") + view.orbit.up + ": " +
                                      (scene.up ? scene.up_reason : "the default, the file says nothing");
    }
    const double aspect = static_cast<double>(settings.width) / settings.height;
    const Vec3 eye = o.eye.empty() ? Vec3{} : vec3_in(o.eye, "--eye", kMaxCoordinate);
    const Vec3 target = o.look_at.empty() ? Vec3{} : vec3_in(o.look_at, "--look-at", kMaxCoordinate);
    if (!o.eye.empty() && !o.look_at.empty()) {
        const Vec3 gap = eye - target;
        if (gap.x == 0 && gap.y == 0 && gap.z == 0) throw std::runtime_error("--eye and --look-at are the same point");
    }
    const std::vector<Frame> frames =
        chosen_frames(view_frames(view, scene, built_in, o.fov, aspect, o.eye.empty() ? nullptr : &eye,
                                  o.look_at.empty() ? nullptr : &target, o.output),
                      o);
    // Every frame's output is checked before the first is rendered.
    for (const Frame& frame : frames) check_output(frame.path, inputs);
    for (const Frame& frame : frames) {
        phase = std::chrono::steady_clock::now();
        RenderSettings band_settings = settings;
        band_settings.progress = false;  // the bands' bar is drawn above, for the whole picture
        const Renderer renderer(scene, frame.camera, shader, band_settings);  // builds the acceleration structure
        const double build_seconds = seconds_since(phase);
        RenderStats stats;
        size_t not_finite = 0;
        std::vector<uint8_t> file;
        try {
            file = render_in_bands(renderer, picture, settings.progress, stats, not_finite);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(frame.path + ": " + e.what());
        }
        write_output(frame.path, file, inputs);
        if (!o.quiet) {
            const double pixels = static_cast<double>(settings.image_width()) * settings.image_height();
            if (settings.max_samples > settings.samples)
                fprintf(stderr, "qorn-render: %s: %dx%d, %d-%d samples/pixel (%.2f on average, %.1f%% of pixels refined)",
                        frame.path.c_str(), settings.image_width(), settings.image_height(), settings.samples, settings.max_samples,
                        static_cast<double>(stats.samples) / pixels, 100.0 * static_cast<double>(stats.refined_pixels) / pixels);
            else
                fprintf(stderr, "qorn-render: %s: %dx%d, %d samples/pixel", frame.path.c_str(), settings.image_width(),
                        settings.image_height(), settings.samples);
            fprintf(stderr, ", %llu samples in %.2f s, %.2f M samples/s", static_cast<unsigned long long>(stats.samples),
                    stats.seconds,
                    static_cast<double>(stats.samples) / std::max(stats.seconds, 1e-9) * 1e-6);
            fprintf(stderr, "; %llu shader calls, %llu transparency traces, %llu connected",
                    static_cast<unsigned long long>(stats.shader_calls), static_cast<unsigned long long>(stats.transparent),
                    static_cast<unsigned long long>(stats.connected_calls));
            if (stats.unshaded)
                fprintf(stderr, "; %llu unshaded (the shader returned false)", static_cast<unsigned long long>(stats.unshaded));
            if (not_finite)
                fprintf(stderr, "; %zu colour values not finite (NaN or infinite, from the shaders)", not_finite);
            if (!up_note.empty()) fprintf(stderr, "; %s", up_note.c_str());
            if (scene.skipped_faces)
                fprintf(stderr, "; %llu faces of fewer than three corners skipped",
                        static_cast<unsigned long long>(scene.skipped_faces));
            fprintf(stderr, "; load %.2f s, build %.2f s, render %.2f s, peak memory %.0f MiB\n", load_seconds,
                    build_seconds, stats.seconds, peak_memory_mib());
        }
    }
    return 0;
}

}  // namespace

std::string default_plugin() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "qorn.so";
    std::string dir(exe, static_cast<size_t>(n));
    dir.resize(dir.rfind('/'));
    for (const std::string& candidate : {dir + "/../lib/qorn.so", dir + "/" + QORN_BIN_TO_LIBDIR + "/qorn.so"})
        if (access(candidate.c_str(), F_OK) == 0) return candidate;
    return dir + "/" + QORN_BIN_TO_LIBDIR + "/qorn.so";
}

void host_defaults(ShaderInstance& shader) {
    if (shader.decl().name != "qorn_wireframetexture") return;
    const std::pair<const char*, const char*> values[] = {
        {"wire_color", "0.05,0.06,0.09,1"}, {"fill_color", "0.93,0.92,0.88,1"}, {"wire_width", "0.02"}};
    for (const auto& [name, value] : values)
        if (shader.decl().find(name) && shader.decl().find(name)->defaults.empty()) shader.set(name, value);
}

int run_render(const RenderOptions& o) { return o.each ? render_each(o) : render_scene(o); }

std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
        else if ((c >= 0 && c < 32 && c != '\t') || c == 127) c = '?';
    }
    return text;
}

void print_warnings(const Plugin& plugin) {
    for (const std::string& w : plugin.warnings()) fprintf(stderr, "qorn-render: warning: %s\n", one_line(w).c_str());
}

}  // namespace qorn::render
