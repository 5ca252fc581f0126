// The render subcommand's work, apart from its command line: the options it takes, the
// shader it sets up, the scene, the frames and the pictures, band by band; and what every
// subcommand shares for messages.
#ifndef QORN_RENDER_RENDER_RUN_H
#define QORN_RENDER_RENDER_RUN_H

#include <string>
#include <vector>

#include "plugins/plugin.h"
#include "plugins/shader_instance.h"
#include "render/renderer.h"
#include "view/view_options.h"

namespace qorn::render {

/// qorn.so in the library folder from this executable: ../lib in the build tree, the
/// installed library folder (lib/<multiarch>) from bin/.
std::string default_plugin();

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

/// Renders what `o` asks for: one scene to one picture (or a turntable's frames, a
/// slice of them, a region), or with `each` a picture for every mesh file. Throws
/// std::runtime_error with one line; with `each`, a file that fails is reported and
/// counted in the result (1) instead.
int run_render(const RenderOptions& o);

/// Starting values for qorn_wireframetexture, whose declaration carries no defaults:
/// dark wires on a light opaque fill, 0.02 units wide.
void host_defaults(ShaderInstance& shader);

/// A message as one line a terminal shows as it is: line ends become spaces, and every
/// other control byte (escape, bell, ...) a '?', wherever the text came from (a word of a
/// mesh file, a plug-in's name, an option).
std::string one_line(std::string text);

/// A plug-in's warnings on standard error, a cleaned line each.
void print_warnings(const Plugin& plugin);

}  // namespace qorn::render

#endif
