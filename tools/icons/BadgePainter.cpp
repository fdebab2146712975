/*
 * Paints a round radio badge with cairo on a square ARGB surface of kBadgeSize pixels: a soft
 * shadow, a rim shaded from top to bottom, a face with a radial highlight and a dark edge, then a
 * white label with a dark outline, scaled to fit inside the face. BadgeColourFor spreads station
 * hues around the colour circle and keeps red for the off button alone. MakeGrey turns a painted
 * surface into its grey counterpart in place, pixel by pixel. PaintBadge hands the surface to its
 * caller, who owns it and must destroy it, even when its creation failed.
 */
#include "BadgePainter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kCentre = kBadgeSize / 2.0;
constexpr double kOuterRadius = 58.0;
constexpr double kRimWidth = 6.0;
constexpr double kLabelMaxHeight = 40.0;
constexpr double kLabelFontSize = 44.0;
// Hues run from 0.07 to 0.95 of the colour circle, leaving out the reds on both sides of 0.
constexpr double kFirstHue = 0.07;
constexpr double kLastHue = 0.95;

BadgeColour Mix(BadgeColour a, BadgeColour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Hue scaled to 0..6 picks one of six sectors, and a hue of 1.0 wraps to 0. With hue 0.5,
// saturation 0.72 and value 0.82: h = 3, c = 0.5904, x = c, m = 0.2296, sector 3 gives about
// (0.23, 0.82, 0.82), a cyan.
BadgeColour FromHsv(double hue, double saturation, double value) {
    const double h = std::fmod(hue, 1.0) * 6.0;
    const double c = value * saturation;
    const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    const double m = value - c;
    const int sector = static_cast<int>(h) % 6;
    const BadgeColour sectors[6] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
    const BadgeColour s = sectors[sector];
    return {s.r + m, s.g + m, s.b + m};
}

void SetColour(cairo_t* cr, BadgeColour c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void Disc(cairo_t* cr, double x, double y, double radius) {
    cairo_new_path(cr);
    cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
}

// A soft shadow under the badge: a few widening discs of low opacity.
void PaintShadow(cairo_t* cr) {
    // Four discs each one pixel wider, set two pixels lower; they overlap at 0.12 alpha, so the
    // middle is darkest and the edge fades out.
    for (int i = 0; i < 4; ++i) {
        Disc(cr, kCentre, kCentre + 2.0, kOuterRadius + 1.0 + i);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
        cairo_fill(cr);
    }
}

void PaintRim(cairo_t* cr, BadgeColour colour) {
    // A vertical gradient over the disc's height, from 65% towards white at the top to 30% at the
    // bottom.
    cairo_pattern_t* rim = cairo_pattern_create_linear(0, kCentre - kOuterRadius, 0, kCentre + kOuterRadius);
    const BadgeColour light = Mix(colour, {1, 1, 1}, 0.65);
    const BadgeColour lower = Mix(colour, {1, 1, 1}, 0.30);
    cairo_pattern_add_color_stop_rgb(rim, 0, light.r, light.g, light.b);
    cairo_pattern_add_color_stop_rgb(rim, 1, lower.r, lower.g, lower.b);
    Disc(cr, kCentre, kCentre, kOuterRadius);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
}

void PaintFace(cairo_t* cr, BadgeColour colour) {
    const double radius = kOuterRadius - kRimWidth;
    cairo_pattern_t* face =
        cairo_pattern_create_radial(kCentre - 16, kCentre - 22, 4, kCentre, kCentre, radius);
    const BadgeColour bright = Mix(colour, {1, 1, 1}, 0.18);
    const BadgeColour deep = Mix(colour, {0, 0, 0}, 0.30);
    cairo_pattern_add_color_stop_rgb(face, 0, bright.r, bright.g, bright.b);
    cairo_pattern_add_color_stop_rgb(face, 1, deep.r, deep.g, deep.b);
    Disc(cr, kCentre, kCentre, radius);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    // A thin dark line between rim and face sets the face off.
    Disc(cr, kCentre, kCentre, radius);
    SetColour(cr, Mix(colour, {0, 0, 0}, 0.55), 0.8);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

// The widest the label may be at its vertical extent inside the face.
double LabelMaxWidth() {
    // The chord of a circle 5 pixels inside the face at 20 pixels above and below the centre:
    // radius 47 gives 2 × sqrt(2209 − 400) ≈ 85.1 pixels.
    const double radius = kOuterRadius - kRimWidth - 5.0;
    const double half = kLabelMaxHeight / 2;
    return 2 * std::sqrt(radius * radius - half * half);
}

void FitFont(cairo_t* cr, const std::string& label, cairo_text_extents_t* extents) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, kLabelFontSize);
    cairo_text_extents(cr, label.c_str(), extents);
    // A label with no ink has no extents; it keeps the full size and the division by zero is
    // skipped.
    if (extents->width <= 0 || extents->height <= 0) return;
    // The scale is never above 1: a label is only shrunk, until both its width and its height fit.
    const double scale = std::min({1.0, LabelMaxWidth() / extents->width, kLabelMaxHeight / extents->height});
    cairo_set_font_size(cr, kLabelFontSize * scale);
    cairo_text_extents(cr, label.c_str(), extents);
}

void PaintLabel(cairo_t* cr, const std::string& label) {
    cairo_text_extents_t extents;
    FitFont(cr, label, &extents);
    // Subtracting the bearings centres the ink box itself rather than the text origin.
    const double x = kCentre - extents.width / 2 - extents.x_bearing;
    const double y = kCentre - extents.height / 2 - extents.y_bearing;
    cairo_new_path(cr);
    // The outline is stroked one pixel lower at 40% black as a shadow, and the white text is
    // filled over it at its true place.
    cairo_move_to(cr, x, y + 1.0);
    cairo_text_path(cr, label.c_str());
    cairo_set_source_rgba(cr, 0, 0, 0, 0.40);
    cairo_set_line_width(cr, 3.0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, label.c_str());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
}

// cairo's ARGB32 keeps alpha in the top byte, which stays as it is; the grey is the weighted sum
// 0.299 R + 0.587 G + 0.114 B times brightness, rounded and clamped to 0..255.
std::uint32_t GreyPixel(std::uint32_t p, double brightness) {
    const double r = (p >> 16) & 0xff;
    const double g = (p >> 8) & 0xff;
    const double b = p & 0xff;
    const double luminance = (0.299 * r + 0.587 * g + 0.114 * b) * brightness;
    const std::uint32_t grey = static_cast<std::uint32_t>(std::clamp(std::lround(luminance), 0L, 255L));
    return (p & 0xff000000u) | (grey << 16) | (grey << 8) | grey;
}

}  // namespace

