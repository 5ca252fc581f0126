/*
 * Encodes a picture band by band into PNG, JPEG or EXR bytes. The constructor chooses the format
 * from the options and, for PNG and JPEG, sets up the library and writes the header at once. add()
 * and add_samples() then pass rows top to bottom, with State.rows counting them. finish() refuses
 * a picture whose rows are not all there before it closes the stream and returns the bytes. PNG
 * and JPEG rows are converted to 8 bits in one reused row buffer, while EXR bands are copied into
 * a float image that is encoded whole at the end.
 */
#include "output/picture_encoder.h"
#include "output/png_errors.h"

#include <jpeglib.h>
#include <png.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include <stdexcept>
#include <string>

namespace qorn::render {

namespace {

// libpng's write callback appends each block it produces to the byte vector given as its I/O
// pointer, so the file builds up in memory.
void png_append(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Nothing is held outside the vector, so a flush has nothing to do.
void png_no_flush(png_structp) {}

// manager must stay the first member: libjpeg hands back a pointer to it, which jpeg_jump_out
// casts to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};
// Replaces libjpeg's error exit. The message is formatted into the struct, and control jumps back
// to the setjmp of the step that called libjpeg, which throws it.
[[noreturn]] void jpeg_jump_out(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    longjmp(error->jump, 1);
}

constexpr int kJpegQuality = 92;

}  // namespace

// Owns every library object of one picture. The destructor releases the PNG structures, the JPEG
// compressor and its output buffer whether or not the picture was finished.
struct PictureEncoder::State {
    // rows counts the rows added so far; add, add_samples and finish check it against height.
    int width, height, rows = 0;
    ImageOptions options;
    // row holds one line of 8-bit samples, 3 or 4 a pixel, reused for every line.
    std::vector<uint8_t> bytes, row;
    // Receives the PNG error text, because &why is the error pointer given to
    // png_create_write_struct.
    std::string why;
    // PNG
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_text text{};
    // JPEG
    jpeg_compress_struct jpeg{};
    JpegError jpeg_error{};
    unsigned char* jpeg_buffer = nullptr;
    unsigned long jpeg_size = 0;
    // Set only once jpeg_create_compress has run, so the destructor never destroys a compressor
    // that was never created.
    bool jpeg_started = false;
    // EXR: the whole picture's samples, which the file stores anyway.
    Image whole;

    ~State() {
        if (png) png_destroy_write_struct(&png, &info);
        if (jpeg_started) jpeg_destroy_compress(&jpeg);
        free(jpeg_buffer);
    }
};

namespace {

// libpng and libjpeg report errors by jumping back to a setjmp. Each step that calls
// them is a function of its own whose setjmp comes first, so that no local variable
// lives across the jump.

void png_start(PictureEncoder::State& s) {
    // A libpng error raised in any call below jumps back here, and the message png_fail stored in
    // why becomes the exception.
    if (setjmp(png_jmpbuf(s.png))) throw std::runtime_error("cannot encode the PNG: " + s.why);
    png_set_write_fn(s.png, &s.bytes, png_append, png_no_flush);
    png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), 8,
                 s.options.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Colour pictures are marked sRGB, matching the to_srgb_byte conversion of their rows. Data
    // pictures carry no colour chunk.
    if (!s.options.data) png_set_sRGB_gAMA_and_cHRM(s.png, s.info, PNG_sRGB_INTENT_PERCEPTUAL);
    // The region text lets join_png_parts place a part within the whole picture; a picture not cut
    // into parts has none.
    if (!s.options.region.empty()) {
        s.text.compression = PNG_TEXT_COMPRESSION_NONE;
        s.text.key = const_cast<char*>(kRegionKey);
        s.text.text = const_cast<char*>(s.options.region.c_str());
        png_set_text(s.png, s.info, &s.text, 1);
    }
    png_write_info(s.png, s.info);
}

// Band samples are RGBA floats, 4 a pixel, even when alpha is not written; with alpha off only the
// first 3 are taken. Alpha and data values go through to_byte, colour channels through
// to_srgb_byte.
void png_rows(PictureEncoder::State& s, const Image& band) {
    if (setjmp(png_jmpbuf(s.png))) throw std::runtime_error("cannot encode the PNG: " + s.why);
    for (int y = 0; y < band.height; ++y) {
        const int channels = s.options.alpha ? 4 : 3;
        const float* p = band.pixel(0, y);
        for (int x = 0; x < band.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const float v = p[4 * x + c];
                s.row[static_cast<size_t>(x) * channels + c] = (c == 3 || s.options.data) ? to_byte(v) : to_srgb_byte(v);
            }
        png_write_row(s.png, s.row.data());
    }
}

// Rows already in 8 bits lie one row buffer's length apart and go to libpng as they are;
// png_write_row takes a non-const pointer, hence the cast.
void png_sample_rows(PictureEncoder::State& s, const uint8_t* samples, int rows) {
    if (setjmp(png_jmpbuf(s.png))) throw std::runtime_error("cannot encode the PNG: " + s.why);
    for (int y = 0; y < rows; ++y) png_write_row(s.png, const_cast<uint8_t*>(samples) + static_cast<size_t>(y) * s.row.size());
}

void png_end(PictureEncoder::State& s) {
    if (setjmp(png_jmpbuf(s.png))) throw std::runtime_error("cannot encode the PNG: " + s.why);
    png_write_end(s.png, s.info);
}

void jpeg_start(PictureEncoder::State& s) {
    if (setjmp(s.jpeg_error.jump)) throw std::runtime_error(std::string("JPEG encoding failed: ") + s.jpeg_error.message);
    jpeg_create_compress(&s.jpeg);
    s.jpeg_started = true;
    // Output goes to a buffer that libjpeg allocates and grows (jpeg_buffer, jpeg_size), read out
    // in finish.
    jpeg_mem_dest(&s.jpeg, &s.jpeg_buffer, &s.jpeg_size);
    s.jpeg.image_width = static_cast<JDIMENSION>(s.width);
    s.jpeg.image_height = static_cast<JDIMENSION>(s.height);
    s.jpeg.input_components = 3;
    s.jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s.jpeg);
    // Quality is set after jpeg_set_defaults, which would reset it.
    jpeg_set_quality(&s.jpeg, kJpegQuality, TRUE);
    jpeg_start_compress(&s.jpeg, TRUE);
}

void jpeg_rows(PictureEncoder::State& s, const Image& band) {
    if (setjmp(s.jpeg_error.jump)) throw std::runtime_error(std::string("JPEG encoding failed: ") + s.jpeg_error.message);
    for (int y = 0; y < band.height; ++y) {
        const float* p = band.pixel(0, y);
        // R, G and B are taken out of each RGBA pixel: sample i of the row is channel i % 3 of
        // pixel i / 3, so i = 5 reads p[1 * 4 + 2], the second pixel's blue.
        for (size_t i = 0; i < s.row.size(); ++i) s.row[i] = to_srgb_byte(p[i / 3 * 4 + i % 3]);
        JSAMPROW rows[] = {s.row.data()};
        jpeg_write_scanlines(&s.jpeg, rows, 1);
    }
}

void jpeg_end(PictureEncoder::State& s) {
    if (setjmp(s.jpeg_error.jump)) throw std::runtime_error(std::string("JPEG encoding failed: ") + s.jpeg_error.message);
    jpeg_finish_compress(&s.jpeg);
}

}  // namespace

