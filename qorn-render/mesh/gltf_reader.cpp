// glTF 2.0, text (.gltf) and binary (.glb), parsed by tinygltf. Every mesh primitive
// drawn by the scene's nodes becomes a mesh of its own, placed by its node's transform
// (matrix, or translation, rotation and scale) composed down from the root. Triangles,
// strips and fans are drawn; points and lines are counted as skipped. Buffers come only
// from data URIs, the binary chunk or regular files in the .gltf's own folder; images
// are never read. Every accessor is checked against its buffer before a byte is read.
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tiny_gltf.h>

#include "mesh/mesh_reading.h"
#include "mesh/mesh_readers.h"

namespace qorn::render {

namespace {

using mesh::fail;

/// Deepest node nesting followed; glTF forbids cycles, a file may still hold one.
constexpr int kMaxNodeDepth = 256;
/// Most node visits and instanced vertices: nodes may share children, and a file of a
/// few bytes could otherwise ask for a doubling at every level.
constexpr uint64_t kMaxNodeVisits = 1000000;
// Caps the running total of POSITION counts over every placed primitive, so a mesh drawn by many
// nodes counts once per placement; 1 << 27 is 134,217,728 vertices.
constexpr uint64_t kMaxInstancedVertices = uint64_t{1} << 27;
/// Largest companion buffer read.
constexpr off_t kMaxBufferBytes = off_t{1} << 31;

/// The folder companion files may come from ("" for none) and the file's name.
struct Companions {
    // An empty folder admits no path at all, so allowed_path refuses every companion file and only
    // data URIs and the binary chunk can supply buffers.
    std::string folder;
};

/// Only a plain file name in the .gltf's own folder: no other folder, no parent.
bool allowed_path(const std::string& path, const Companions& c) {
    // The path needs at least one character after the folder and its separator: with folder "/a",
    // the path "/a/" (3 characters, not more than 2 + 1) is refused.
    if (c.folder.empty() || path.size() <= c.folder.size() + 1) return false;
    // The folder must match exactly and be followed by '/', so folder "/a" does not admit "/ab/x",
    // whose character after the prefix is 'b'.
    if (path.compare(0, c.folder.size(), c.folder) != 0 || path[c.folder.size()] != '/') return false;
    const std::string file = path.substr(c.folder.size() + 1);
    // Whatever follows must be a single name, so "sub/x.bin", "." and ".." are all refused.
    return file.find('/') == std::string::npos && file != "." && file != "..";
}

// The existence callback handed to tinygltf: a path outside the folder, a missing path or anything
// but a regular file (folder, FIFO, device) reports as absent.
bool file_exists(const std::string& path, void* user) {
    struct stat st;
    return allowed_path(path, *static_cast<Companions*>(user)) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Returns the path untouched, so nothing like "~" or variables is expanded before allowed_path
// sees it.
std::string expand_path(const std::string& path, void*) { return path; }

// Repeats the folder check itself, so reading never depends on file_exists having been asked
// first.
bool read_whole_file(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    if (!allowed_path(path, *static_cast<Companions*>(user))) {
        if (err) *err += "buffer " + path + " is not a file in the glTF file's own folder\n";
        return false;
    }
    // O_NONBLOCK keeps opening a FIFO from waiting for a writer before fstat can refuse it, and
    // O_NOCTTY keeps a terminal from becoming the controlling terminal.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    // fstat runs on the descriptor already opened, so the type and size checked belong to the very
    // file that is read; the cap is 1 << 31 bytes.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxBufferBytes) {
        if (fd >= 0) close(fd);
        if (err) *err += "buffer " + path + " is not a readable regular file of at most 2 GiB\n";
        return false;
    }
    // The buffer is sized from fstat, and the loop below fills it in as many read calls as it
    // takes.
    out->resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out->size()) {
        const ssize_t n = read(fd, out->data() + got, out->size() - got);
        // A read interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR) continue;
        // End of file, or a failed read, ends the loop early.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    // The result is cut to the bytes actually read; a shorter buffer is then caught by
    // AccessorView's checks against buffer.size().
    out->resize(got);
    return true;
}

// The write callback refuses every write and says so in err.
bool write_whole_file(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "writing is not allowed\n";
    return false;
}

// Returns true without decoding anything, so images are never read and loading goes on.
bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    return true;
}

/// The node's own transform: its matrix (column-major), or T * R * S.
Affine node_transform(const tinygltf::Node& node, const std::string& name) {
    Affine a;
    // A 16-value matrix replaces translation, rotation and scale entirely; column-major storage
    // puts row r, column c at c * 4 + r, and the translation at 12 to 14, while the bottom row is
    // ignored.
    if (node.matrix.size() == 16) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) a.m[r][c] = node.matrix[static_cast<size_t>(c * 4 + r)];
        a.t = {node.matrix[12], node.matrix[13], node.matrix[14]};
    } else {
        // Built as S, then R * S, then T * R * S, so a point is scaled first, then rotated, then
        // moved.
        if (node.scale.size() == 3) a = scaling({node.scale[0], node.scale[1], node.scale[2]});
        if (node.rotation.size() == 4) {
            const double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
            const double n = sqrt(x * x + y * y + z * z + w * w);
            // The test is written as !(n > 0) so that a NaN length fails as well as zero.
            if (!(n > 0)) fail(name, "node " + node.name + " has a rotation of length 0");
            Affine r;
            const double qx = x / n, qy = y / n, qz = z / n, qw = w / n;
            // The rotation matrix of the unit quaternion: for (0, 0, 0.7071, 0.7071), a quarter
            // turn about z, m[0][0] = 0, m[0][1] = -1 and m[1][0] = 1, so the x axis turns into y.
            r.m[0][0] = 1 - 2 * (qy * qy + qz * qz), r.m[0][1] = 2 * (qx * qy - qz * qw), r.m[0][2] = 2 * (qx * qz + qy * qw);
            r.m[1][0] = 2 * (qx * qy + qz * qw), r.m[1][1] = 1 - 2 * (qx * qx + qz * qz), r.m[1][2] = 2 * (qy * qz - qx * qw);
            r.m[2][0] = 2 * (qx * qz - qy * qw), r.m[2][1] = 2 * (qy * qz + qx * qw), r.m[2][2] = 1 - 2 * (qx * qx + qy * qy);
            a = r * a;
        }
        if (node.translation.size() == 3)
            a = translation({node.translation[0], node.translation[1], node.translation[2]}) * a;
    }
    // Checked on the result whatever its source, this also catches a finite scale and rotation
    // whose product overflows, or NaN entries in a matrix.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!isfinite(a.m[r][c])) fail(name, "node " + mesh::quoted(node.name) + " has a transform that is not finite");
    if (!isfinite(a.t.x) || !isfinite(a.t.y) || !isfinite(a.t.z))
        fail(name, "node " + mesh::quoted(node.name) + " has a transform that is not finite");
    return a;
}

