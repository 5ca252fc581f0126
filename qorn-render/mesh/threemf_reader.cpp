// 3MF (3D Manufacturing Format), parsed by lib3mf from memory: each build item's object
// becomes a mesh placed by the item's transform, and a components object its
// components' meshes, placed by their transforms in turn. 3MF holds triangles only, in
// millimetres by default, Z up.
#include <math.h>
#include <string.h>

#include <memory>

#include <Model/COM/NMR_DLLInterfaces.h>

#include "mesh/mesh_reading.h"
#include "mesh/mesh_readers.h"

namespace qorn::render {

namespace {

using mesh::fail;
using namespace NMR;

/// Deepest nesting of components followed (a file may hold a cycle), and most object
/// placements in all: components may be shared, which could otherwise double at every level.
constexpr int kMaxComponentDepth = 64;
// The count grows on every call of object(), mesh or components alike, so a shared component
// counts once for each place it is used.
constexpr uint64_t kMaxPlacements = 100000;
// This is 2^27, or 134,217,728 vertices, summed over all placements: an object of a million
// vertices placed 200 times exceeds it.
constexpr uint64_t kMaxPlacedVertices = uint64_t{1} << 27;

/// Releases a lib3mf object when it goes out of scope.
struct Released {
    // p is filled by the lib3mf call after declaration. It is released when the enclosing scope
    // ends, and a null p releases nothing.
    PLib3MFBase* p = nullptr;
    ~Released() {
        if (p) lib3mf_release(p);
    }
};

// lib3mf's transform is three rows of four: the left 3×3 block is the linear part and column 3 is
// the translation.
Affine affine(const MODELTRANSFORM& t, const std::string& name) {
    Affine a;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) a.m[r][c] = t.m_fFields[r][c];
    }
    a.t = {t.m_fFields[0][3], t.m_fFields[1][3], t.m_fFields[2][3]};
    // All twelve fields are checked, so a non-finite transform is refused before the Affine is
    // returned.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (!isfinite(t.m_fFields[r][c])) fail(name, "a transform that is not finite");
    return a;
}

// Turns build items into meshes. object() recurses through components, composing placements, and
// mesh() copies each mesh object. take() validates and hands over the scene. placements_ and
// placed_vertices_ grow across the whole file, not per item.
class ThreeMfScene {
public:
    // name_ keeps a reference, so the string passed in must outlive this object, as parse_3mf's
    // name does.
    explicit ThreeMfScene(const std::string& name) : name_(name) {}

    void object(PLib3MFModelObjectResource* object, const Affine& place, int depth) {
        // Depth is checked before the count, so a component cycle stops at depth 64 and wide
        // sharing stops at the placement limit.
        if (depth > kMaxComponentDepth) fail(name_, "components nested deeper than " + std::to_string(kMaxComponentDepth));
        if (++placements_ > kMaxPlacements) fail(name_, "more than " + std::to_string(kMaxPlacements) + " placed objects");
        BOOL is_mesh = false, is_components = false;
        lib3mf_object_ismeshobject(object, &is_mesh);
        lib3mf_object_iscomponentsobject(object, &is_components);
        // An object that is neither a mesh nor components adds nothing but has still been counted
        // as a placement.
        if (is_mesh) return mesh(object, place);
        if (!is_components) return;
        DWORD count = 0;
        if (lib3mf_componentsobject_getcomponentcount(object, &count) != LIB3MF_OK) fail(name_, "unreadable components");
        for (DWORD i = 0; i < count; ++i) {
            // component and child are released at the end of each iteration.
            Released component, child;
            MODELTRANSFORM t;
            if (lib3mf_componentsobject_getcomponent(object, i, &component.p) != LIB3MF_OK ||
                lib3mf_component_getobjectresource(component.p, &child.p) != LIB3MF_OK ||
                lib3mf_component_gettransform(component.p, &t) != LIB3MF_OK)
                fail(name_, "component " + std::to_string(i) + " is unreadable");
            // The child is placed by its component's transform, combined with the parent's
            // placement.
            this->object(child.p, place * affine(t, name_), depth + 1);
        }
    }

