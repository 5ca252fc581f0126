// qorn-render: renders pictures through a shader plug-in, loaded and called as the
// renderer loads and calls it, and writes pictures of the plug-in's cellular noise. This
// file is the command line and the small subcommands (noise, info, join); the render
// subcommand's work is render_run.cpp.
#include <CLI/CLI.hpp>
#include <signal.h>
#include <stdio.h>

#include <set>
#include <stdexcept>

#include "cli/config_file.h"
#include "cli/render_run.h"
#include "output/image.h"
#include "output/join.h"
#include "output/output_file.h"
#include "plugins/number_options.h"
#include "plugins/plugin.h"
#include "render/noise_slices.h"
#include "view/view_options.h"

namespace qorn::render {
namespace {

/// A connected host shader's own values, "name value, ...".
std::string source_summary(const ShaderInstance& source) {
    // A parameter that is itself connected has no value of its own to show, so it is skipped; two
    // plain parameters give "a 1, b 2".
    std::string text;
    for (const ParamDecl& p : source.decl().params) {
        if (source.connected(p.name)) continue;
        text += (text.empty() ? "" : ", ") + p.name + " " + source.value_text(p.name);
    }
    return text;
}

/// How to change what a host shader of the view options does.
std::string view_hint(const std::string& host_shader) {
    // Keyed on the host shader's name; any other host shader is treated as the shading one.
    if (host_shader == "qorn_host_pixel_width") return "--wire-px and --wire-cap change it, --set wire_width=W replaces it";
    if (host_shader == "qorn_host_polygon_edges") return "--edges triangles removes it";
    return "--shade changes it, --shade flat removes it";
}

/// The shader's parameters with the host's starting values, a line each.
std::string parameter_lines(const ShaderInstance& shader, const char* indent) {
    std::string lines;
    for (const ParamDecl& p : shader.decl().params) {
        // snprintf cuts a longer line to fit the buffer instead of writing past it.
        char line[320];
        const ShaderInstance* source = shader.connected(p.name);
        const std::string value = source ? "connected to the host's " + source->decl().name + " (" +
                                               source_summary(*source) + "; " + view_hint(source->decl().name) + ")"
                                         : shader.value_text(p.name);
        // Names are padded to 14 columns and types to 8, so the values line up under each other.
        snprintf(line, sizeof line, "%s%-14s %-8s %s\n", indent, p.name.c_str(), type_name(p.type), value.c_str());
        lines += line;
    }
    return lines;
}

/// For render --help: the parameters of the shader a render would use.
std::string shader_help(const std::string& plugin_path, const std::string& name) {
    // Any failure to load the plug-in or find the shader becomes a one-line note, so --help still
    // prints.
    try {
        const Plugin plugin(plugin_path);
        ShaderInstance shader(plugin.shader(name));
        // Host defaults and the default view connections are applied as a render with no options
        // would apply them, so the listed values are the ones a render starts from.
        host_defaults(shader);
        connect_view_shaders(ViewOptions{}, shader, {});
        return "Parameters of " + shader.decl().name + " in " + plugin_path + " (--set NAME=VALUE; starting values):\n" +
               parameter_lines(shader, "  ");
    } catch (const std::exception& e) {
        return "(cannot list the shader's parameters: " + std::string(e.what()) + ")";
    }
}

struct NoiseOptions {
    std::string plugin = default_plugin(), out_dir, sheet, config;
    SliceSettings settings;
};

int run_noise(const NoiseOptions& o) {
    // With neither output there would be nothing to write, so this fails before the plug-in is
    // loaded.
    if (o.out_dir.empty() && o.sheet.empty()) throw std::runtime_error("noise: give --out-dir, --sheet or both");
    ImageOptions data;
    data.data = true;  // the slices are measurements: bytes proportional to the value
    // The sheet takes the same data encoding and only swaps in the format named by --sheet's
    // extension.
    ImageOptions sheet = data;
    if (!o.sheet.empty()) sheet.format = format_for(o.sheet);
    // Only FWorley::noise is needed: any library exporting it, with or without a .mi.
    const Plugin plugin(o.plugin, Plugin::Declarations::None);
    // The plug-in and the config file are read by the run, and they are passed to every output
    // check and write along with the output path.
    std::vector<InputFile> inputs = {{"the plug-in", o.plugin}};
    if (!o.config.empty()) inputs.push_back({"the config file", o.config});
    if (!o.sheet.empty()) check_output(o.sheet, inputs);
    // The folder is checked before the slices are computed: one of the names it will take.
    if (!o.out_dir.empty()) check_output(o.out_dir + "/noise-euclidean-f1.png", inputs);
    const std::vector<Slice> slices = noise_slices(plugin, o.settings);
    if (!o.out_dir.empty())
        for (const Slice& s : slices) write_image(s.image, o.out_dir + "/noise-" + s.name + ".png", data, inputs);
    // The 4 matches the four pictures per distance measure (F1, F2, F2-F1, ids), so each row of
    // the sheet holds one metric.
    if (!o.sheet.empty()) write_image(contact_sheet(slices, 4), o.sheet, sheet, inputs);
    return 0;
}

/// The whole picture from its parts.
int run_join(const std::string& output, const std::vector<std::string>& names) {
    // names_files rules out devices, FIFOs and descriptors, so the output must be a named .png
    // file.
    if (!names_files(output) || format_for(output) != FileFormat::Png)
        throw std::runtime_error("join writes a .png file, not " + output);
    std::vector<InputFile> inputs;
    std::vector<PngFile> parts;
    // Each part is also recorded as an input, so the output cannot be one of the parts being read.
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
        // A shader that fails to load is still listed from its declaration, with the reason in the
        // heading.
        try {
            entry = plugin.shader(d.name);
        } catch (const std::exception& e) {
            // d lives in plugin.declarations(), which outlives this loop iteration, so entry can
            // point at it.
            entry.decl = &d;
            problem = std::string(" (not usable: ") + e.what() + ")";
        }
        ShaderInstance shader(entry);
        host_defaults(shader);
        // View shaders are connected only to a usable shader; a broken one shows its bare
        // parameters.
        if (problem.empty()) connect_view_shaders(ViewOptions{}, shader, {});
        printf("\n%s %s, version %d, %zu parameters in %zu bytes%s\n", type_name(d.result), d.name.c_str(), d.version,
               d.params.size(), d.record_size, problem.c_str());
        fputs(parameter_lines(shader, "  ").c_str(), stdout);
    }
    return 0;
}

}  // namespace
}  // namespace qorn::render