/// Where element i of an accessor starts, after checking that all `count` elements of
/// `element` bytes lie inside the buffer.
class AccessorView {
public:
    // Checks are made in order: accessor index, sparseness, buffer view, buffer, stride, then the
    // byte ranges, each failing with `where` naming the accessor.
    AccessorView(const tinygltf::Model& model, int index, size_t element, const std::string& name, const char* what) {
        const std::string where = name + ": " + what + " accessor " + std::to_string(index);
        if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) fail(where, "does not exist");
        const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(index)];
        if (a.sparse.isSparse) fail(where, "is sparse, which is not read");
        count_ = a.count;
        // With no elements nothing else is checked; data_ stays null, and at() is never reached
        // because callers loop below count().
        if (count_ == 0) return;
        if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= model.bufferViews.size())
            fail(where, "names no buffer view");
        const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(a.bufferView)];
        if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) fail(where, "names no buffer");
        const std::vector<unsigned char>& buffer = model.buffers[static_cast<size_t>(view.buffer)].data;
        // A byteStride of 0 means tightly packed, so the stride is the element size (12 for
        // POSITION).
        stride_ = view.byteStride ? view.byteStride : element;
        if (stride_ < element) fail(where, "has a stride shorter than its elements");
        // The view inside the buffer, the accessor's elements inside the view.
        if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
            fail(where, "has a buffer view beyond its buffer");
        // End of the last element, measured from the view's start: byteOffset 8, stride 12, count
        // 3 and element 12 give 8 + 24 + 12 = 44, so byteLength must be at least 44.
        const uint64_t last = a.byteOffset + static_cast<uint64_t>(stride_) * (count_ - 1) + element;
        // The count bound keeps stride times count far below 2^64, so `last` above is only trusted
        // when it has not wrapped.
        if (a.byteOffset > view.byteLength || count_ > (UINT64_MAX >> 8) / (stride_ + 1) || last > view.byteLength)
            fail(where, "reaches beyond its buffer view");
        data_ = buffer.data() + view.byteOffset + a.byteOffset;
    }
    size_t count() const { return count_; }
    // No bounds check: callers keep i below count().
    const unsigned char* at(size_t i) const { return data_ + i * stride_; }

