// Layout and drawing of the strip: entries in a row centred on the screen,
// opacity falling off with the distance from the centre, scaled by the fade,
// drawn in colour, grey or both by the colour scheme.
//
// A frame first lays out all its sprites, with the values every icon shares
// computed once, and then hands them to the host in drawing order.
#include <cmath>

#include "host/HostGame.h"
#include "host/IconAtlas.h"
#include "settings/SliderSettings.h"
#include "slider/RadioSlider.h"
#include "slider/SliderMath.h"

namespace {

constexpr float kBaseWidth = 640.0f;
constexpr float kBaseHeight = 448.0f;
constexpr float kBaseIconSize = 128.0f;
constexpr float kFourThirds = 1.3333334f;
constexpr float kVerticalDivisor = 12.0f;
constexpr float kCentreOpacity = 192.0f;
constexpr float kDistanceLimit = 2.5f;
constexpr float kCentreOnlyLimit = 0.99f;
static_assert(kCentreOnlyLimit < kDistanceLimit);
constexpr std::uint8_t kGreyTint = 150;

// The host's render states for the strip: (state, value) in the order set.
constexpr std::int32_t kRenderStates[3][2] = {{7, 2}, {9, 6}, {12, 1}};

// The opacity of an icon by its distance d from the centre: from the centre's
// down to a1 one place out, to a2 two places out, to 0 at 2.5. The drops
// between them are the same for every icon of a frame.
struct OpacityRamp {
    float a1, a2;
    float centreDrop;  // centre opacity - a1
    float sideDrop;    // a1 - a2

    OpacityRamp(float first, float second)
        : a1(first), a2(second), centreDrop(kCentreOpacity - first), sideDrop(first - second) {}

    float At(float d) const {
        if (d <= 1.0f) return kCentreOpacity - centreDrop * d;
        if (d <= 2.0f) return a1 - sideDrop * (d - 1.0f);
        return a2 - (d - 2.0f) * 2.0f * a2;
    }
};

// What every icon of one frame shares, from the screen size and the settings
// read once per frame: the icon width, the icons' lower and upper edges and
// the colour scheme.
struct StripFrame {
    float halfW;   // icon width / 2
    float bottom;  // centre line + icon height / 2
    float top;     // centre line - icon height / 2
    std::int32_t colorType;
};

// The ring entries that can stand within the strip's 2.5 places of the
// position, as at most two ranges in ring order: those from two places behind
// the position's whole place c to three places ahead. Entry c + k stands
// k - f away, f being the position's fraction in 0 .. 1: within 2.5 only for
// k from -2 to 3. Entry c - 3 stands at least 3 away and c + 4 more than 3;
// 3 is a float, so no rounding of a distance brings either within 2.5. Every
// entry where the ring has no more than seven, or the position lies outside it.
struct EntryRanges {
    std::int32_t first[2];
    std::int32_t last[2];
    int count;

