/*
 * Writes a finished file to whatever the user's path names. write_output first runs check_output,
 * so a bad path is refused before any bytes go out. It then picks a route from what descriptor_of
 * and stat report: a descriptor name is written through the open descriptor; a new name, or a
 * regular file in a writable folder, goes through write_replacing, which fills a mkstemp file
 * beside the target and renames it over; anything else is opened and written in place. The signal
 * handler and write_replacing share g_temp and g_temp_live, so at most one temporary file is
 * tracked at a time.
 */
#include "output/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace qorn::render {

namespace {

// The one temporary file that may exist at a time (pictures are written one after
// the other), for the signal handler: a fixed buffer, since it may run at any moment.
char g_temp[PATH_MAX + 8];
// Set before mkstemp fills g_temp and cleared once the temporary file has been renamed or removed,
// so the handler unlinks only a name that may exist; sig_atomic_t keeps the flag readable from a
// handler.
volatile sig_atomic_t g_temp_live = 0;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Removes the temporary file, then restores the default action and raises the signal again, so the
// process ends with the status that signal would have given it.
void remove_temp_and_die(int sig) {
    if (g_temp_live) unlink(g_temp);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Only the first call installs the handler for the four signals; later calls return at once.
// sa_mask is empty, so no other signal is blocked while the handler runs.
void install_cleanup_once() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = remove_temp_and_die;
    sigemptyset(&action.sa_mask);
    for (int sig : kCleanupSignals) {
        struct sigaction old;
        // A signal the parent told us to ignore stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}

// The folder part of a path, cut at its last slash: "a/b.png" gives "a", "/b.png" gives "/", and
// "b.png" with no slash gives ".".
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/// Follows symbolic links by hand: for a link whose target does not exist yet
/// (realpath() fails on those), the path that would be created.
std::string follow_links(std::string path) {
    // Forty hops bound a chain of links that loops back on itself; past that the path is refused.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // The chain ends at the first path that is not a link or does not exist.
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) return path;
        const std::string to(target, static_cast<size_t>(n));
        // A relative target is taken from the link's own folder: a link out/pic.png pointing to
        // ../p.png becomes out/../p.png.
        path = to[0] == '/' ? to : folder_of(path) + "/" + to;
    }
    throw std::runtime_error("cannot write " + path + ": too many levels of symbolic links");
}

// Loops until every byte is written, since write may take fewer than asked. EINTR retries the same
// write. Returns "" on success or the error's text, and a zero-byte write is reported as EIO.
std::string write_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return strerror(n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
    return "";
}

/// What kind of file `path` is, links followed; false when it does not exist.
bool existing(const std::string& path, struct stat& st) { return stat(path.c_str(), &st) == 0; }

}  // namespace

// Names that stand for an already open descriptor give its number: "-" and /dev/stdout give 1,
// /dev/stderr gives 2, and /dev/fd/7 or /proc/self/fd/7 give 7. The prefix must be followed by one
// to nine digits and nothing else, which keeps atoi within int.
int descriptor_of(const std::string& path) {
    if (path == "/dev/stdout" || path == "-") return 1;
    if (path == "/dev/stderr") return 2;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t n = strlen(prefix);
        if (path.size() > n && path.size() <= n + 9 && path.compare(0, n, prefix) == 0 &&
            path.find_first_not_of("0123456789", n) == std::string::npos)
            return atoi(path.c_str() + n);
    }
    return -1;
}

// Descriptor names never count as files. Otherwise a path that does not exist yet, or a regular
// file, counts, while FIFOs, devices and folders do not.
bool names_files(const std::string& path) {
    if (descriptor_of(path) >= 0) return false;
    struct stat st;
    return !existing(path, st) || S_ISREG(st.st_mode);
}