// Sets up one format. The PNG and JPEG headers are written here, before any band arrives.
PictureEncoder::PictureEncoder(int width, int height, const ImageOptions& options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.width = width;
    s.height = height;
    s.options = options;
    switch (options.format) {
        case FileFormat::Exr:
            s.whole = Image(width, height);
            return;
        case FileFormat::Jpeg:
            if (options.alpha) throw std::runtime_error("JPEG has no alpha channel: write a .png or .exr with --alpha");
            s.row.resize(static_cast<size_t>(width) * 3);
            s.jpeg.err = jpeg_std_error(&s.jpeg_error.manager);
            s.jpeg_error.manager.error_exit = jpeg_jump_out;
            jpeg_start(s);
            return;
        case FileFormat::Png:
            s.row.resize(static_cast<size_t>(width) * (options.alpha ? 4 : 3));
            // why is the error pointer, so png_fail writes its message there.
            s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.why, png_fail, png_ignore_warning);
            s.info = s.png ? png_create_info_struct(s.png) : nullptr;
            if (!s.info) throw std::runtime_error("cannot encode the PNG: out of memory");
            png_start(s);
            return;
    }
}

PictureEncoder::~PictureEncoder() = default;

void PictureEncoder::add(const Image& band) {
    State& s = *state_;
    // A band must span the full width and fit within the rows still to come; a shorter last band
    // is allowed.
    if (band.width != s.width || s.rows + band.height > s.height)
        throw std::runtime_error("a band that does not fit the picture");
    switch (s.options.format) {
        case FileFormat::Exr:
            // The band's samples go in whole at row s.rows of the whole picture, rows running on
            // one after another.
            memcpy(s.whole.pixel(0, s.rows), band.rgba.data(), band.rgba.size() * sizeof(float));
            break;
        case FileFormat::Jpeg:
            jpeg_rows(s, band);
            break;
        case FileFormat::Png:
            png_rows(s, band);
            break;
    }
    s.rows += band.height;
}

void PictureEncoder::add_samples(const uint8_t* samples, int rows) {
    State& s = *state_;
    if (s.options.format != FileFormat::Png || s.rows + rows > s.height)
        throw std::runtime_error("8-bit rows that do not fit the picture");
    png_sample_rows(s, samples, rows);
    s.rows += rows;
}

std::vector<uint8_t> PictureEncoder::finish() {
    State& s = *state_;
    if (s.rows != s.height) throw std::runtime_error("the picture is missing rows");
    switch (s.options.format) {
        case FileFormat::Exr:
            return encode_exr(s.whole, s.options);
        case FileFormat::Jpeg:
            jpeg_end(s);
            return std::vector<uint8_t>(s.jpeg_buffer, s.jpeg_buffer + s.jpeg_size);
        case FileFormat::Png:
            png_end(s);
            // The PNG bytes are moved out of State rather than copied.
            return std::move(s.bytes);
    }
    return {};
}

// For example, 1000 x 1000 pixels come to 5,000,000 bytes for PNG or JPEG and 36,000,000 for EXR.
double PictureEncoder::memory_bytes(int width, int height, FileFormat format) {
    const double pixels = static_cast<double>(width) * height;
    // The file at its largest (PNG and JPEG rarely reach their raw size), or the float
    // samples and a copy of them for EXR.
    return format == FileFormat::Exr ? pixels * 36 : pixels * 5;
}

}  // namespace qorn::render
