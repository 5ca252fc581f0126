/*
 * Converts the linear float Image to and from files. It picks a format from a file name or a
 * format word, and maps floats to bytes either unencoded or through the sRGB transfer function.
 * PNG and JPEG are encoded by handing the whole image to PictureEncoder as one band. write_image
 * dispatches on options.format, prefixes any encoder error with the path, and passes the bytes to
 * write_output after check_output. read_png returns a stored 8-bit RGB or RGBA PNG unconverted,
 * with its sRGB flag and region text, for joining parts and for the tests.
 */
#include "output/image.h"
#include "output/picture_encoder.h"
#include "output/png_errors.h"

#include <math.h>
#include <png.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <cmath>
#include <stdexcept>

namespace qorn::render {

// The buffer size is computed in size_t so w * h * 4 is not formed in int. Every fourth float is
// alpha, and setting it to 1 makes a new image opaque black.
Image::Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0.0f) {
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 1.0f;
}

FileFormat format_for(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot counts only when it comes after the last slash. "dir.png/x" has no extension and
    // throws. "x.png.tmp" yields "tmp" and throws.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        const std::string ext = path.substr(dot + 1);
        if (strcasecmp(ext.c_str(), "png") == 0) return FileFormat::Png;
        if (strcasecmp(ext.c_str(), "exr") == 0) return FileFormat::Exr;
        if (strcasecmp(ext.c_str(), "jpg") == 0 || strcasecmp(ext.c_str(), "jpeg") == 0) return FileFormat::Jpeg;
    }
    throw std::runtime_error("cannot tell the picture format of " + path +
                             ": name a .png, .exr or .jpg file, or give --format png|exr|jpeg");
}

// Unlike format_for, this match is exact and case-sensitive, so "PNG" throws.
FileFormat format_named(const std::string& name) {
    if (name == "png") return FileFormat::Png;
    if (name == "exr") return FileFormat::Exr;
    if (name == "jpeg" || name == "jpg") return FileFormat::Jpeg;
    throw std::runtime_error("unknown picture format '" + name + "' (png, exr or jpeg)");
}

uint8_t to_byte(float c) {
    // Written as !(c > 0) so that NaN, which fails every comparison, also gives 0 along with zero
    // and negatives.
    if (!(c > 0.0f)) return 0;
    if (c >= 1.0f) return 255;
    // 0.5 gives lrintf(127.5), which is 128 under the default round-to-nearest-even mode.
    return static_cast<uint8_t>(lrintf(c * 255.0f));
}

uint8_t to_srgb_byte(float linear) {
    if (!(linear > 0.0f)) return 0;
    if (linear >= 1.0f) return 255;
    const double c = linear;
    // This is the piecewise sRGB curve, evaluated in double. For 0.5: 0.5^(1/2.4) ≈ 0.74915, so
    // 1.055 × 0.74915 − 0.055 ≈ 0.73536; times 255 ≈ 187.5, which rounds to 188.
    const double encoded = c <= 0.0031308 ? 12.92 * c : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<uint8_t>(lrint(encoded * 255.0));
}

namespace {

/// `image` as a picture of one band, in `format` whatever `options` name.
std::vector<uint8_t> encode_whole(const Image& image, ImageOptions options, FileFormat format) {
    // options is taken by value, so overriding the format here leaves the caller's copy untouched.
    options.format = format;
    PictureEncoder encoder(image.width, image.height, options);
    encoder.add(image);
    return encoder.finish();
}

}  // namespace

std::vector<uint8_t> encode_png(const Image& image, const ImageOptions& options) {
    return encode_whole(image, options, FileFormat::Png);
}

std::vector<uint8_t> encode_jpeg(const Image& image, const ImageOptions& options) {
    return encode_whole(image, options, FileFormat::Jpeg);
}

std::vector<uint8_t> encode_png_samples(int width, int height, int channels, const std::vector<uint8_t>& samples,
                                        bool srgb, const std::string& region) {
    ImageOptions options;
    // A count of 4 means RGBA; any other count is encoded as RGB.
    options.alpha = channels == 4;
    // Samples not marked sRGB are written as data, which the header describes as carrying no
    // colour-space chunk.
    options.data = !srgb;
    options.region = region;
    PictureEncoder encoder(width, height, options);
    encoder.add_samples(samples.data(), height);
    return encoder.finish();
}

void write_image(const Image& image, const std::string& path, const ImageOptions& options,
                 const std::vector<InputFile>& inputs) {
    // The output path is checked before any encoding runs.
    check_output(path, inputs);
    std::vector<uint8_t> bytes;
    try {
        switch (options.format) {
            case FileFormat::Png: bytes = encode_png(image, options); break;
            case FileFormat::Exr: bytes = encode_exr(image, options); break;
            case FileFormat::Jpeg: bytes = encode_jpeg(image, options); break;
        }
    } catch (const std::runtime_error& e) {
        // Only std::runtime_error is rewrapped with the path in front; other exceptions pass
        // through unchanged.
        throw std::runtime_error(path + ": " + e.what());
    }
    write_output(path, bytes, inputs);
}

size_t half_overflows(const Image& image) {
    size_t n = 0;
    // Infinities and NaN are not counted. Each comparison adds 0 or 1.
    for (float v : image.rgba) n += std::isfinite(v) && std::fabs(v) > kHalfMax;
    return n;
}

// Default options give an opaque sRGB PNG, and the input list is left empty.
void write_png(const Image& image, const std::string& path) { write_image(image, path, ImageOptions{}); }

PngFile read_png(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot read " + path);
    PngFile result;
    std::vector<png_bytep> rows;
    std::string why;
    // why is given to libpng as the error pointer passed to the png_fail callback; its text ends
    // up in the thrown message.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &why, png_fail, png_ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Every png_error after this point, including the two explicit checks below, jumps back here.
    // This path frees the libpng structs, closes the file and throws.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        throw std::runtime_error("cannot read " + path + ": " + why);
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // 16-bit and lower-depth files are rejected, as are palette and grey files on the next check.
    if (png_get_bit_depth(png, info) != 8) png_error(png, "not an 8-bit PNG");
    const int type = png_get_color_type(png, info);
    if (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGB_ALPHA) png_error(png, "not an RGB or RGBA PNG");
    result.width = static_cast<int>(png_get_image_width(png, info));
    result.height = static_cast<int>(png_get_image_height(png, info));
    result.channels = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
    result.srgb_chunk = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    // If several text chunks carry the region key, the last one wins.
    for (int i = 0; i < count; ++i)
        if (strcmp(texts[i].key, kRegionKey) == 0) result.region = texts[i].text;
    // Each row pointer aims into samples, so png_read_image fills the buffer directly, top row
    // first, width × channels bytes per row.
    result.samples.resize(static_cast<size_t>(result.width) * result.height * result.channels);
    rows.resize(static_cast<size_t>(result.height));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = result.samples.data() + y * static_cast<size_t>(result.width) * result.channels;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return result;
}

}  // namespace qorn::render
