/*
 * Keeps one ARGB32 cairo image surface as the canvas and, once SetBackground succeeds, a second
 * surface holding the background picture. The constructor, SetBackground and Clear all repaint the
 * canvas through PaintBackground, so anything drawn before them is lost. DrawSprite first rejects
 * non-finite or invisible rects, then fills the visible part of the rect either with a solid
 * colour or with a pattern of the rgba-modulated texture mapped onto the rect. WritePng, PngBytes
 * and Pixels only read the surface.
 */
#include "sim/render/FrameCanvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "sim/render/CairoImage.h"

namespace {

// For example, 0 or -5 becomes 1 and 10000 becomes kMaxSize.
int ClampSize(int size) {
    return std::clamp(size, 1, FrameCanvas::kMaxSize);
}

// Runs before VisibleArea, because a NaN compares false everywhere and would slip through its
// ordering tests.
bool AllFinite(const float rect[4]) {
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(rect[i])) return false;
    }
    return true;
}

bool UsableTexture(const CanvasImage& texture) {
    return texture.rgba != nullptr && texture.width > 0 && texture.height > 0 &&
           texture.width <= FrameCanvas::kMaxTextureSize && texture.height <= FrameCanvas::kMaxTextureSize;
}

// The part of a sprite's rect that can touch the canvas, kept one pixel beyond
// each edge so that cairo never sees coordinates far outside the surface.
struct Area {
    double x0, y0, x1, y1;
};

// Orders each pair of coordinates first, so a mirrored rect still gives a positive area. Example
// on a 100 × 100 canvas: rect {-50, 10, 30, 40} gives left -50 and right 30, so x0 = -1 and x1 =
// 30.
bool VisibleArea(const float rect[4], int width, int height, Area* area) {
    const double left = std::min(rect[0], rect[2]);
    const double right = std::max(rect[0], rect[2]);
    const double top = std::min(rect[1], rect[3]);
    const double bottom = std::max(rect[1], rect[3]);
    // Also keeps TexturePattern from dividing by a zero span.
    if (left == right || top == bottom) return false;
    if (right <= 0 || bottom <= 0 || left >= width || top >= height) return false;
    area->x0 = std::max(left, -1.0);
    area->x1 = std::min(right, width + 1.0);
    area->y0 = std::max(top, -1.0);
    area->y1 = std::min(bottom, height + 1.0);
    return true;
}

// A pattern that shows the whole texture stretched over the rect: the rect's
// left edge maps to texel column 0 and its top edge to texel row 0, so a rect
// with left > right or bottom < top mirrors the texture.
cairo_pattern_t* TexturePattern(cairo_surface_t* texture, const CanvasImage& image, const float rect[4]) {
    // The spans keep their sign, which is what mirrors the texture. Example: rect {10, 50, 110, 0}
    // with a 4 × 2 texture gives sx = 4/100 and sy = 2/50, so screen x = 60 maps to texel column
    // (60 − 10) × 0.04 = 2.
    const double spanX = static_cast<double>(rect[2]) - rect[0];
    const double spanY = static_cast<double>(rect[1]) - rect[3];
    const double sx = image.width / spanX;
    const double sy = image.height / spanY;
    cairo_matrix_t toTexture;
    // cairo's pattern matrix maps user space to pattern space: texel x = (X − left) × sx and texel
    // y = (Y − top) × sy.
    cairo_matrix_init(&toTexture, sx, 0, 0, sy, -rect[0] * sx, -rect[3] * sy);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(texture);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    // PAD makes bilinear samples at the rect's border repeat the edge texels instead of fading
    // into transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_matrix(pattern, &toTexture);
    return pattern;
}

// Fills only the clipped area, not the whole rect; the pattern's matrix still places the texture
// by the full rect.
void FillArea(cairo_surface_t* target, const Area& area, cairo_pattern_t* source) {
    cairo_t* cr = cairo_create(target);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source(cr, source);
    cairo_rectangle(cr, area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0);
    cairo_fill(cr);
    cairo_destroy(cr);
}

}  // namespace

