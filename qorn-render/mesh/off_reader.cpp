// OFF (Object File Format): a header ("OFF", or a variant such as "COFF", "NOFF" or
// "STOFF" whose extra per-vertex values are read past), the counts "vertices faces
// edges", one vertex a line ("x y z ..."), then one face a line ("n i1 ... in", indices
// from 0, an optional colour after them). Comments start with '#'. One mesh. The counts
// are checked against what the file holds, never trusted for memory.
#include "mesh/mesh_reading.h"
#include "mesh/mesh_readers.h"

namespace qorn::render {

namespace {

using mesh::fail;

/// The next line with a word on it, comments removed; false at the end of the file.
bool content_line(mesh::TextLines& lines, std::string_view& line) {
    while (lines.next(line)) {
        const size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        if (!mesh::trimmed(line).empty()) return true;
    }
    return false;
}

/// A count from the header: a whole number from 0 to `most`.
uint64_t count(std::string_view word, uint64_t most, const char* what, const mesh::Where& where) {
    const int64_t n = mesh::whole_number(word, where);
    if (n < 0 || static_cast<uint64_t>(n) > most)
        fail(where, std::string("the ") + what + " count " + mesh::quoted(word) + " is out of range");
    return static_cast<uint64_t>(n);
}

}  // namespace

Scene parse_off(const char* data, size_t size, const std::string& name, const LoadProgress& progress) {
    mesh::TextLines lines(data, size, name, &progress);
    mesh::MeshBuilder builder;
    std::string_view line, word;
    if (!content_line(lines, line)) fail(name, "empty: not an OFF file");
    // The header keyword, which may share its line with the counts.
    std::string_view first = line;
    mesh::next_word(first, word);
    const bool has_keyword = word.size() >= 3 && word.substr(word.size() - 3) == "OFF";
    if (has_keyword) {
        line = first;
        if (mesh::trimmed(line).empty() && !content_line(lines, line)) fail(lines.where(), "no counts after 'OFF'");
    } else if (word.find_first_not_of("0123456789+") != std::string_view::npos) {
        fail(lines.where(), "not an OFF file: it starts with " + mesh::quoted(word));
    }
    std::string_view words[3];
    int given = 0;
    while (given < 3 && mesh::next_word(line, words[given])) ++given;
    if (given < 2) fail(lines.where(), "the counts line needs the vertex and face counts");
    const uint64_t vertices = count(words[0], UINT32_MAX - 1, "vertex", lines.where());
    const uint64_t faces = count(words[1], UINT64_MAX >> 1, "face", lines.where());

    // Each vertex and face takes a line: a count beyond the lines left is a lie, found
    // as the file ends.
    for (uint64_t v = 0; v < vertices; ++v) {
        if (!content_line(lines, line))
            fail(name, "the header promises " + std::to_string(vertices) + " vertices, the file ends after " +
                           std::to_string(v));
        miVector p;
        for (float* c : {&p.x, &p.y, &p.z}) {
            if (!mesh::next_word(line, word)) fail(lines.where(), "a vertex needs three coordinates");
            *c = mesh::coordinate(word, lines.where());
        }
        builder.vertices.push_back(p);
    }
    std::vector<uint32_t> corners;
    for (uint64_t f = 0; f < faces; ++f) {
        if (!content_line(lines, line))
            fail(name, "the header promises " + std::to_string(faces) + " faces, the file ends after " +
                           std::to_string(f));
        if (!mesh::next_word(line, word)) fail(lines.where(), "a face needs its corner count");
        const int64_t n = mesh::whole_number(word, lines.where());
        if (n < 0) fail(lines.where(), "a face of " + mesh::quoted(word) + " corners");
        corners.clear();
        for (int64_t k = 0; k < n; ++k) {
            if (!mesh::next_word(line, word))
                fail(lines.where(), "the face promises " + std::to_string(n) + " corners, the line ends after " +
                                        std::to_string(k));
            const int64_t i = mesh::whole_number(word, lines.where());
            if (i < 0 || static_cast<uint64_t>(i) >= vertices)
                fail(lines.where(), "face corner " + mesh::quoted(word) + " names no vertex (there are " +
                                        std::to_string(vertices) + ")");
            corners.push_back(static_cast<uint32_t>(i));
        }
        builder.polygon(corners.data(), corners.size());
    }
    builder.finish_mesh("", true);
    if (progress) progress(1.0);
    return builder.scene(name);
}

}  // namespace qorn::render