// The checks follow the routes write_output takes. An open descriptor must be writable, a new name
// needs an existing writable folder, and an existing path must be a kind write_output can write.
void check_output(const std::string& path, const std::vector<InputFile>& inputs) {
    if (path.empty()) throw std::runtime_error("the output path is empty");
    struct stat st;
    const int fd = descriptor_of(path);
    if (fd >= 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
            throw std::runtime_error("cannot write " + path + ": descriptor " + std::to_string(fd) + " is not open for writing");
        if (fstat(fd, &st) != 0) throw std::runtime_error("cannot write " + path + ": " + strerror(errno));
    } else if (!existing(path, st)) {
        // A new file: its folder must exist and take files (checked now, not after a long render).
        const std::string folder = folder_of(follow_links(path));
        if (!existing(folder, st) || !S_ISDIR(st.st_mode))
            throw std::runtime_error("cannot write " + path + ": there is no folder " + folder);
        if (access(folder.c_str(), W_OK) != 0)
            throw std::runtime_error("cannot write " + path + ": the folder " + folder + " takes no new files (" +
                                     strerror(errno) + ")");
        return;
    }
    // Sockets pass only when reached through a descriptor name; a folder gets a message of its
    // own.
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode) && !(fd >= 0 && S_ISSOCK(st.st_mode)))
        throw std::runtime_error("cannot write " + path + ": " +
                                 (S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file, FIFO or character device"));
    // Device and inode are compared, so another spelling of the same file, a hard link or a
    // symbolic link to an input is still caught; inputs that do not exist are passed over.
    for (const InputFile& input : inputs) {
        struct stat in;
        if (!input.path.empty() && existing(input.path, in) && in.st_dev == st.st_dev && in.st_ino == st.st_ino)
            throw std::runtime_error("cannot write " + path + ": it is " + input.role + " " + input.path +
                                     ", an input of this run");
    }
    // An existing regular file can be replaced, which needs its folder writable, or written in
    // place, which needs the file writable; it is refused only when both fail.
    if (fd < 0 && S_ISREG(st.st_mode)) {
        char real[PATH_MAX];
        const std::string target = realpath(path.c_str(), real) ? std::string(real) : path;
        if (access(folder_of(target).c_str(), W_OK) != 0 && access(target.c_str(), W_OK) != 0)
            throw std::runtime_error("cannot write " + path + ": neither it nor its folder can be written (" +
                                     strerror(errno) + ")");
    }
}

// Readers see either the old file or the new one, because the content goes into a mkstemp file and
// only a complete one is renamed over the target. A failure in filling, closing or renaming
// removes the temporary file and throws.
void write_replacing(const std::string& target, const std::function<std::string(int fd)>& fill) {
    const std::string pattern = target + ".XXXXXX";
    // g_temp is a fixed buffer for the signal handler, so a longer name cannot be tracked.
    if (pattern.size() >= sizeof g_temp) throw std::runtime_error("cannot write " + target + ": the path is too long");
    install_cleanup_once();
    // The terminating zero is copied too. mkstemp rewrites the XXXXXX in place, so g_temp then
    // holds the real name the handler must remove.
    memcpy(g_temp, pattern.c_str(), pattern.size() + 1);
    g_temp_live = 1;
    const int fd = mkstemp(g_temp);
    if (fd < 0) {
        g_temp_live = 0;
        throw std::runtime_error("cannot write " + target + ": " + strerror(errno));
    }
    struct stat st;
    // An existing target's permission bits carry over; a new file gets 0644 instead of mkstemp's
    // 0600.
    fchmod(fd, stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    std::string why = fill(fd);
    // close can report a write error that was deferred, so its failure counts, but the first error
    // found is the one kept.
    if (close(fd) != 0 && why.empty()) why = strerror(errno);
    if (why.empty() && rename(g_temp, target.c_str()) != 0) why = strerror(errno);
    if (!why.empty()) unlink(g_temp);
    g_temp_live = 0;
    if (!why.empty()) throw std::runtime_error("cannot write " + target + ": " + why);
}

void write_output(const std::string& path, const std::vector<uint8_t>& bytes, const std::vector<InputFile>& inputs) {
    check_output(path, inputs);
    const auto fill = [&](int fd) { return write_all(fd, bytes); };
    if (const int fd = descriptor_of(path); fd >= 0) {
        const std::string why = write_all(fd, bytes);
        if (!why.empty()) throw std::runtime_error("cannot write " + path + ": " + why);
        return;
    }
    struct stat st;
    if (!existing(path, st)) {
        // A new name may be a dangling link; the file is created at the link's end, so the link
        // itself stays.
        write_replacing(follow_links(path), fill);
        return;
    }
    if (S_ISREG(st.st_mode)) {
        char real[PATH_MAX];
        if (!realpath(path.c_str(), real)) throw std::runtime_error("cannot write " + path + ": " + strerror(errno));
        const std::string target = real;
        // realpath resolves every link, so the rename lands on the file the links point to and the
        // links stay.
        if (access(folder_of(target).c_str(), W_OK) == 0) {
            write_replacing(target, fill);
            return;
        }
    }
    // A FIFO or a device, or a regular file whose folder takes no new files: written
    // where it is, never created, never replaced. A regular file's new size is claimed
    // before a byte of the old content is touched.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY);
    if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + strerror(errno));
    std::string why;
    if (S_ISREG(st.st_mode)) {
        // Failures that only mean the file system cannot preallocate (EOPNOTSUPP, EINVAL) are let
        // through, and the bytes are written anyway.
        const int error = posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL) why = strerror(error);
    }
    if (why.empty()) why = write_all(fd, bytes);
    // Cuts off the old file's tail when the new content is shorter.
    if (why.empty() && S_ISREG(st.st_mode) && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) why = strerror(errno);
    if (close(fd) != 0 && why.empty()) why = strerror(errno);
    if (!why.empty()) throw std::runtime_error("cannot write " + path + ": " + why);
}

}  // namespace qorn::render
