// Shared helpers of the canvas tests: pixel access, the blending formula and
// small PNG pictures made with cairo.
#pragma once

#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/ScratchFolder.h"

namespace render_test {

using Rgb = std::array<double, 3>;

inline Rgb PixelAt(const std::vector<std::uint8_t>& pixels, int width, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {double(pixels[i]), double(pixels[i + 1]), double(pixels[i + 2])};
}

inline int AlphaAt(const std::vector<std::uint8_t>& pixels, int width, int x, int y) {
    return pixels[(static_cast<std::size_t>(y) * width + x) * 4 + 3];
}

// "Over" of a straight-alpha source colour onto an opaque destination.
inline Rgb Over(const Rgb& source, double alpha, const Rgb& destination) {
    const double a = alpha / 255.0;
    return {source[0] * a + destination[0] * (1 - a), source[1] * a + destination[1] * (1 - a),
            source[2] * a + destination[2] * (1 - a)};
}

inline double MaxDifference(const Rgb& a, const Rgb& b) {
    double most = 0;
    for (int i = 0; i < 3; ++i) most = std::max(most, std::fabs(a[i] - b[i]));
    return most;
}

// A path in a scratch folder of this test process, made on first use and
// removed at the process's end.
inline std::string ScratchPath(const std::string& name) {
    static const ScratchFolder folder("radio-slider-render-tests");
    return (folder.Path() / name).string();
}

// Writes an opaque PNG of width × height whose pixel (x, y) is colourOf(x, y).
template <typename ColourOf>
inline bool WriteTestPng(const std::string& path, int width, int height, ColourOf colourOf) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 3> c = colourOf(x, y);
            row[x] = 0xff000000u | (std::uint32_t(c[0]) << 16) | (std::uint32_t(c[1]) << 8) | c[2];
        }
    }
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

}  // namespace render_test
