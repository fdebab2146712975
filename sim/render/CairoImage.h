// Helpers between cairo's premultiplied ARGB32 image surfaces and straight
// RGBA8 pixels, shared by the canvas and the contact sheet.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/render/FrameCanvas.h"

namespace render {

// Releases a cairo surface when it goes out of scope.
class SurfaceHolder {
public:
    explicit SurfaceHolder(cairo_surface_t* surface) : surface_(surface) {}
    ~SurfaceHolder() {
        if (surface_ != nullptr) cairo_surface_destroy(surface_);
    }
    SurfaceHolder(const SurfaceHolder&) = delete;
    SurfaceHolder& operator=(const SurfaceHolder&) = delete;
    cairo_surface_t* get() const { return surface_; }

private:
    cairo_surface_t* surface_;
};

// Reads a PNG into a new image surface; nullptr and *error on failure.
cairo_surface_t* LoadPng(const std::string& path, std::string* error);

// The texture with every texel multiplied by rgba / 255, as a new ARGB32
// surface (premultiplied); nullptr when the surface cannot be made.
cairo_surface_t* ModulatedTexture(const CanvasImage& texture, const std::uint8_t rgba[4]);

// An image surface's pixels as straight RGBA8, rows top to bottom.
std::vector<std::uint8_t> StraightPixels(cairo_surface_t* surface);

// Writes *error when the caller wants it.
inline void SetError(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
}

}  // namespace render
