// A software picture of what the plugin draws in one frame: a canvas the size
// of the host's screen, a background, and the plugin's sprites composited over
// it in drawing order, the way the host's renderer blends them. Built on cairo.
//
// Pixels are 8-bit RGBA with straight (non-premultiplied) alpha, rows from top
// to bottom. Screen coordinates are pixels with y growing downward.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

// A texture as the canvas reads it: width × height texels, RGBA8, straight
// alpha, rows top to bottom, tightly packed (4 × width bytes a row).
struct CanvasImage {
    std::uint32_t width;
    std::uint32_t height;
    const std::uint8_t* rgba;
};

class FrameCanvas {
public:
    // Sizes are clamped to 1 … kMaxSize in each direction: zero or negative
    // becomes 1, anything above kMaxSize becomes kMaxSize.
    static constexpr int kMaxSize = 8192;
    // The largest texture edge the canvas samples; larger textures draw nothing.
    static constexpr std::uint32_t kMaxTextureSize = 8192;
    // The background when no picture is set: a plain dark grey-blue, opaque.
    static constexpr std::uint8_t kDefaultBackground[3] = {38, 44, 58};

    FrameCanvas(int width, int height);
    ~FrameCanvas();
    FrameCanvas(const FrameCanvas&) = delete;
    FrameCanvas& operator=(const FrameCanvas&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Uses a PNG picture, scaled to fill the whole canvas (aspect not kept), as
    // the background from now on and clears the canvas to it. A picture with
    // transparency is laid over the default colour, so the canvas stays opaque.
    // On failure the background is unchanged and *error (when given) says why.
    bool SetBackground(const std::string& pngPath, std::string* error);

    // Paints the background over everything drawn so far.
    void Clear();

    // Draws one sprite over the canvas with the "over" operator. rect is left,
    // bottom, right, top in pixels. The texture, scaled into the rect with
    // bilinear filtering (edge texels extended to the rect's border), has each
    // texel multiplied by rgba / 255; without texture (nullptr) the sprite is a
    // solid quad of rgba. A rect with left > right or bottom < top shows the
    // texture mirrored in that direction. Nothing is drawn for a rect of zero
    // width or height, with a non-finite coordinate, or lying wholly off the
    // canvas, nor for a texture without texels, without pixels or larger than
    // kMaxTextureSize.
    void DrawSprite(const CanvasImage* texture, const float rect[4], const std::uint8_t rgba[4]);

    // Writes the canvas as an RGBA PNG.
    bool WritePng(const std::string& path, std::string* error) const;
    // The canvas as the bytes of an RGBA PNG file.
    bool PngBytes(std::vector<std::uint8_t>* png, std::string* error) const;

    // The canvas's pixels: Width() × Height() × 4 bytes, RGBA8, straight alpha.
    std::vector<std::uint8_t> Pixels() const;

private:
    void PaintBackground();

    int width_;
    int height_;
    cairo_surface_t* surface_ = nullptr;
    cairo_surface_t* background_ = nullptr;
};

// Frees cairo's and fontconfig's process-wide font caches so that a leak
// checker sees a clean exit. Call once at the end of a program that drew text,
// when no canvas or sheet is being drawn any more.
void ReleaseRenderCaches();
