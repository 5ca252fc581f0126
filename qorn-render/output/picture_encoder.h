// A picture's file made band by band, rows top to bottom, so that a large picture is
// never held whole as float samples: PNG and JPEG take each band's rows as they come
// (the bytes are those encode_png() and encode_jpeg() would give the whole), an EXR keeps
// the linear samples it stores anyway.
#ifndef QORN_RENDER_PICTURE_ENCODER_H
#define QORN_RENDER_PICTURE_ENCODER_H

#include <stdint.h>

#include <memory>
#include <vector>

#include "output/image.h"

namespace qorn::render {

class PictureEncoder {
public:
    /// A picture of width x height in `options`' format. Throws std::runtime_error.
    PictureEncoder(int width, int height, const ImageOptions& options);
    ~PictureEncoder();
    PictureEncoder(const PictureEncoder&) = delete;
    PictureEncoder& operator=(const PictureEncoder&) = delete;

    /// The next band of rows: `band.width` must be the picture's width, and the rows must
    /// not run past its height. Throws std::runtime_error.
    void add(const Image& band);
    /// The file's bytes, once every row has been added. Throws std::runtime_error.
    std::vector<uint8_t> finish();

    /// About the most memory a picture of width x height in `format` takes while it is
    /// made band by band, in bytes: its file, or for EXR the samples it stores.
    static double memory_bytes(int width, int height, FileFormat format);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace qorn::render

#endif
