/*
 * Checks --config files both before and during parsing. checked_config_paths scans the raw
 * arguments for every --config path and stats each one, so that anything but a regular file of at
 * most kMaxConfigBytes is refused before it is opened. CheckedConfig wraps CLI11's TOML reader and
 * refuses any key given twice, or a list of values for an option that is not in its multi set.
 */
#include "cli/config_file.h"
#include "mesh/mesh_file.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <stdexcept>

namespace qorn::render {

namespace {

void check(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) throw std::runtime_error("--config " + path + ": " + strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error("--config " + path + ": is " + file_kind(st.st_mode) + ", not a config file");
    if (st.st_size > kMaxConfigBytes)
        throw std::runtime_error("--config " + path + ": " + std::to_string(st.st_size) +
                                 " bytes, larger than a config file may be (1 MiB)");
}

}  // namespace

std::vector<std::string> checked_config_paths(int argc, const char* const* argv) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        // A trailing --config with no value is skipped here and left to the parser to report.
        if (arg == "--config" && i + 1 < argc) paths.push_back(argv[++i]);
        else if (arg.rfind("--config=", 0) == 0) paths.push_back(arg.substr(9));
    }
    for (const std::string& p : paths) check(p);
    return paths;
}

std::vector<CLI::ConfigItem> CheckedConfig::from_config(std::istream& input) const {
    std::vector<CLI::ConfigItem> read = CLI::ConfigTOML::from_config(input);
    std::map<std::string, int> seen;
    for (const CLI::ConfigItem& item : read) {
        if (item.name == "++" || item.name == "--") continue;  // a section opens or closes
        // fullname includes the section, so the same key in [render] and in [noise] is not counted
        // as a repeat.
        const std::string name = item.fullname();
        if (!seen.emplace(name, 0).second) throw CLI::ConfigError("the config file gives " + name + " twice");
        // multi_ holds bare option names, so it is tested against item.name: set = ["a=1","b=2"]
        // passes, and width = [1, 2] throws.
        if (item.inputs.size() > 1 && multi_.count(item.name) == 0)
            throw CLI::ConfigError("the config file gives " + name + " " + std::to_string(item.inputs.size()) +
                                   " values; it takes one");
    }
    return read;
}

}  // namespace qorn::render
