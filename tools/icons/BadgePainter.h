// Paints a station badge: a round, rimmed disc of the station's colour with its
// short label, on a transparent square; and the same badge in grey.
#pragma once

#include <cairo.h>

#include <string>

constexpr int kBadgeSize = 128;

struct BadgeColour {
    double r, g, b;
};

// The badge colour of icon `index` out of `count`: evenly spaced around the hue
// wheel short of red, neighbours far apart; the off button is a brick red.
BadgeColour BadgeColourFor(int index, int count, bool offButton);

// A new kBadgeSize × kBadgeSize ARGB32 surface with the badge; the caller
// destroys it. Check cairo_surface_status for failure.
cairo_surface_t* PaintBadge(const std::string& label, BadgeColour colour);

// Turns a surface into greyscale in place, every channel at `brightness` of
// the pixel's luminance; alpha is kept.
void MakeGrey(cairo_surface_t* surface, double brightness);