private:
    const unsigned char* data_ = nullptr;
    size_t count_ = 0, stride_ = 0;
};

class GltfScene {
public:
    GltfScene(const tinygltf::Model& model, const std::string& name) : model_(model), name_(name) {}

    // Recurses from a scene root; depth counts nesting, while visits_ counts every call, including
    // repeat visits to shared children.
    void node(int index, const Affine& parent, int depth) {
        if (index < 0 || static_cast<size_t>(index) >= model_.nodes.size())
            fail(name_, "node " + std::to_string(index) + " does not exist");
        if (depth > kMaxNodeDepth) fail(name_, "nodes nested deeper than " + std::to_string(kMaxNodeDepth) + " (a cycle?)");
        if (++visits_ > kMaxNodeVisits)
            fail(name_, "more than " + std::to_string(kMaxNodeVisits) + " node instances (nodes shared too often)");
        const tinygltf::Node& n = model_.nodes[static_cast<size_t>(index)];
        // parent * local, so the node's own transform applies to points before its ancestors'
        // transforms.
        const Affine world = parent * node_transform(n, name_);
        if (n.mesh >= 0) {
            if (static_cast<size_t>(n.mesh) >= model_.meshes.size())
                fail(name_, "node " + std::to_string(index) + " names mesh " + std::to_string(n.mesh) + ", which does not exist");
            const tinygltf::Mesh& m = model_.meshes[static_cast<size_t>(n.mesh)];
            // Each primitive becomes a separate Mesh sharing this world transform.
            for (size_t p = 0; p < m.primitives.size(); ++p) primitive(m, p, world);
        }
        for (int child : n.children) node(child, world, depth + 1);
    }

    /// Every mesh once, unplaced: for a file whose scene places none.
    void every_mesh() {
        // Counts of points and lines from the placement pass are cleared, so the message in take()
        // counts only this pass; vertices_ keeps its total.
        scene_.skipped_faces = 0;
        for (const tinygltf::Mesh& m : model_.meshes)
            for (size_t p = 0; p < m.primitives.size(); ++p) primitive(m, p, Affine{});
    }

    // Only triangle meshes count; skipped primitives leave this true.
    bool empty() const { return scene_.meshes.empty(); }

