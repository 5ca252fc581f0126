/*
 * Exercises the image output path end to end: files are written into the test temp directory, read
 * back with read_png or read_exr, compared sample by sample, then unlinked. Covers sRGB versus
 * data PNGs, straight PNG alpha versus premultiplied EXR alpha, float and half EXR precision,
 * format choice by name, byte rounding and clamping, and failed writes. The last test checks that
 * PictureEncoder gives identical bytes whether a picture arrives whole or in bands.
 */
#include "output/image.h"
#include "output/picture_encoder.h"

#include <glob.h>
#include <math.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace qorn::render {
namespace {

// The process id is part of the name, so concurrent runs of the test binary do not share files.
std::string temp_path(const char* name) {
    return ::testing::TempDir() + "image_test_" + std::to_string(getpid()) + "_" + name;
}

/// The sRGB transfer function, written out from its definition.
double srgb_encode(double linear) {
    // This is an independent reference for to_srgb_byte, evaluated in double.
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * pow(linear, 1 / 2.4) - 0.055;
}

TEST(Image, PngHoldsTheSrgbEncodingOfLinearColoursAndSaysSo) {
    // The values cover the linear segment, its 0.0031308 threshold, the power segment, and
    // out-of-range 2.0 and −1.0, which must clamp.
    const float linear[] = {0.0f, 0.001f, 0.0031308f, 0.01f, 0.18f, 0.214f, 0.5f, 0.73f, 0.99f, 1.0f, 2.0f, -1.0f};
    const int n = static_cast<int>(std::size(linear));
    Image image(n, 2);
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < 2; ++y) {
            float* p = image.pixel(x, y);
            p[0] = linear[x];
            // Green runs through the list backwards, so each pixel mixes two different test
            // values.
            p[1] = linear[n - 1 - x];
            p[2] = y ? 0.5f : 0.25f;
        }
    const std::string path = temp_path("srgb.png");
    write_png(image, path);
    const PngFile png = read_png(path);
    unlink(path.c_str());
    ASSERT_EQ(png.width, n);
    ASSERT_EQ(png.height, 2);
    ASSERT_EQ(png.channels, 3);
    EXPECT_TRUE(png.srgb_chunk);
    auto expected = [](float c) {
        const double clamped = c < 0 ? 0 : c > 1 ? 1 : c;
        return static_cast<int>(lround(srgb_encode(clamped) * 255));
    };
    // Blue is constant per row: 0.25 linear encodes to about 0.5371 × 255 ≈ 136.96, and 0.5 to
    // about 187.5.
    for (int x = 0; x < n; ++x) {
        EXPECT_EQ(png.samples[3 * x], expected(linear[x])) << linear[x];
        EXPECT_EQ(png.samples[3 * x + 1], expected(linear[n - 1 - x])) << linear[n - 1 - x];
        EXPECT_EQ(png.samples[3 * x + 2], 137);  // 0.25 linear
        // Index 3 × (n + x) is pixel x of the second row.
        EXPECT_EQ(png.samples[3 * (n + x) + 2], 188);  // 0.5 linear
    }
}

TEST(Image, AlphaIsStoredStraightAndLinear) {
    Image image(2, 1);
    image.pixel(0, 0)[3] = 0.0f;
    float* p = image.pixel(1, 0);
    p[0] = 0.5f;
    p[3] = 0.5f;
    ImageOptions options;
    options.alpha = true;
    const std::string path = temp_path("alpha.png");
    write_image(image, path, options);
    const PngFile png = read_png(path);
    unlink(path.c_str());
    ASSERT_EQ(png.channels, 4);
    // Byte 3 is pixel 0's alpha. Byte 4 is pixel 1's red: it is 0.5 encoded (188), not 0.25
    // premultiplied. Byte 7 is alpha 0.5 stored unencoded as 128.
    EXPECT_EQ(png.samples[3], 0);
    EXPECT_EQ(png.samples[4], 188);  // the colour is not premultiplied
    EXPECT_EQ(png.samples[7], 128);
}

