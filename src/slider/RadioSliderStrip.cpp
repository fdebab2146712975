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
// position, as at most two ranges in ring order: those of the seven whole
// places around the position, one more on each side than the strip shows, so
// that no rounding of a distance can leave out an entry the strip draws. Every
// entry where the ring has no more than seven, or the position lies outside it.
struct EntryRanges {
    std::int32_t first[2];
    std::int32_t last[2];
    int count;

    static EntryRanges Around(float position, std::int32_t entries) {
        constexpr std::int32_t kReach = 3;
        if (entries <= 2 * kReach + 1 || !(position >= 0.0f && position < static_cast<float>(entries)))
            return {{0, 0}, {entries - 1, 0}, 1};
        const std::int32_t centre = static_cast<std::int32_t>(position);
        const std::int32_t low = centre - kReach;
        const std::int32_t high = centre + kReach;
        if (low < 0) return {{0, low + entries}, {high, entries - 1}, 2};
        if (high >= entries) return {{0, low}, {high - entries, entries - 1}, 2};
        return {{low, 0}, {high, 0}, 1};
    }
};

// The sprites of one frame in drawing order; a ring entry gives at most two.
class StripSprites {
public:
    StripSprites() = default;
    StripSprites(const StripSprites&) = delete;
    StripSprites& operator=(const StripSprites&) = delete;

    void Add(std::int32_t icon, const HostGame::Rect& rect, std::uint8_t tint, std::uint8_t alpha) {
        *end_++ = Sprite{icon, rect, HostGame::Rgba{tint, tint, tint, alpha}};
    }

    void Draw() const {
        for (const Sprite* sprite = sprites_; sprite != end_; ++sprite)
            HostGame::DrawSprite(theIconAtlas.slots[sprite->icon], sprite->rect, sprite->colour);
    }

private:
    struct Sprite {
        std::int32_t icon;
        HostGame::Rect rect;
        HostGame::Rgba colour;
    };

    Sprite sprites_[2 * StationRing::kCapacity];
    Sprite* end_ = sprites_;
};

// Lays out ring entry j centred at (x, the centre line) with opacity a, at
// signed ring distance l.
void AddIcon(std::int32_t j, float x, float a, float l, const StationRing& ring, const StripFrame& frame,
             StripSprites& out) {
    const HostGame::Rect rect{x - frame.halfW, frame.bottom, x + frame.halfW, frame.top};

    const std::uint8_t ab = SliderMath::AlphaByte(a);
    const std::int32_t c = ring.entries[j].colorIcon;
    const std::int32_t g = ring.entries[j].grayIcon;
    const float d = std::fabs(l);
    switch (frame.colorType) {
        case 1:
            out.Add(c, rect, 255, ab);
            break;
        case 3:
            if (g != -1) out.Add(g, rect, 255, ab);
            else out.Add(c, rect, kGreyTint, ab);
            break;
        default:
            if (g == -1) {
                out.Add(c, rect, 255, ab);
            } else if (d >= 1.0f) {
                out.Add(g, rect, 255, ab);
            } else {
                out.Add(g, rect, 255, ab);
                out.Add(c, rect, 255, SliderMath::AlphaByte((1.0f - d) * a));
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

    for (const auto& state : kRenderStates) HostGame::SetRenderState(state[0], state[1]);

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
