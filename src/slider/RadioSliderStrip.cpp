// Layout and drawing of the strip: entries in a row centred on the screen,
// opacity falling off with the distance from the centre, scaled by the fade,
// drawn in colour, grey or both by the colour scheme.
//
// A frame first lays out all its sprites, with the values every icon shares
// computed once, and then hands them to the host in drawing order.
#include <cmath>
#include <iterator>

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
constexpr std::uint8_t kGreyTint = 150;

// The host's render states for the strip: (state, value) in the order set.
constexpr std::int32_t kRenderStates[3][2] = {{7, 2}, {9, 6}, {12, 1}};

float OpacityAt(float d, float a1, float a2) {
    if (d <= 1.0f) return kCentreOpacity - (kCentreOpacity - a1) * d;
    if (d <= 2.0f) return a1 - (a1 - a2) * (d - 1.0f);
    return a2 - (d - 2.0f) * 2.0f * a2;
}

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

// The sprites of one frame in drawing order, as the renderer takes them; a
// ring entry gives at most two.
class StripSprites {
public:
    StripSprites() = default;
    StripSprites(const StripSprites&) = delete;
    StripSprites& operator=(const StripSprites&) = delete;

    // Icon icon between left and right, between the frame's edges, tinted and with this alpha.
    void Add(std::int32_t icon, float left, float right, const StripFrame& frame, std::uint8_t tint,
             std::uint8_t alpha) {
        HostGame::SpriteDraw& sprite = sprites_[count_++];
        sprite.slot = &theIconAtlas.slots[icon];
        sprite.corners[0] = left;
        sprite.corners[1] = frame.bottom;
        sprite.corners[2] = right;
        sprite.corners[3] = frame.top;
        sprite.rgba[0] = tint;
        sprite.rgba[1] = tint;
        sprite.rgba[2] = tint;
        sprite.rgba[3] = alpha;
    }

    void Draw() const { HostGame::DrawSprites(sprites_, sprites_ + count_); }

private:
    HostGame::SpriteDraw sprites_[2 * StationRing::kCapacity];
    int count_ = 0;
};

// Lays out ring entry j centred at (x, the centre line) with opacity a, at
// signed ring distance l.
void AddIcon(std::int32_t j, float x, float a, float l, const StationRing& ring, const StripFrame& frame,
             StripSprites& out) {
    const float left = x - frame.halfW;
    const float right = x + frame.halfW;

    const std::uint8_t ab = SliderMath::AlphaByte(a);
    const std::int32_t c = ring.entries[j].colorIcon;
    const std::int32_t g = ring.entries[j].grayIcon;
    const float d = std::fabs(l);
    switch (frame.colorType) {
        case 1:
            out.Add(c, left, right, frame, 255, ab);
            break;
        case 3:
            if (g != -1) out.Add(g, left, right, frame, 255, ab);
            else out.Add(c, left, right, frame, kGreyTint, ab);
            break;
        default:
            if (g == -1) {
                out.Add(c, left, right, frame, 255, ab);
            } else if (d >= 1.0f) {
                out.Add(g, left, right, frame, 255, ab);
            } else {
                out.Add(g, left, right, frame, 255, ab);
                out.Add(c, left, right, frame, 255, SliderMath::AlphaByte((1.0f - d) * a));
            }
            break;
    }
}

}  // namespace

void RadioSlider::DrawStrip(const StationRing& ring, float position, float opacity) const {
    // A gap of 0 would put the icons infinitely far apart: nothing is drawn.
    if (theSettings.IconGap == 0) return;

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

    HostGame::SetRenderStates(kRenderStates, std::size(kRenderStates));

    // Edges that are not finite have no place on the screen: nothing is drawn.
    // A screen of zero width has no icon width. Every other value of an icon's
    // rect is finite: whole-pixel screen sizes, a nonzero gap and a position
    // within the ring keep each centre within a few billion pixels.
    if (!std::isfinite(frame.bottom) || !std::isfinite(frame.top) || !std::isfinite(frame.halfW)) return;

    const bool centreOnly = theSettings.CenterIconOnly != 0;
    const float a1 = static_cast<float>(theSettings.Alpha1stNonActive);
    const float a2 = static_cast<float>(theSettings.Alpha2ndNonActive);
    StripSprites sprites;
    const EntryRanges ranges = EntryRanges::Around(position, ring.count);
    for (int r = 0; r < ranges.count; ++r) {
        for (std::int32_t j = ranges.first[r]; j <= ranges.last[r]; ++j) {
            const float l = SliderMath::ShorterWay(static_cast<float>(j) - position, ring.count);
            const float d = std::fabs(l);
            if (centreOnly && d > kCentreOnlyLimit) continue;
            if (d > kDistanceLimit) continue;
            const float x = l * spacing + cx;
            AddIcon(j, x, OpacityAt(d, a1, a2) * opacity, l, ring, frame, sprites);
        }
    }
    sprites.Draw();
}
