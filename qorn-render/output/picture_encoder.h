// A picture's file made band by band, rows top to bottom, so that a large picture is
// never held whole as float samples: PNG and JPEG take each band's rows as they come, an
// EXR keeps the linear samples it stores anyway. The one PNG and JPEG encoder:
// encode_png(), encode_jpeg() and encode_png_samples() are a picture of one band.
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
    /// The next rows as 8-bit samples already (3 or 4 a pixel as options.alpha says, with
    /// no further encoding), PNG only: for joining parts. Throws std::runtime_error.
    void add_samples(const uint8_t* samples, int rows);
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