int main(int argc, char** argv) {
    using namespace qorn::render;
    CLI::App app{"qorn-render " QORN_VERSION ": renders through a shader plug-in as the renderer does, and pictures "
                 "its noise"};
    app.set_version_flag("--version", "qorn-render " QORN_VERSION, "print the version and exit");
    // Exactly one subcommand is required, so the dispatch after parsing always finds one of the
    // four.
    app.require_subcommand(1);
    // Lets parent options such as --config appear after the subcommand's name.
    app.fallthrough();  // --config also after the subcommand
    // A config key that names no option is an error, not ignored.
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
    // capture_default_str puts the starting value in --help.
    render->add_option("--plugin", r.plugin, "shader plug-in (its NAME.mi declaration beside it)")->capture_default_str();
    render->add_option("--shader", r.shader, "shader to use (default: the first the declaration names)");
    // TakeAll overrides the app-wide TakeLast, so repeated --obj options and several values after
    // one --obj all accumulate.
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
    // Set before add_option so that capture_default_str shows 16 as the default.
    r.settings.max_samples = 16;
    // When this is not above --samples, the summary reports a fixed sample count instead of a
    // range.
    render->add_option("--max-samples", r.settings.max_samples,
                       "samples per pixel at most: a pixel whose first samples differ by more than --contrast gets "
                       "this many (at most --samples: no more)")
        ->transform(whole_in(1, 4096))->capture_default_str();
    render->add_option("--contrast", r.settings.contrast,
                       "largest difference between a pixel's first samples, in any linear colour channel or alpha, "
                       "that takes no more samples")
        ->check(finite_in(0.0, 1e30))->capture_default_str();
    render->add_option("-j,--threads", r.settings.threads, "threads (0: one per core)")->transform(whole_in(0, 1024))->capture_default_str();
    // w passes this check and is left to the shader to refuse; render_scene uses only the first
    // character.
    render->add_option("--space", r.space, "working space: c (camera) or o (object); w (world) the shader refuses")
        ->check(CLI::IsMember({"c", "o", "w"}))->capture_default_str();
    render->add_option("--depth", r.settings.max_depth, "surfaces a ray may pass through")->transform(whole_in(0, 64))->capture_default_str();
    render->add_option("--background", r.background,
                       "background colour r,g,b, linear (finite floats; 0 to 1 shows, the rest clamps in PNG)");
    // The limit is cut to a whole number just for the help text.
    const std::string limit = std::to_string(static_cast<long long>(kMaxCoordinate));
    render->add_option("--eye", r.eye, "camera position x,y,z, each of magnitude at most " + limit);
    render->add_option("--look-at", r.look_at, "point the camera looks at x,y,z, each of magnitude at most " + limit +
                                                   "; not the eye");
    render->add_option("--fov", r.fov, "vertical field of view in degrees")->check(finite_in(1.0, 170.0))->capture_default_str();
    // take_all keeps every value of repeated --set options (and of a config list) despite the
    // TakeLast default.
    render->add_option("--set", r.sets, "shader parameter NAME=VALUE, or PARAM.NAME=VALUE for a connected shader; "
                                        "colours r,g,b[,a] and scalars as finite floats (subnormals too), integers "
                                        "whole 32-bit numbers, booleans true/false")->take_all();
    render->add_option("--connect", r.connects, "connect parameter NAME=PLUGIN[:SHADER] to a shader of another plug-in "
                                                     "(default: its first shader of the parameter's type)")
        ->take_all();
    render->add_flag("-q,--quiet", r.quiet, "no progress bar or summary");
    add_view_options(*render, r.view);
    // The footer is evaluated when help is printed, so it reads r.plugin and r.shader as parsing
    // has left them at that point.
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
    // Parts are positional, and TakeAll keeps every one of them.
    join->add_option("parts", parts, "the parts, in any order")->required()->multi_option_policy(
        CLI::MultiOptionPolicy::TakeAll);

    // Starts at default_plugin(), the plug-in found beside the executable, so info with no
    // argument lists that one.
    std::string info_plugin = default_plugin();
    CLI::App* info = app.add_subcommand("info", "list a plug-in's shaders, their parameters and starting values");
    info->add_option("plugin", info_plugin, "the shader plug-in (its NAME.mi declaration beside it)")->capture_default_str();

    try {
        // A config file is checked before anything opens it: a FIFO or a device would
        // block or never end.
        const std::vector<std::string> configs = checked_config_paths(argc, argv);
        // With several --config options the last one wins, matching TakeLast. Both option sets
        // record it, so whichever subcommand runs treats the config file as an input it must not
        // overwrite.
        if (!configs.empty()) r.config = n.config = configs.back();
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // --help and --version end parsing with CLI::Success; app.exit prints the text and returns
        // 0.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Usage errors exit with 2, flattened to one line by one_line so that control characters
        // cannot reach the terminal.
        fprintf(stderr, "qorn-render: %s (see --help)\n", one_line(e.what()).c_str());
        return 2;
    } catch (const std::runtime_error& e) {  // a config file refused before parsing
        fprintf(stderr, "qorn-render: %s\n", one_line(e.what()).c_str());
        return 2;
    }
    // A reader that went away, or a file-size limit reached, is a write error with a
    // message (and no file left behind), not a silent death.
    signal(SIGPIPE, SIG_IGN);
    // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of
    // killing the process.
    signal(SIGXFSZ, SIG_IGN);
    try {
        // Render and noise are the only subcommands left after info and join, so noise is the
        // fallback.
        if (info->parsed()) return run_info(info_plugin);
        if (join->parsed()) return run_join(joined, parts);
        return render->parsed() ? run_render(r) : run_noise(n);
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "qorn-render: out of memory (a smaller picture, fewer samples or a smaller mesh needs less)\n");
        return 1;
    } catch (const std::exception& e) {
        // Runtime failures exit with 1, keeping them apart from the exit code 2 used for usage
        // errors.
        fprintf(stderr, "qorn-render: %s\n", one_line(e.what()).c_str());
        return 1;
    }
}