    Scene take() {
        // mesh() leaves out objects without triangles, so an empty list means no placement held
        // any.
        if (scene_.meshes.empty()) fail(name_, "no triangles: no build item holds a mesh");
        validate(scene_, name_);
        scene_.up = 'z';
        scene_.up_reason = "3MF convention";
        // take moves the scene out, so it is called once, last.
        return std::move(scene_);
    }

private:
    void mesh(PLib3MFModelMeshObject* object, const Affine& place) {
        DWORD vertex_count = 0, triangle_count = 0;
        if (lib3mf_meshobject_getvertexcount(object, &vertex_count) != LIB3MF_OK ||
            lib3mf_meshobject_gettrianglecount(object, &triangle_count) != LIB3MF_OK)
            fail(name_, "a mesh object is unreadable");
        // The total is counted per placement, before any vertex storage is allocated.
        placed_vertices_ += vertex_count;
        if (placed_vertices_ > kMaxPlacedVertices)
            fail(name_, "more than " + std::to_string(kMaxPlacedVertices) + " vertices in all placed meshes");
        std::vector<MODELMESHVERTEX> vertices(vertex_count);
        std::vector<MODELMESHTRIANGLE> triangles(triangle_count);
        DWORD got = 0;
        // A read is skipped when its count is zero. With zero vertices got stays 0, which still
        // matches vertex_count.
        if ((vertex_count && lib3mf_meshobject_getvertices(object, vertices.data(), vertex_count, &got) != LIB3MF_OK) ||
            got != vertex_count ||
            (triangle_count &&
             lib3mf_meshobject_gettriangleindices(object, triangles.data(), triangle_count, &got) != LIB3MF_OK) ||
            (triangle_count && got != triangle_count))
            fail(name_, "a mesh object's vertices or triangles are unreadable");
        Mesh mesh;
        // Meshes are numbered in the order they are placed, so one object placed twice gives two
        // separately named meshes.
        mesh.name = "object" + std::to_string(scene_.meshes.size());
        // Vertices stay in object space. The composed placement goes into object_to_world, which
        // validate checks once vertices are placed.
        mesh.object_to_world = place;
        mesh.vertices.reserve(vertex_count);
        for (DWORD i = 0; i < vertex_count; ++i) {
            const mesh::Where where{name_, 0, "vertex", i};
            const float* p = vertices[i].m_fPosition;
            mesh.vertices.push_back(
                {mesh::coordinate(p[0], where), mesh::coordinate(p[1], where), mesh::coordinate(p[2], where)});
        }
        for (DWORD t = 0; t < triangle_count; ++t) {
            const DWORD* c = triangles[t].m_nIndices;
            // Each index is checked against this object's vertex count before triangulate indexes
            // mesh.vertices with it.
            for (int k = 0; k < 3; ++k)
                if (c[k] >= vertex_count)
                    fail(mesh::Where{name_, 0, "triangle", t}.text(),
                         "names vertex " + std::to_string(c[k]) + " of " + std::to_string(vertex_count));
            const uint32_t corners[] = {c[0], c[1], c[2]};
            // As a triangle added to a mesh of triangles, this records no polygon data.
            add_polygon(mesh, mesh.vertices, corners, 3);
        }
        // An object without triangles is left out, so its vertices play no part in framing.
        if (mesh.indices.empty()) return;
        // Vertices no triangle uses are dropped, so validate and bounds see only drawn geometry.
        drop_unused_vertices(mesh);
        scene_.meshes.push_back(std::move(mesh));
    }

    const std::string& name_;
    Scene scene_;
    uint64_t placements_ = 0, placed_vertices_ = 0;
};

}  // namespace

Scene parse_3mf(const char* data, size_t size, const std::string& name, const LoadProgress& progress) {
    // A 3MF file is a zip package; anything else is refused here (lib3mf's zip reader
    // leaves memory behind when it gives up on other bytes).
    if (size < 4 || memcmp(data, "PK\x03\x04", 4) != 0) fail(name, "not a 3MF file (not a zip package)");
    // These are destroyed in reverse order of declaration: items, then reader, then model.
    Released model, reader, items;
    if (lib3mf_createmodel(&model.p) != LIB3MF_OK) fail(name, "cannot start the 3MF reader");
    if (lib3mf_model_queryreader(model.p, "3mf", &reader.p) != LIB3MF_OK) fail(name, "cannot start the 3MF reader");
    // The buffer is only read; the interface merely lacks const.
    if (lib3mf_reader_readfrombuffer(reader.p, reinterpret_cast<BYTE*>(const_cast<char*>(data)), size) != LIB3MF_OK) {
        DWORD code = 0;
        LPCSTR message = nullptr;
        // getlasterror's own result is not checked. If message stays null, the fallback text is
        // used.
        lib3mf_getlasterror(reader.p, &code, &message);
        fail(name, "not a readable 3MF file: " + mesh::quoted(message ? message : "no reason given"));
    }
    ThreeMfScene scene(name);
    if (lib3mf_model_getbuilditems(model.p, &items.p) != LIB3MF_OK) fail(name, "unreadable build items");
    // The loop ends when movenext reports no further item, and also when movenext itself fails.
    for (BOOL more = false; lib3mf_builditemiterator_movenext(items.p, &more) == LIB3MF_OK && more;) {
        Released item, object;
        MODELTRANSFORM t;
        if (lib3mf_builditemiterator_getcurrent(items.p, &item.p) != LIB3MF_OK ||
            lib3mf_builditem_getobjectresource(item.p, &object.p) != LIB3MF_OK ||
            lib3mf_builditem_getobjecttransform(item.p, &t) != LIB3MF_OK)
            fail(name, "a build item is unreadable");
        // Each build item starts at depth 0, with its own transform as the placement.
        scene.object(object.p, affine(t, name), 0);
    }
    // Progress is reported only once, at the end.
    if (progress) progress(1.0);
    // take fails on an empty scene, validates it and sets Z as up.
    return scene.take();
}

}  // namespace qorn::render