    static EntryRanges Around(float position, std::int32_t entries) {
        constexpr std::int32_t kBehind = 2;
        constexpr std::int32_t kAhead = 3;
        if (entries <= 7 || !(position >= 0.0f && position < static_cast<float>(entries)))
            return {{0, 0}, {entries - 1, 0}, 1};
        const std::int32_t centre = static_cast<std::int32_t>(position);
        const std::int32_t low = centre - kBehind;
        const std::int32_t high = centre + kAhead;
        if (low < 0) return {{0, low + entries}, {high, entries - 1}, 2};
        if (high >= entries) return {{0, low}, {high - entries, entries - 1}, 2};
        return {{low, 0}, {high, 0}, 1};
    }
};

// Stages one sprite of icon icon between left and right and between the
// frame's edges, tinted and with this alpha, at next; returns the place after it.
HostGame::SpriteDraw* Put(HostGame::SpriteDraw* next, std::int32_t icon, float left, float right,
                          const StripFrame& frame, std::uint8_t tint, std::uint8_t alpha) {
    next->slot = &theIconAtlas.slots[icon];
    next->corners[0] = left;
    next->corners[1] = frame.bottom;
    next->corners[2] = right;
    next->corners[3] = frame.top;
    next->rgba[0] = tint;
    next->rgba[1] = tint;
    next->rgba[2] = tint;
    next->rgba[3] = alpha;
    return next + 1;
}

// Stages ring entry j centred at (x, the centre line) with opacity a, at
// signed ring distance l, at next (one sprite or two); returns the place after them.
HostGame::SpriteDraw* AddIcon(HostGame::SpriteDraw* next, std::int32_t j, float x, float a, float l,
                              const StationRing& ring, const StripFrame& frame) {
    const float left = x - frame.halfW;
    const float right = x + frame.halfW;

    const std::uint8_t ab = SliderMath::AlphaByte(a);
    const std::int32_t c = ring.entries[j].colorIcon;
    const std::int32_t g = ring.entries[j].grayIcon;
    const float d = std::fabs(l);
    switch (frame.colorType) {
        case 1:
            return Put(next, c, left, right, frame, 255, ab);
        case 3:
            if (g != -1) return Put(next, g, left, right, frame, 255, ab);
            return Put(next, c, left, right, frame, kGreyTint, ab);
        default:
            if (g == -1) return Put(next, c, left, right, frame, 255, ab);
            next = Put(next, g, left, right, frame, 255, ab);
            if (d >= 1.0f) return next;
            return Put(next, c, left, right, frame, 255, SliderMath::AlphaByte((1.0f - d) * a));
    }
}

}  // namespace

void RadioSlider::DrawStrip(const StationRing& ring, float position, float opacity) const {
    // A gap of 0 would put the icons infinitely far apart: nothing is drawn.
    if (theSettings.IconGap == 0) return;

    HostGame::SetRenderStates(kRenderStates);

    const float width = static_cast<float>(HostGame::ScreenWidth());
    const float height = static_cast<float>(HostGame::ScreenHeight());
    const float y = height / kVerticalDivisor;
    const float spacing = height / static_cast<float>(theSettings.IconGap) * 0.5f;
    const float cx = width * 0.5f;

    // The icon size is the same for every icon.
    const float scale = static_cast<float>(theSettings.IconSizeMultiplier) / 100.0f;
    const float w = (scale * kBaseIconSize * width / kBaseWidth * kFourThirds) / (width / height);
    const float h = scale * kBaseIconSize * height / kBaseHeight;
    const StripFrame frame{w / 2.0f, y + h / 2.0f, y - h / 2.0f, theSettings.ColorType};

    // Edges that are not finite have no place on the screen: nothing is drawn.
    // A screen of zero width has no icon width. Every other value of an icon's
    // rect is finite: whole-pixel screen sizes, a nonzero gap and a position
    // within the ring keep each centre within a few billion pixels.
    if (!std::isfinite(frame.bottom) || !std::isfinite(frame.top) || !std::isfinite(frame.halfW)) return;

    // The centre-only limit lies within the strip's: one limit per frame.
    const float limit = theSettings.CenterIconOnly != 0 ? kCentreOnlyLimit : kDistanceLimit;
    const OpacityRamp ramp(static_cast<float>(theSettings.Alpha1stNonActive),
                           static_cast<float>(theSettings.Alpha2ndNonActive));
    const float ringSize = static_cast<float>(ring.count);
    const float halfRing = ringSize / 2.0f;
    HostGame::SpriteDraw sprites[2 * StationRing::kCapacity];
    HostGame::SpriteDraw* end = sprites;
    const EntryRanges ranges = EntryRanges::Around(position, ring.count);
    for (int r = 0; r < ranges.count; ++r) {
        for (std::int32_t j = ranges.first[r]; j <= ranges.last[r]; ++j) {
            const float l = SliderMath::ShorterWay(static_cast<float>(j) - position, ringSize, halfRing);
            const float d = std::fabs(l);
            if (d > limit) continue;
            const float x = l * spacing + cx;
            end = AddIcon(end, j, x, ramp.At(d) * opacity, l, ring, frame);
        }
    }
    HostGame::DrawSprites(sprites, end);
}