TEST(Image, DataPngsStoreValuesUnencodedWithoutAColourSpace) {
    Image image(3, 1);
    // The grey levels 0, 0.5 and 1 should come back as 0, 128 and 255. sRGB encoding would give
    // 188 for the middle one.
    for (int x = 0; x < 3; ++x) image.pixel(x, 0)[0] = image.pixel(x, 0)[1] = image.pixel(x, 0)[2] = x * 0.5f;
    ImageOptions options;
    options.data = true;
    const std::string path = temp_path("data.png");
    write_image(image, path, options);
    const PngFile png = read_png(path);
    unlink(path.c_str());
    EXPECT_FALSE(png.srgb_chunk);
    EXPECT_EQ(png.samples[0], 0);
    EXPECT_EQ(png.samples[3], 128);
    EXPECT_EQ(png.samples[6], 255);
}

TEST(Image, ExrRoundTripsFloatsExactlyAndHalvesToHalfPrecision) {
    Image image(4, 3);
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<float>(i) * 0.1234567f - 1.5f;
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 1.0f;
    // 1e-40 is a float subnormal that must survive the float file exactly.
    image.rgba[0] = 1e-40f;  // subnormal
    // Four times the largest half is in range for floats but is clamped when written as halves.
    image.rgba[1] = 65504.0f * 4;
    ImageOptions options;
    options.format = FileFormat::Exr;
    const std::string path = temp_path("round.exr");
    write_image(image, path, options);
    Image back = read_exr(path);
    ASSERT_EQ(back.width, 4);
    ASSERT_EQ(back.height, 3);
    // Float EXR must round-trip bit for bit, including the subnormal and the large value.
    EXPECT_EQ(back.rgba, image.rgba);

    options.half = true;
    write_image(image, path, options);
    back = read_exr(path);
    unlink(path.c_str());
    // The loop starts at 2, skipping the subnormal (far below the smallest half) and the clamped
    // value. A relative tolerance of 1/1024 covers half's 10-bit mantissa.
    for (size_t i = 2; i < image.rgba.size(); ++i) EXPECT_NEAR(back.rgba[i], image.rgba[i], fabs(image.rgba[i]) / 1024) << i;
}

TEST(Image, ExrAlphaPremultipliesTheColour) {
    Image image(1, 1);
    float* p = image.pixel(0, 0);
    p[0] = 0.5f;
    p[1] = 1.0f;
    p[2] = 2.0f;
    p[3] = 0.25f;
    ImageOptions options;
    options.format = FileFormat::Exr;
    options.alpha = true;
    const std::string path = temp_path("alpha.exr");
    write_image(image, path, options);
    const Image back = read_exr(path);
    unlink(path.c_str());
    // read_exr returns the stored premultiplied values without dividing by alpha.
    EXPECT_EQ(back.rgba, (std::vector<float>{0.125f, 0.25f, 0.5f, 0.25f}));
}

TEST(Image, TheFileNameChoosesTheFormat) {
    EXPECT_EQ(format_for("a/b.png"), FileFormat::Png);
    EXPECT_EQ(format_for("B.PNG"), FileFormat::Png);
    EXPECT_EQ(format_for("x.exr"), FileFormat::Exr);
    EXPECT_EQ(format_for("x.JPG"), FileFormat::Jpeg);
    EXPECT_EQ(format_for("x.jpeg"), FileFormat::Jpeg);
    // Each of these names lacks a recognised extension after the last slash, including the empty
    // name.
    for (const char* bad : {"x.gif", "x", "png", "dir.png/x", "x.png.tmp", ""})
        EXPECT_THROW(format_for(bad), std::runtime_error) << bad;
}

TEST(Image, AFailedWriteLeavesNoFileBehind) {
    const std::string dir = temp_path("dir");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    // Both writes fail: the first because the path is a directory, the second because its parent
    // directory does not exist.
    EXPECT_THROW(write_png(Image(2, 2), dir), std::runtime_error);
    EXPECT_THROW(write_png(Image(2, 2), dir + "/missing/x.png"), std::runtime_error);
    glob_t left;
    // The pattern matches any name that starts with the directory's path followed by a dot.
    EXPECT_EQ(glob((dir + ".*").c_str(), 0, nullptr, &left), GLOB_NOMATCH) << "a temporary file was left beside " << dir;
    globfree(&left);
    EXPECT_EQ(rmdir(dir.c_str()), 0);
}

