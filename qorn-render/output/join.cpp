/*
 * Reassembles a picture rendered in cropped parts. Each PNG part carries a region text, "x y w h
 * of W H", which region_text writes and parse_region checks. join_png_parts checks that every part
 * matches its region and shares the whole size, channel count and sRGB flag of the first part. It
 * then copies the part rows into one sample buffer while counting per-pixel coverage to reject
 * overlaps and gaps. The result is re-encoded through encode_png_samples without a region.
 */
#include "output/join.h"

#include <stdio.h>
#include <string.h>

#include <stdexcept>

namespace qorn::render {

std::string region_text(const Region& r) {
    char text[96];
    // For example, a part at 3,4 of size 37×23 in a 100×50 picture gives "3 4 37 23 of 100 50". 96
    // bytes hold six ints comfortably.
    snprintf(text, sizeof text, "%d %d %d %d of %d %d", r.x, r.y, r.width, r.height, r.whole_width, r.whole_height);
    return text;
}

bool parse_region(const std::string& text, Region& r) {
    int end = 0;
    // %n records how many characters were consumed and is not counted in the return value.
    // Requiring end to equal the text's length rejects trailing text. Empty text fails the count
    // of 6.
    if (sscanf(text.c_str(), "%d %d %d %d of %d %d%n", &r.x, &r.y, &r.width, &r.height, &r.whole_width,
               &r.whole_height, &end) != 6 ||
        static_cast<size_t>(end) != text.size())
        return false;
    // The bounds are written as x <= whole − width so that no sum can overflow int when all values
    // are positive.
    return r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.whole_width > 0 && r.whole_height > 0 &&
           r.x <= r.whole_width - r.width && r.y <= r.whole_height - r.height;
}

std::vector<uint8_t> join_png_parts(const std::vector<PngFile>& parts, const std::vector<std::string>& names) {
    if (parts.empty()) throw std::runtime_error("join: no parts");
    Region whole;
    std::vector<Region> regions(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        Region& r = regions[i];
        if (!parse_region(parts[i].region, r))
            throw std::runtime_error("join: " + names[i] + " is not a part (no region written by render --crop)");
        if (r.width != parts[i].width || r.height != parts[i].height)
            throw std::runtime_error("join: " + names[i] + " is not the size its region says");
        // The first part sets the whole size that every later part must match.
        if (i == 0) whole = r;
        if (r.whole_width != whole.whole_width || r.whole_height != whole.whole_height ||
            parts[i].channels != parts[0].channels || parts[i].srgb_chunk != parts[0].srgb_chunk)
            throw std::runtime_error("join: " + names[i] + " is a part of another picture than " + names[0]);
    }
    const int w = whole.whole_width, h = whole.whole_height, channels = parts[0].channels;
    // The size is computed in double so a huge product cannot wrap. For example, 30000 × 30000 × 3
    // ≈ 2.7e9 exceeds 2^31 and throws.
    const double bytes = static_cast<double>(w) * h * channels;
    if (bytes > 1u << 31) throw std::runtime_error("join: the whole picture would take more than 2 GiB");
    std::vector<uint8_t> samples(static_cast<size_t>(bytes));
    std::vector<uint8_t> covered(static_cast<size_t>(w) * h, 0);
    for (size_t i = 0; i < parts.size(); ++i) {
        const Region& r = regions[i];
        for (int y = 0; y < r.height; ++y) {
            for (int x = 0; x < r.width; ++x) {
                const size_t at = static_cast<size_t>(r.y + y) * w + (r.x + x);
                // The post-increment makes a pixel's second visit see 1 and throw, so a counter
                // never goes past 1.
                if (covered[at]++) throw std::runtime_error("join: " + names[i] + " overlaps another part");
            }
            // Part rows are packed at y × width × channels, so each row is one memcpy into the
            // whole picture's row.
            memcpy(&samples[(static_cast<size_t>(r.y + y) * w + r.x) * channels],
                   &parts[i].samples[static_cast<size_t>(y) * r.width * channels], static_cast<size_t>(r.width) * channels);
        }
    }
    // The first uncovered pixel in row order is reported, with x = at % w and y = at / w.
    for (size_t at = 0; at < covered.size(); ++at)
        if (!covered[at])
            throw std::runtime_error("join: no part covers pixel " + std::to_string(at % w) + "," +
                                     std::to_string(at / w) + " of the " + std::to_string(w) + "x" +
                                     std::to_string(h) + " picture");
    // An empty region leaves the joined picture without a region chunk. The sRGB chunk follows the
    // parts.
    return encode_png_samples(w, h, channels, samples, parts[0].srgb_chunk, "");
}

}  // namespace qorn::render