BadgeColour BadgeColourFor(int index, int count, bool offButton) {
    if (offButton) return {0.62, 0.16, 0.14};
    // Stepping five places at a time keeps table neighbours apart (the tables
    // hold 11, 12 and 13 icons, none a multiple of five); the reds next to 0
    // are left out so that only the off button is red.
    const int slots = std::max(count, 1);
    // The max with 1 keeps an empty table from dividing by zero; with 12 icons, index 3 gives slot
    // 15 % 12 = 3 and hue 0.07 + 0.88 × 3 / 12 = 0.29.
    const int slot = (index * 5) % slots;
    const double hue = kFirstHue + (kLastHue - kFirstHue) * slot / slots;
    return FromHsv(hue, 0.72, 0.82);
}

cairo_surface_t* PaintBadge(const std::string& label, BadgeColour colour) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBadgeSize, kBadgeSize);
    // A surface that failed is returned as it is, undrawn, for the caller to see its status.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
    cairo_t* cr = cairo_create(surface);
    PaintShadow(cr);
    PaintRim(cr, colour);
    PaintFace(cr, colour);
    PaintLabel(cr, label);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

void MakeGrey(cairo_surface_t* surface, double brightness) {
    // The flush before reading the pixels and mark_dirty after them tell cairo that the data was
    // changed outside it.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // cairo gives no data for a surface in an error state, and then nothing is changed.
    if (data == nullptr) return;
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < width; ++x) row[x] = GreyPixel(row[x], brightness);
    }
    cairo_surface_mark_dirty(surface);
}