TEST(Image, BytesRoundAndClamp) {
    EXPECT_EQ(to_byte(0.0f), 0);
    EXPECT_EQ(to_byte(1.0f), 255);
    EXPECT_EQ(to_byte(0.5f), 128);
    EXPECT_EQ(to_byte(-3.0f), 0);
    EXPECT_EQ(to_byte(7.0f), 255);
    EXPECT_EQ(to_byte(NAN), 0);
    EXPECT_EQ(to_srgb_byte(NAN), 0);
    EXPECT_EQ(to_srgb_byte(-1.0f), 0);
    EXPECT_EQ(to_srgb_byte(INFINITY), 255);
    EXPECT_EQ(to_srgb_byte(0.5f), 188);
    // Byte outputs must never decrease as the linear input rises.
    for (int b = 1; b < 256; ++b) EXPECT_GE(to_srgb_byte(b / 255.0f), to_srgb_byte((b - 1) / 255.0f)) << b;
}

}  // namespace
}  // namespace qorn::render

namespace qorn::render {
namespace {

TEST(PictureEncoder, BandsGiveTheBytesOfTheWholePicture) {
    // A picture of odd size with colours inside and outside [0, 1], encoded whole and in
    // bands of several heights: the files are the same, byte for byte.
    Image image(37, 23);
    // Values run from 0 to 999/700 ≈ 1.43, so some exceed 1 and exercise clamping.
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<float>((i * 7919) % 1000) / 700.0f;
    struct Case {
        const char* what;
        ImageOptions options;
    };
    std::vector<Case> cases(7);
    cases[0] = {"PNG", {}};
    cases[1].what = "PNG with alpha", cases[1].options.alpha = true;
    cases[2].what = "data PNG", cases[2].options.data = true;
    cases[3].what = "PNG part", cases[3].options.region = "3 4 37 23 of 100 50";
    cases[4].what = "JPEG", cases[4].options.format = FileFormat::Jpeg;
    cases[5].what = "EXR", cases[5].options.format = FileFormat::Exr;
    cases[6].what = "half EXR with alpha", cases[6].options.format = FileFormat::Exr, cases[6].options.half = true,
    cases[6].options.alpha = true;
    for (const Case& c : cases) {
        const std::vector<uint8_t> whole = c.options.format == FileFormat::Png    ? encode_png(image, c.options)
                                           : c.options.format == FileFormat::Jpeg ? encode_jpeg(image, c.options)
                                                                                  : encode_exr(image, c.options);
        for (int band : {1, 5, 23, 64}) {
            PictureEncoder encoder(image.width, image.height, c.options);
            // The last band may be short. For 23 rows, bands of 5 give 5, 5, 5, 5 and 3 rows, and
            // a band of 64 gives one band of all 23.
            for (int y = 0; y < image.height; y += band) {
                Image part(image.width, std::min(band, image.height - y));
                // Rows are contiguous, so part.rgba.size() floats from row y are exactly the
                // band's rows.
                std::copy(image.pixel(0, y), image.pixel(0, y) + part.rgba.size(), part.rgba.begin());
                encoder.add(part);
            }
            EXPECT_EQ(encoder.finish(), whole) << c.what << ", bands of " << band;
        }
    }
    // Finishing with 3 of 4 rows must throw, and adding rows after that failed finish must throw
    // too.
    PictureEncoder short_of_rows(4, 4, ImageOptions{});
    short_of_rows.add(Image(4, 3));
    EXPECT_THROW(short_of_rows.finish(), std::runtime_error);
    EXPECT_THROW(short_of_rows.add(Image(4, 2)), std::runtime_error);
}

}  // namespace
}  // namespace qorn::render
