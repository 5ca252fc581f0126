// qorn-render: renders pictures through a shader plug-in, loaded and called as the
// renderer loads and calls it, and writes pictures of the plug-in's cellular noise.
#include <CLI/CLI.hpp>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "cli/config_file.h"
#include "mesh/mesh_file.h"
#include "render/noise_slices.h"
#include "plugins/number_options.h"
#include "plugins/numbers.h"
#include "plugins/plugin.h"
#include "render/renderer.h"
#include "view/view_options.h"
#include "render/resource_use.h"
#include "output/join.h"
#include "output/picture_encoder.h"

namespace qorn::render {
namespace {

/// qorn.so in the library folder from this executable: ../lib in the build tree, the
/// installed library folder (lib/<multiarch>) from bin/.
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

std::pair<std::string, std::string> split_at(const std::string& text, char c, const char* what) {
    const size_t at = text.find(c);
    if (at == std::string::npos || at == 0)
        throw std::runtime_error(std::string(what) + " wants NAME" + c + "VALUE, not '" + text + "'");
    return {text.substr(0, at), text.substr(at + 1)};
}

/// Starting values for qorn_wireframetexture, whose declaration carries no defaults:
/// dark wires on a light opaque fill, 0.02 units wide.
void host_defaults(ShaderInstance& shader) {
    if (shader.decl().name != "qorn_wireframetexture") return;
    const std::pair<const char*, const char*> values[] = {
        {"wire_color", "0.05,0.06,0.09,1"}, {"fill_color", "0.93,0.92,0.88,1"}, {"wire_width", "0.02"}};
    for (const auto& [name, value] : values)
        if (shader.decl().find(name) && shader.decl().find(name)->defaults.empty()) shader.set(name, value);
}

/// The first shader `plugin` declares whose result has the type of `param` (else its
/// first shader, which connect() then refuses with a message naming both types).
std::string first_returning(const Plugin& plugin, const ShaderInstance& shader, const std::string& param) {
    const ParamDecl* p = shader.decl().find(param);
    for (const ShaderDecl& d : plugin.declarations())
        if (p && d.result == p->type) return d.name;
    return "";
}

/// A connected host shader's own values, "name value, ...".
std::string source_summary(const ShaderInstance& source) {
    std::string text;
    for (const ParamDecl& p : source.decl().params) {
        if (source.connected(p.name)) continue;
        text += (text.empty() ? "" : ", ") + p.name + " " + source.value_text(p.name);
    }
    return text;
}

/// How to change what a host shader of the view options does.
std::string view_hint(const std::string& host_shader) {
    if (host_shader == "qorn_host_pixel_width") return "--wire-px and --wire-cap change it, --set wire_width=W replaces it";
    if (host_shader == "qorn_host_polygon_edges") return "--edges triangles removes it";
    return "--shade changes it, --shade flat removes it";
}

/// The shader's parameters with the host's starting values, a line each.
std::string parameter_lines(const ShaderInstance& shader, const char* indent) {
    std::string lines;
    for (const ParamDecl& p : shader.decl().params) {
        char line[320];
        const ShaderInstance* source = shader.connected(p.name);
        const std::string value = source ? "connected to the host's " + source->decl().name + " (" +
                                               source_summary(*source) + "; " + view_hint(source->decl().name) + ")"
                                         : shader.value_text(p.name);
        snprintf(line, sizeof line, "%s%-14s %-8s %s\n", indent, p.name.c_str(), type_name(p.type), value.c_str());
        lines += line;
    }
    return lines;
}

/// For render --help: the parameters of the shader a render would use.
std::string shader_help(const std::string& plugin_path, const std::string& name) {
    try {
        const Plugin plugin(plugin_path);
        ShaderInstance shader(plugin.shader(name));
        host_defaults(shader);
        connect_view_shaders(ViewOptions{}, shader, {});
        return "Parameters of " + shader.decl().name + " in " + plugin_path + " (--set NAME=VALUE; starting values):\n" +
               parameter_lines(shader, "  ");
    } catch (const std::exception& e) {
        return "(cannot list the shader's parameters: " + std::string(e.what()) + ")";
    }
}

struct RenderOptions {
    std::string output, plugin = default_plugin(), shader, eye, look_at, background, format;
    std::vector<std::string> meshes;  ///< --obj: one scene of them all (each its own mesh), or one picture each
    std::string mesh_format;          ///< the format of a mesh read from standard input ("-")
    bool each = false;                ///< one picture for every mesh file, named after it, in the folder -o names
    std::string frames;               ///< "A-B": the turntable's frames A to B only
    std::string crop;                 ///< "X,Y,W,H": that region of the picture only
    double fov = 40;
    bool half = false;
    std::vector<std::string> sets, connects;
    RenderSettings settings;
    ViewOptions view;
    std::string space = "c";
    bool quiet = false;
    std::string config;  ///< the config file read, if any: an input of the run
};

std::string one_line(std::string text);

void print_warnings(const Plugin& plugin) {
    for (const std::string& w : plugin.warnings()) fprintf(stderr, "qorn-render: warning: %s\n", one_line(w).c_str());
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
    if (paths.size() > 1) validate(all, "the meshes together");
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

int run_render(const RenderOptions& o) { return o.each ? render_each(o) : render_scene(o); }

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

struct NoiseOptions {
    std::string plugin = default_plugin(), out_dir, sheet, config;
    SliceSettings settings;
};

int run_noise(const NoiseOptions& o) {
    if (o.out_dir.empty() && o.sheet.empty()) throw std::runtime_error("noise: give --out-dir, --sheet or both");
    ImageOptions data;
    data.data = true;  // the slices are measurements: bytes proportional to the value
    ImageOptions sheet = data;
    if (!o.sheet.empty()) sheet.format = format_for(o.sheet);
    // Only FWorley::noise is needed: any library exporting it, with or without a .mi.
    const Plugin plugin(o.plugin, Plugin::Declarations::None);
    std::vector<InputFile> inputs = {{"the plug-in", o.plugin}};
    if (!o.config.empty()) inputs.push_back({"the config file", o.config});
    if (!o.sheet.empty()) check_output(o.sheet, inputs);
    // The folder is checked before the slices are computed: one of the names it will take.
    if (!o.out_dir.empty()) check_output(o.out_dir + "/noise-euclidean-f1.png", inputs);
    const std::vector<Slice> slices = noise_slices(plugin, o.settings);
    if (!o.out_dir.empty())
        for (const Slice& s : slices) write_image(s.image, o.out_dir + "/noise-" + s.name + ".png", data, inputs);
    if (!o.sheet.empty()) write_image(contact_sheet(slices, 4), o.sheet, sheet, inputs);
    return 0;
}

/// The whole picture from its parts.
int run_join(const std::string& output, const std::vector<std::string>& names) {
    if (!names_files(output) || format_for(output) != FileFormat::Png)
        throw std::runtime_error("join writes a .png file, not " + output);
    std::vector<InputFile> inputs;
    std::vector<PngFile> parts;
    for (const std::string& name : names) {
        inputs.push_back({"a part", name});
        parts.push_back(read_png(name));
    }
    write_output(output, join_png_parts(parts, names), inputs);
    return 0;
}

/// Every shader the plug-in declares, with its parameters and the host's starting values.
int run_info(const std::string& path) {
    const Plugin plugin(path);
    print_warnings(plugin);
    printf("%s: shaders declared in %s\n", path.c_str(), plugin.declaration_path().c_str());
    for (const ShaderDecl& d : plugin.declarations()) {
        ShaderEntry entry;
        std::string problem;
        try {
            entry = plugin.shader(d.name);
        } catch (const std::exception& e) {
            entry.decl = &d;
            problem = std::string(" (not usable: ") + e.what() + ")";
        }
        ShaderInstance shader(entry);
        host_defaults(shader);
        if (problem.empty()) connect_view_shaders(ViewOptions{}, shader, {});
        printf("\n%s %s, version %d, %zu parameters in %zu bytes%s\n", type_name(d.result), d.name.c_str(), d.version,
               d.params.size(), d.record_size, problem.c_str());
        fputs(parameter_lines(shader, "  ").c_str(), stdout);
    }
    return 0;
}

/// A message as one line a terminal shows as it is: line ends become spaces, and every
/// other control byte (escape, bell, ...) a '?', wherever the text came from (a word of a
/// mesh file, a plug-in's name, an option).
std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
        else if ((c >= 0 && c < 32 && c != '\t') || c == 127) c = '?';
    }
    return text;
}

}  // namespace
}  // namespace qorn::render