FrameCanvas::FrameCanvas(int width, int height) : width_(ClampSize(width)), height_(ClampSize(height)) {
    // The surface is painted right away, so a new canvas is opaque with the default colour.
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    PaintBackground();
}

FrameCanvas::~FrameCanvas() {
    if (background_ != nullptr) cairo_surface_destroy(background_);
    cairo_surface_destroy(surface_);
}

bool FrameCanvas::SetBackground(const std::string& pngPath, std::string* error) {
    // The picture is loaded before the old background is touched, so a failed load leaves the
    // background and the canvas as they were.
    cairo_surface_t* picture = render::LoadPng(pngPath, error);
    if (picture == nullptr) return false;
    if (background_ != nullptr) cairo_surface_destroy(background_);
    background_ = picture;
    PaintBackground();
    return true;
}

void FrameCanvas::Clear() {
    PaintBackground();
}

void FrameCanvas::PaintBackground() {
    cairo_t* cr = cairo_create(surface_);
    // SOURCE replaces every pixel, alpha included, which wipes earlier sprites and makes the
    // canvas opaque before any picture is laid over it.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, kDefaultBackground[0] / 255.0, kDefaultBackground[1] / 255.0,
                         kDefaultBackground[2] / 255.0);
    cairo_paint(cr);
    if (background_ != nullptr) {
        const int pictureWidth = cairo_image_surface_get_width(background_);
        const int pictureHeight = cairo_image_surface_get_height(background_);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // Stretches the picture to the canvas on each axis separately: a 640 × 480 picture on a
        // 1280 × 720 canvas is scaled by 2 across and 1.5 down.
        cairo_scale(cr, static_cast<double>(width_) / pictureWidth, static_cast<double>(height_) / pictureHeight);
        cairo_set_source_surface(cr, background_, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
}

void FrameCanvas::DrawSprite(const CanvasImage* texture, const float rect[4], const std::uint8_t rgba[4]) {
    Area area;
    if (!AllFinite(rect) || !VisibleArea(rect, width_, height_, &area)) return;
    if (texture == nullptr) {
        cairo_pattern_t* solid =
            cairo_pattern_create_rgba(rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0, rgba[3] / 255.0);
        FillArea(surface_, area, solid);
        cairo_pattern_destroy(solid);
        return;
    }
    // Only textured sprites are checked here; a solid quad needs no texels.
    if (!UsableTexture(*texture)) return;
    render::SurfaceHolder modulated(render::ModulatedTexture(*texture, rgba));
    if (modulated.get() == nullptr) return;
    // The pattern scale uses *texture's width and height as the texel counts of the modulated
    // surface.
    cairo_pattern_t* pattern = TexturePattern(modulated.get(), *texture, rect);
    // A scale cairo cannot invert leaves the pattern in an error state.
    if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) FillArea(surface_, area, pattern);
    cairo_pattern_destroy(pattern);
}

bool FrameCanvas::WritePng(const std::string& path, std::string* error) const {
    const cairo_status_t status = cairo_surface_write_to_png(surface_, path.c_str());
    if (status == CAIRO_STATUS_SUCCESS) return true;
    render::SetError(error, cairo_status_to_string(status));
    return false;
}

bool FrameCanvas::PngBytes(std::vector<std::uint8_t>* png, std::string* error) const {
    // Cleared first so that the result holds only this PNG; the callback then appends each chunk
    // cairo streams and never reports a failure itself.
    png->clear();
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        surface_,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
            bytes->insert(bytes->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        png);
    if (status == CAIRO_STATUS_SUCCESS) return true;
    render::SetError(error, cairo_status_to_string(status));
    return false;
}

std::vector<std::uint8_t> FrameCanvas::Pixels() const {
    // cairo's ARGB32 pixels are premultiplied and native-endian; the helper gives them as straight
    // RGBA bytes.
    return render::StraightPixels(surface_);
}
