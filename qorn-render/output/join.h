// Joining the parts of a picture rendered a region at a time (render --crop), on one
// machine or many: each part's PNG says where it lies in the whole, and the joined
// picture is encoded as the whole would have been, so it equals it byte for byte.
#ifndef QORN_RENDER_JOIN_H
#define QORN_RENDER_JOIN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "output/image.h"

namespace qorn::render {

/// A region of a whole picture: x, y, width, height of whole_width x whole_height.
struct Region {
    int x = 0, y = 0, width = 0, height = 0, whole_width = 0, whole_height = 0;
};

/// "X Y WIDTH HEIGHT of WHOLE_WIDTH WHOLE_HEIGHT", as parts carry it.
std::string region_text(const Region& r);
/// The region a part's text says; false for anything else.
bool parse_region(const std::string& text, Region& r);

/// The whole picture's PNG bytes from its parts (`names` for messages): every part an
/// 8-bit PNG with its region chunk, all of one whole, one kind of pixel (RGB or RGBA,
/// sRGB or not), together covering every pixel exactly once. Throws std::runtime_error
/// with one line naming the part at fault otherwise.
std::vector<uint8_t> join_png_parts(const std::vector<PngFile>& parts, const std::vector<std::string>& names);

}  // namespace qorn::render

#endif