int main(int argc, char** argv) {
    using namespace qorn::render;
    CLI::App app{"qorn-render " QORN_VERSION ": renders through a shader plug-in as the renderer does, and pictures "
                 "its noise"};
    app.set_version_flag("--version", "qorn-render " QORN_VERSION, "print the version and exit");
    app.require_subcommand(1);
    app.fallthrough();  // --config also after the subcommand
    app.allow_config_extras(CLI::config_extras_mode::error);
    // A later option overrides an earlier one, as scripts that add to a command expect.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    // One file reproduces a render: options by their long names, in a [render] (or
    // [noise]) section; options on the command line take precedence.
    app.set_config("--config", "", "read options from a TOML or INI file: a [render] or [noise] section, one "
                                   "LONG_NAME = VALUE per option (set = [\"wire_width=0.1\"]); the command line "
                                   "takes precedence");
    // Keys given twice, or a list for an option of one value, are mistakes, not choices.
    app.config_formatter(std::make_shared<CheckedConfig>(std::set<std::string>{"set", "connect"}));

    RenderOptions r;
    CLI::App* render = app.add_subcommand("render", "render a scene with a surface shader on every mesh");
    render->add_option("-o,--output", r.output,
                       "picture to write: .png (8-bit sRGB), .jpg (8-bit sRGB, quality 92) or .exr (linear); a FIFO "
                       "or device is written through; - is standard output (PNG unless --format)")
        ->required();
    render->add_option("--format", r.format, "picture format, for names without .png, .exr or .jpg")
        ->check(CLI::IsMember({"png", "exr", "jpeg", "jpg"}));
    render->add_flag("--alpha", r.settings.alpha, "transparent background: alpha is the share of samples on a surface");
    render->add_flag("--half", r.half, "EXR in 16-bit half floats (default: 32-bit float)");
    render->add_option("--plugin", r.plugin, "shader plug-in (its NAME.mi declaration beside it)")->capture_default_str();
    render->add_option("--shader", r.shader, "shader to use (default: the first the declaration names)");
    render->add_option("--obj,--mesh", r.meshes,
                       "mesh files: .obj, .ply, .stl, .off, .gltf, .glb or .3mf, several (repeated or after one "
                       "--obj) making one scene; - reads standard input (default: the built-in scene)")
        ->expected(1, CLI::detail::expected_max_vector_size)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    render->add_option("--mesh-format", r.mesh_format, "the format of a mesh read from standard input (obj, ply, stl, "
                                                        "off, gltf, glb, 3mf)");
    render->add_flag("--each", r.each, "one picture for each mesh file instead of one scene: -o names a folder, the "
                                       "pictures are named after the meshes");
    render->add_option("--frames", r.frames, "only the turntable's frames A-B (from 0), numbered as in the whole");
    render->add_option("--crop", r.crop, "only the region X,Y,WIDTH,HEIGHT of the picture, exactly as in the whole; "
                                         "qorn-render join puts PNG parts together");
    render->add_option("-W,--width", r.settings.width, "image width in pixels")->transform(whole_in(1, 16384))->capture_default_str();
    render->add_option("-H,--height", r.settings.height, "image height in pixels")->transform(whole_in(1, 16384))->capture_default_str();
    render->add_option("-s,--samples", r.settings.samples, "jittered samples per pixel, at least")
        ->transform(whole_in(1, 1024))->capture_default_str();
    r.settings.max_samples = 16;
    render->add_option("--max-samples", r.settings.max_samples,
                       "samples per pixel at most: a pixel whose first samples differ by more than --contrast gets "
                       "this many (at most --samples: no more)")
        ->transform(whole_in(1, 4096))->capture_default_str();
    render->add_option("--contrast", r.settings.contrast,
                       "largest difference between a pixel's first samples, in any linear colour channel or alpha, "
                       "that takes no more samples")
        ->check(finite_in(0.0, 1e30))->capture_default_str();
    render->add_option("-j,--threads", r.settings.threads, "threads (0: one per core)")->transform(whole_in(0, 1024))->capture_default_str();
    render->add_option("--space", r.space, "working space: c (camera) or o (object); w (world) the shader refuses")
        ->check(CLI::IsMember({"c", "o", "w"}))->capture_default_str();
    render->add_option("--depth", r.settings.max_depth, "surfaces a ray may pass through")->transform(whole_in(0, 64))->capture_default_str();
    render->add_option("--background", r.background,
                       "background colour r,g,b, linear (finite floats; 0 to 1 shows, the rest clamps in PNG)");
    const std::string limit = std::to_string(static_cast<long long>(kMaxCoordinate));
    render->add_option("--eye", r.eye, "camera position x,y,z, each of magnitude at most " + limit);
    render->add_option("--look-at", r.look_at, "point the camera looks at x,y,z, each of magnitude at most " + limit +
                                                   "; not the eye");
    render->add_option("--fov", r.fov, "vertical field of view in degrees")->check(finite_in(1.0, 170.0))->capture_default_str();
    render->add_option("--set", r.sets, "shader parameter NAME=VALUE, or PARAM.NAME=VALUE for a connected shader; "
                                        "colours r,g,b[,a] and scalars as finite floats (subnormals too), integers "
                                        "whole 32-bit numbers, booleans true/false")->take_all();
    render->add_option("--connect", r.connects, "connect parameter NAME=PLUGIN[:SHADER] to a shader of another plug-in "
                                                     "(default: its first shader of the parameter's type)")
        ->take_all();
    render->add_flag("-q,--quiet", r.quiet, "no progress bar or summary");
    add_view_options(*render, r.view);
    render->footer([&r] { return shader_help(r.plugin, r.shader); });

    NoiseOptions n;
    CLI::App* noise = app.add_subcommand("noise", "pictures of F1, F2, F2-F1 and cell ids for each distance measure");
    noise->add_option("--plugin", n.plugin, "the plug-in exporting FWorley::noise")->capture_default_str();
    noise->add_option("--size", n.settings.size, "pixels per side")->transform(whole_in(1, 2048))->capture_default_str();
    noise->add_option("--scale", n.settings.scale, "noise units per pixel")
        ->check(finite_in(0, kMaxSliceScale, true))->capture_default_str();
    noise->add_option("--z", n.settings.z, "the slice's z, in noise units")
        ->check(finite_in(-kMaxSliceZ, kMaxSliceZ))->capture_default_str();
    noise->add_option("--out-dir", n.out_dir, "folder for one PNG per slice (noise-METRIC-WHAT.png)");
    noise->add_option("--sheet", n.sheet, "one .png or .exr with all slices, a metric per row");

    std::string joined;
    std::vector<std::string> parts;
    CLI::App* join = app.add_subcommand("join", "put the PNG parts of a picture rendered with --crop together, byte "
                                                "for byte the picture rendered whole");
    join->add_option("-o,--output", joined, "the whole picture (.png)")->required();
    join->add_option("parts", parts, "the parts, in any order")->required()->multi_option_policy(
        CLI::MultiOptionPolicy::TakeAll);

    std::string info_plugin = default_plugin();
    CLI::App* info = app.add_subcommand("info", "list a plug-in's shaders, their parameters and starting values");
    info->add_option("plugin", info_plugin, "the shader plug-in (its NAME.mi declaration beside it)")->capture_default_str();

    try {
        // A config file is checked before anything opens it: a FIFO or a device would
        // block or never end.
        const std::vector<std::string> configs = checked_config_paths(argc, argv);
        if (!configs.empty()) r.config = n.config = configs.back();
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        fprintf(stderr, "qorn-render: %s (see --help)\n", one_line(e.what()).c_str());
        return 2;
    } catch (const std::runtime_error& e) {  // a config file refused before parsing
        fprintf(stderr, "qorn-render: %s\n", one_line(e.what()).c_str());
        return 2;
    }
    // A reader that went away, or a file-size limit reached, is a write error with a
    // message (and no file left behind), not a silent death.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    try {
        if (info->parsed()) return run_info(info_plugin);
        if (join->parsed()) return run_join(joined, parts);
        return render->parsed() ? run_render(r) : run_noise(n);
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "qorn-render: out of memory (a smaller picture, fewer samples or a smaller mesh needs less)\n");
        return 1;
    } catch (const std::exception& e) {
        fprintf(stderr, "qorn-render: %s\n", one_line(e.what()).c_str());
        return 1;
    }
}
