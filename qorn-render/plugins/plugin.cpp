/*
 * Loads a shader plug-in and its declarations. The constructor checks that the path is a readable
 * regular file, picks the first readable declaration among declaration_candidates, and dlopens the
 * library. It then reads and indexes the declarations and gathers layout warnings. shader() looks
 * up a declaration by name and resolves its entry point and its NAME_version function through
 * function(), which accepts only symbols typed as code.
 */
#include "plugins/plugin.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "known_shaders.h"

namespace qorn::render {

// For /opt/lib/toon.so the candidates are /opt/lib/toon.mi, then /opt/lib/ followed by
// QORN_LIBDIR_TO_DATADIR and /toon.mi. Only the last dot is cut, and a name whose only dot comes
// first, such as ".toon", keeps it.
std::vector<std::string> declaration_candidates(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string stem = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    // Beside the library, as renderers look for it; or where an install puts data.
    return {dir + "/" + stem + ".mi", dir + "/" + QORN_LIBDIR_TO_DATADIR + "/" + stem + ".mi"};
}

Plugin::Plugin(const std::string& path, Declarations declarations) : path_(path) {
    // dlopen would block on a FIFO and read a device for ever: regular files only.
    struct stat st;
    // A missing or unreadable file is reported by its path before anything is loaded.
    if (stat(path.c_str(), &st) != 0 || access(path.c_str(), R_OK) != 0)
        throw std::runtime_error("cannot open the plug-in " + path);
    if (!S_ISREG(st.st_mode)) throw std::runtime_error("the plug-in " + path + " is not a regular file");
    // Only the first readable candidate is kept. A missing declaration is reported only after
    // dlopen, so a library that cannot load is the error shown first.
    if (declarations == Declarations::Required)
        for (const std::string& candidate : declaration_candidates(path))
            if (access(candidate.c_str(), R_OK) == 0) {
                declaration_path_ = candidate;
                break;
            }
    // A path without a slash would make dlopen search the library path instead.
    const std::string open_path = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every symbol now, so a missing dependency fails here and not at the first
    // shader call; RTLD_LOCAL keeps this library's symbols from serving libraries loaded later.
    handle_ = dlopen(open_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        throw std::runtime_error(path + " is not a loadable plug-in: " + (why ? why : "unknown error"));
    }
    if (declarations == Declarations::None) return;
    if (declaration_path_.empty())
        throw std::runtime_error("no shader declaration for " + path + " (looked for " +
                                 declaration_candidates(path)[0] + ")");
    declarations_ = read_declarations(declaration_path_);
    // With a repeated name emplace keeps the first, so shader() finds the earliest declaration of
    // that name.
    for (size_t i = 0; i < declarations_.size(); ++i) by_name_.emplace(declarations_[i].name, i);
    if (declarations_.empty()) throw std::runtime_error(declaration_path_ + " declares no shader");
    for (const ShaderDecl& d : declarations_) {
        // A mismatch with a record the host knows is kept as a warning, not an error.
        const std::string mismatch = host::known_layout_mismatch(d, declaration_path_);
        if (!mismatch.empty()) warnings_.push_back(mismatch);
    }
}

Plugin::~Plugin() {
    // Plug-ins stay loaded: a renderer never unloads a library whose shaders it may
    // still reach through other libraries; the process ends soon after anyway.
}

// Any exported symbol, data or code; function() adds the type check.
void* Plugin::symbol(const char* name) const { return dlsym(handle_, name); }

void* Plugin::function(const char* name) const {
    void* address = dlsym(handle_, name);
    if (!address) return nullptr;
    // A variable of that name would be called as code: only functions count.
    Dl_info info;
    void* entry = nullptr;
    // dladdr1 with RTLD_DL_SYMENT yields the ELF symbol entry, whose type tells code from data. An
    // address without an entry gives null; indirect functions (STT_GNU_IFUNC) count as code.
    if (!dladdr1(address, &info, &entry, RTLD_DL_SYMENT) || !entry) return nullptr;
    const auto* sym = static_cast<const ElfW(Sym)*>(entry);
    const int type = ELF64_ST_TYPE(sym->st_info);
    if (type != STT_FUNC && type != STT_GNU_IFUNC) {
        throw std::runtime_error(path_ + ": " + name + " is not a function (a variable or other data), so it is no entry point");
    }
    return address;
}

ShaderEntry Plugin::shader(const std::string& name) const {
    const ShaderDecl* decl = nullptr;
    // An empty name picks the first declaration; a name found in by_name_ picks its own, and a
    // name not declared leaves decl null.
    if (name.empty() && !declarations_.empty()) decl = &declarations_.front();
    if (const auto found = by_name_.find(name); !name.empty() && found != by_name_.end())
        decl = &declarations_[found->second];
    if (!decl) {
        const std::string& where = declaration_path_.empty() ? path_ : declaration_path_;
        throw std::runtime_error(where + " declares no shader " + name);
    }
    ShaderEntry entry;
    entry.decl = decl;
    entry.plugin = path_;
    entry.function = reinterpret_cast<ShaderFunction>(function(decl->name.c_str()));
    if (!entry.function) throw std::runtime_error(path_ + " has no entry point " + decl->name);
    const std::string version_name = decl->name + "_version";
    const auto version = reinterpret_cast<int (*)()>(function(version_name.c_str()));
    if (!version) throw std::runtime_error(path_ + " has no entry point " + version_name);
    const int found = version();
    // The version function's result must equal the declared version, so a declaration that does
    // not describe this library is refused before the shader is ever called.
    if (found != decl->version)
        throw std::runtime_error(path_ + ": shader " + decl->name + " is version " + std::to_string(found) + " but " +
                                 declaration_path_ + " declares version " + std::to_string(decl->version));
    return entry;
}

}  // namespace qorn::render
