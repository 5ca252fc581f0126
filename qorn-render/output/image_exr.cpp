// OpenEXR output: linear colour, half or float channels, premultiplied alpha as the
// format expects.
#include <ImathBox.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <half.h>

#include <algorithm>
#include <cmath>
#include <string.h>

#include <exception>
#include <stdexcept>

#include "output/image.h"

namespace qorn::render {

namespace {

/// The file is built in memory, so that write_output() decides where it goes.
class MemoryStream final : public Imf::OStream {
public:
    // The name "memory" is passed to OStream.
    MemoryStream() : Imf::OStream("memory") {}
    void write(const char c[], int n) override {
        // The buffer grows only when a write runs past its current end. After seekp moves back,
        // later writes overwrite bytes in place.
        if (position_ + static_cast<size_t>(n) > bytes_.size()) bytes_.resize(position_ + static_cast<size_t>(n));
        memcpy(bytes_.data() + position_, c, static_cast<size_t>(n));
        position_ += static_cast<size_t>(n);
    }
    uint64_t tellp() override { return position_; }
    // A seek past the end is allowed. The next write's resize zero-fills the gap.
    void seekp(uint64_t pos) override { position_ = static_cast<size_t>(pos); }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

}  // namespace

std::vector<uint8_t> encode_exr(const Image& image, const ImageOptions& options) {
    const int channels = options.alpha ? 4 : 3;
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    // Four floats per pixel are kept even when only RGB is written, so one stride of 4 values
    // serves both the float and the half layout.
    std::vector<float> floats(pixels * 4);
    for (size_t p = 0; p < pixels; ++p) {
        // Colours are premultiplied only when alpha is written. For example, (0.5, 1, 2) with
        // alpha 0.25 becomes (0.125, 0.25, 0.5). Without alpha, colours are copied as they are and
        // A is 1 but never written.
        const float a = options.alpha ? image.rgba[4 * p + 3] : 1.0f;
        for (int c = 0; c < 3; ++c) floats[4 * p + c] = options.alpha ? image.rgba[4 * p + c] * a : image.rgba[4 * p + c];
        floats[4 * p + 3] = a;
    }
    std::vector<half> halves(options.half ? pixels * 4 : 0);
    // Finite values beyond the half range are clamped to it, not turned into infinities
    // (half_overflows() counts them for a warning).
    for (size_t i = 0; i < halves.size(); ++i)
        halves[i] = half(std::isfinite(floats[i]) ? std::clamp(floats[i], -kHalfMax, kHalfMax) : floats[i]);

    try {
        Imf::Header header(image.width, image.height);
        header.compression() = Imf::ZIP_COMPRESSION;
        const Imf::PixelType type = options.half ? Imf::HALF : Imf::FLOAT;
        const char* names[] = {"R", "G", "B", "A"};
        Imf::FrameBuffer frame;
        const size_t size = options.half ? sizeof(half) : sizeof(float);
        char* base = options.half ? reinterpret_cast<char*>(halves.data()) : reinterpret_cast<char*>(floats.data());
        for (int c = 0; c < channels; ++c) {
            header.channels().insert(names[c], Imf::Channel(type));
            // Channel c starts c × size bytes into each pixel, with a pixel stride of 4 × size and
            // a row stride of 4 × size × width. For halves, G sits at byte offset 2 with a stride
            // of 8.
            frame.insert(names[c], Imf::Slice(type, base + c * size, 4 * size, 4 * size * image.width));
        }
        MemoryStream stream;
        {
            // Leaving this block destroys the OutputFile, which completes the file in the stream
            // before its bytes are moved out.
            Imf::OutputFile file(stream, header);
            file.setFrameBuffer(frame);
            file.writePixels(image.height);
        }
        return std::move(stream.bytes());
    } catch (const std::exception& e) {
        // Any std::exception from OpenEXR becomes one runtime_error message.
        throw std::runtime_error(std::string("cannot encode the EXR: ") + e.what());
    }
}

Image read_exr(const std::string& path) {
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        // The data window need not start at 0,0, and its bounds are inclusive. For example, min 10
        // and max 109 give a width of 100.
        Image image(window.max.x - window.min.x + 1, window.max.y - window.min.y + 1);
        Imf::FrameBuffer frame;
        const char* names[] = {"R", "G", "B", "A"};
        // OpenEXR addresses slices by absolute pixel coordinates, so the base is shifted back by
        // (min.y × width + min.x) × 16 bytes (4 floats of 4 bytes each). That way pixel (min.x,
        // min.y) lands on rgba[0].
        char* origin = reinterpret_cast<char*>(image.rgba.data()) -
                       (static_cast<ptrdiff_t>(window.min.y) * image.width + window.min.x) * 16;
        for (int c = 0; c < 4; ++c)
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, origin + c * 4, 16, 16 * static_cast<size_t>(image.width), 1,
                                              1, c == 3 ? 1.0 : 0.0));
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
        return image;
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot read " + path + ": " + e.what());
    }
}

}  // namespace qorn::render
