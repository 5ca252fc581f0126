// What the mesh readers share: lines and words of text files, checked numbers, and the
// builder that turns polygons into fans and keeps each mesh's vertices in file order.
#ifndef QORN_RENDER_MESH_READING_H
#define QORN_RENDER_MESH_READING_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "mesh/mesh_file.h"

namespace qorn::render::mesh {

/// Where a value was read, for messages, made into text only when one is written:
/// "NAME:LINE" for text, "NAME: ITEM INDEX" for a record of a binary file.
struct Where {
    const std::string& name;
    size_t line = 0;
    const char* item = nullptr;
    uint64_t index = 0;
    std::string text() const;
};

/// `word` in single quotes for a message: cut after 40 bytes, anything unprintable as '?'.
std::string quoted(std::string_view word);

/// Throws std::runtime_error "WHERE: WHAT".
[[noreturn]] void fail(const std::string& where, const std::string& what);
[[noreturn]] void fail(const Where& where, const std::string& what);

/// The length of a UTF-8 byte-order mark at the start of `data` (3), or 0: not part of
/// the text, whichever reader looks.
inline size_t utf8_bom_length(const char* data, size_t size) {
    return size >= 3 && data[0] == '\xef' && data[1] == '\xbb' && data[2] == '\xbf' ? 3 : 0;
}

/// The lines of a text file, without their line ends ("\n", "\r\n" or a lone "\r"),
/// numbered from 1, after a UTF-8 byte-order mark if the file starts with one; reports
/// progress every few MiB to `progress` (may be null; must outlive the reader). A NUL
/// byte is refused: the file is not text.
class TextLines {
public:
    TextLines(const char* data, size_t size, const std::string& name, const LoadProgress* progress);
    bool next(std::string_view& line);
    /// The line last returned.
    Where where() const { return {name_, number_}; }
    size_t number() const { return number_; }
    /// Bytes before the next line.
    size_t offset() const { return at_; }

private:
    const char* data_;
    size_t size_, at_ = 0, number_ = 0, next_report_, next_lf_ = SIZE_MAX;  ///< SIZE_MAX: not yet looked for
    const std::string& name_;
    const LoadProgress* progress_;
};

/// The next word of `rest` (separated by spaces or tabs), removed from it; false when
/// none is left.
bool next_word(std::string_view& rest, std::string_view& word);
/// `rest` without leading and trailing spaces and tabs.
std::string_view trimmed(std::string_view rest);
/// Equal ignoring ASCII case.
bool same_word(std::string_view a, std::string_view b);

/// A number written in decimal (an optional sign, digits, a point, an exponent; also
/// "inf" and "nan", which coordinate() then refuses). Throws naming `where` otherwise.
double number(std::string_view word, const Where& where);
/// A vertex coordinate: finite and within +-kMaxCoordinate, else throws naming `where`.
float coordinate(double value, const Where& where);
float coordinate(std::string_view word, const Where& where);
/// A whole number (optional sign), throws naming `where` for anything else or beyond
/// the 64-bit range.
int64_t whole_number(std::string_view word, const Where& where);

/// Collects the meshes of one file: all vertices in one list as the file gives them,
/// polygons into the current mesh (add_polygon: fans, or ear-clipped where concave).
/// finish_mesh() keeps the vertices the mesh uses, in file order. Linear in the number
/// of vertices and corners, however many meshes (up to a sort of each mesh's own
/// vertices, and ear clipping's square in a concave polygon's corners).
class MeshBuilder {
public:
    std::vector<miVector> vertices;

    /// Adds a polygon whose corners index `vertices`, every corner in range. A face of
    /// fewer than three corners (a point or a line) is counted in the scene's
    /// skipped_faces instead.
    void polygon(const uint32_t* corners, size_t n);
    bool mesh_has_triangles() const { return !mesh_.indices.empty(); }
    /// Ends the current mesh (dropped when it has no triangle); `name` empty names it
    /// "meshN". After the `last` mesh, `vertices` may be left empty.
    void finish_mesh(const std::string& name, bool last = false);
    /// The meshes, each validated; throws naming `file` when there is no triangle.
    Scene scene(const std::string& file);

private:
    Mesh mesh_;  ///< the current mesh, its indices and corners into `vertices`
    std::vector<uint32_t> local_;    ///< per vertex: its index in the mesh being finished
    std::vector<uint32_t> used_;
    Scene scene_;
};

}  // namespace qorn::render::mesh

#endif