    Scene take() {
        // A file with nothing but points or lines gets its own message, with their count, instead
        // of the general one.
        if (scene_.meshes.empty() && scene_.skipped_faces)
            fail(name_, "no triangles: only points or lines (" + std::to_string(scene_.skipped_faces) +
                            " primitives), which are not drawn");
        if (scene_.meshes.empty()) fail(name_, "no triangles: no mesh primitive of triangles in the file");
        validate(scene_, name_);
        // The scene is moved out, so take() is meant to be called once.
        return std::move(scene_);
    }

private:
    void primitive(const tinygltf::Mesh& m, size_t index, const Affine& world) {
        const tinygltf::Primitive& p = m.primitives[index];
        // A negative mode means the attribute was absent, and glTF's default is triangles.
        const int mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
        const std::string label = "mesh " + mesh::quoted(m.name) + " primitive " + std::to_string(index);
        const auto position = p.attributes.find("POSITION");
        if (position == p.attributes.end()) fail(name_, label + " has no POSITION");
        // The index is bounds-checked before the accessor's type is read; AccessorView then checks
        // it again with its own message.
        const tinygltf::Accessor* pa = static_cast<size_t>(position->second) < model_.accessors.size() && position->second >= 0
                                          ? &model_.accessors[static_cast<size_t>(position->second)]
                                          : nullptr;
        if (!pa || pa->type != TINYGLTF_TYPE_VEC3 || pa->componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
            fail(name_, label + ": POSITION must be three floats a vertex");
        // 12 bytes per element: three 4-byte floats.
        const AccessorView positions(model_, position->second, 12, name_, "POSITION");
        vertices_ += positions.count();
        if (vertices_ > kMaxInstancedVertices)
            fail(name_, "more than " + std::to_string(kMaxInstancedVertices) + " vertices in all placed meshes");
        Mesh mesh;
        // An unnamed mesh is named after the meshes kept so far, so the third one kept becomes
        // "mesh2"; names may repeat.
        mesh.name = m.name.empty() ? "mesh" + std::to_string(scene_.meshes.size()) : m.name;
        mesh.object_to_world = world;
        mesh.vertices.resize(positions.count());
        for (size_t i = 0; i < positions.count(); ++i) {
            float xyz[3];
            memcpy(xyz, positions.at(i), sizeof xyz);
            // Every component goes through mesh::coordinate, with `where` naming the vertex's
            // position in the accessor for its message.
            const mesh::Where where{name_, 0, "POSITION", i};
            mesh.vertices[i] = {mesh::coordinate(xyz[0], where), mesh::coordinate(xyz[1], where),
                                mesh::coordinate(xyz[2], where)};
        }
        std::vector<uint32_t> order;
        if (p.indices >= 0) {
            // at() bounds the index, and AccessorView repeats that check.
            const tinygltf::Accessor& ia = model_.accessors.at(static_cast<size_t>(p.indices));
            // Element size by component type; signed, float and other types give 0 and are refused
            // on the next line.
            const size_t size = ia.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE    ? 1
                                : ia.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                                : ia.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT   ? 4
                                                                                             : 0;
            if (size == 0 || ia.type != TINYGLTF_TYPE_SCALAR) fail(name_, label + ": indices must be unsigned integers");
            const AccessorView indices(model_, p.indices, size, name_, "index");
            order.resize(indices.count());
            for (size_t i = 0; i < indices.count(); ++i) {
                uint32_t v = 0;
                // memcpy reads each index whatever the alignment of its bytes.
                if (size == 1) v = *indices.at(i);
                if (size == 2) { uint16_t s; memcpy(&s, indices.at(i), 2); v = s; }
                if (size == 4) memcpy(&v, indices.at(i), 4);
                // Each index must name an existing vertex: with 4 vertices, index 4 fails.
                if (v >= mesh.vertices.size())
                    fail(name_, label + ": index " + std::to_string(i) + " names vertex " + std::to_string(v) +
                                    " of " + std::to_string(mesh.vertices.size()));
                order[i] = v;
            }
        } else {
            // Without indices the vertices are taken in order, 0 to n - 1.
            order.resize(mesh.vertices.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
        }
        const auto triangle = [&mesh](uint32_t c0, uint32_t c1, uint32_t c2) {
            const uint32_t corners[] = {c0, c1, c2};
            add_polygon(mesh, mesh.vertices, corners, 3);
        };
        if (mode == TINYGLTF_MODE_TRIANGLES) {
            // A trailing one or two indices are ignored: 7 indices give 2 triangles.
            for (size_t i = 0; i + 2 < order.size(); i += 3) triangle(order[i], order[i + 1], order[i + 2]);
        } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
            // Every other triangle reversed, so all turn the same way.
            for (size_t i = 0; i + 2 < order.size(); ++i)
                i % 2 ? triangle(order[i + 1], order[i], order[i + 2]) : triangle(order[i], order[i + 1], order[i + 2]);
        } else if (mode == TINYGLTF_MODE_TRIANGLE_FAN) {
            // Every triangle shares order[0]: 5 indices give 3 triangles.
            for (size_t i = 1; i + 1 < order.size(); ++i) triangle(order[0], order[i], order[i + 1]);
        } else {
            ++scene_.skipped_faces;  // points or lines: one primitive, counted once
            return;
        }
        // A primitive that yielded no triangles, such as one with fewer than 3 indices, is dropped
        // without being counted as skipped.
        if (mesh.indices.empty()) return;
        drop_unused_vertices(mesh);
        scene_.meshes.push_back(std::move(mesh));
    }

    // Both are references: the model and name must outlive the GltfScene, as they do inside
    // parse_gltf.
    const tinygltf::Model& model_;
    const std::string& name_;
    Scene scene_;
    // These counters span the whole load, across every node and primitive, and are checked against
    // the limits above.
    uint64_t visits_ = 0, vertices_ = 0;
};

}  // namespace

