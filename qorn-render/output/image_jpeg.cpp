// JPEG pictures for sharing, through libjpeg (Debian's libjpeg-turbo): sRGB-encoded
// 8-bit colour, quality 92, no alpha. libjpeg reports errors by calling back, which
// here jumps out to one thrown message instead of ending the process.
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

#include <stdexcept>

#include "output/image.h"

namespace qorn::render {

namespace {

constexpr int kQuality = 92;

struct ErrorJump {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jump_out(j_common_ptr info) {
    auto* error = reinterpret_cast<ErrorJump*>(info->err);
    (*info->err->format_message)(info, error->message);
    longjmp(error->jump, 1);
}

}  // namespace

std::vector<uint8_t> encode_jpeg(const Image& image, const ImageOptions& options) {
    if (options.alpha) throw std::runtime_error("JPEG has no alpha channel: write a .png or .exr with --alpha");
    // Everything libjpeg may jump past lives outside the setjmp scope.
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct info{};
    ErrorJump error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jump_out;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        free(buffer);
        throw std::runtime_error(std::string("JPEG encoding failed: ") + error.message);
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < image.height; ++y) {
        const float* p = image.pixel(0, y);
        for (size_t i = 0; i < row.size(); ++i) row[i] = to_srgb_byte(p[i / 3 * 4 + i % 3]);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

}  // namespace qorn::render
