// Config files (--config FILE) read like any other input: only a regular file of at
// most kMaxConfigBytes, checked before anything opens it, and every key given once, a
// list only where the option takes several values.
#ifndef QORN_RENDER_CONFIG_FILE_H
#define QORN_RENDER_CONFIG_FILE_H

#include <CLI/CLI.hpp>

#include <set>
#include <string>
#include <vector>

namespace qorn::render {

constexpr long kMaxConfigBytes = 1 << 20;

/// The paths given to --config anywhere on the command line ("--config F" or
/// "--config=F"), each checked: it must exist and be a regular file (links followed)
/// of at most kMaxConfigBytes. Throws std::runtime_error with one line naming it.
std::vector<std::string> checked_config_paths(int argc, const char* const* argv);

/// CLI11's TOML and INI reader, refusing a key given twice in one section and a list
/// for an option outside `multi` (the options that take several values).
class CheckedConfig : public CLI::ConfigTOML {
public:
    explicit CheckedConfig(std::set<std::string> multi) : multi_(std::move(multi)) {}
    std::vector<CLI::ConfigItem> from_config(std::istream& input) const override;

private:
    std::set<std::string> multi_;
};

}  // namespace qorn::render

#endif