Scene parse_gltf(const char* data, size_t size, const std::string& name, const std::string& folder, bool binary,
                 const LoadProgress& progress) {
    // This keeps the size within 32 bits, which the casts to unsigned below rely on to keep the
    // whole size.
    if (size > UINT32_MAX) fail(name, "larger than 4 GiB, which glTF cannot be");
    tinygltf::TinyGLTF loader;
    Companions companions{folder};
    // All of tinygltf's file access goes through the callbacks above, with `companions` as their
    // user data; it lives on this stack frame until loading ends.
    loader.SetFsCallbacks({file_exists, expand_path, read_whole_file, write_whole_file, &companions});
    loader.SetImageLoader(skip_image, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    const bool ok =
        binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, reinterpret_cast<const unsigned char*>(data),
                                             static_cast<unsigned>(size), folder)
               : loader.LoadASCIIFromString(&model, &err, &warn, data, static_cast<unsigned>(size), folder);
    if (!ok) {
        // Only the first line of tinygltf's error text is kept, quoted, with a fallback when there
        // is none.
        std::string first = err.substr(0, err.find('\n'));
        fail(name, (binary ? "not a readable binary glTF: " : "not a readable glTF: ") +
                       mesh::quoted(first.empty() ? "no reason given" : first));
    }
    // Only the first character is compared: "1.0" is refused, "2.1" passes, and an empty version
    // passes.
    if (!model.asset.version.empty() && model.asset.version[0] != '2')
        fail(name, "glTF " + mesh::quoted(model.asset.version) + " is not read: only glTF 2.0");
    GltfScene scene(model, name);
    if (!model.scenes.empty()) {
        // A defaultScene that is missing or out of range falls back to scene 0.
        const size_t s = model.defaultScene >= 0 && static_cast<size_t>(model.defaultScene) < model.scenes.size()
                             ? static_cast<size_t>(model.defaultScene)
                             : 0;
        for (int n : model.scenes[s].nodes) scene.node(n, Affine{}, 0);
    } else {
        // No scene: every node that is no other node's child is a root.
        std::vector<bool> child(model.nodes.size(), false);
        // Out-of-range child indices are ignored here; node() reports them when it reaches them.
        for (const tinygltf::Node& n : model.nodes)
            for (int c : n.children)
                if (c >= 0 && static_cast<size_t>(c) < child.size()) child[static_cast<size_t>(c)] = true;
        for (size_t n = 0; n < model.nodes.size(); ++n)
            if (!child[n]) scene.node(static_cast<int>(n), Affine{}, 0);
    }
    // A file whose scene places no mesh still holds its meshes: each once, where it is.
    if (scene.empty()) scene.every_mesh();
    // Progress is reported once, as complete, after all placement.
    if (progress) progress(1.0);
    Scene out = scene.take();
    // The up axis is fixed to y for every glTF scene, with the reason recorded alongside it.
    out.up = 'y';
    out.up_reason = "glTF convention";
    return out;
}

}  // namespace qorn::render
