// Layout and drawing of the strip: entries in a row centred on the screen,
// opacity falling off with the distance from the centre, scaled by the fade,
// drawn in colour, grey or both by the colour scheme.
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

void Draw(std::int32_t icon, const HostGame::Rect& rect, std::uint8_t tint, std::uint8_t alpha) {
    HostGame::DrawSprite(theIconAtlas.slots[icon], rect, HostGame::Rgba{tint, tint, tint, alpha});
}

}  // namespace

void RadioSlider::DrawStrip(const StationRing& ring, float position, float opacity) const {
    // A gap of 0 would put the icons infinitely far apart: nothing is drawn.
    if (theSettings.IconGap == 0) return;

    const float height = static_cast<float>(HostGame::ScreenHeight());
    const float y = height / kVerticalDivisor;
    const float spacing = height / static_cast<float>(theSettings.IconGap) * 0.5f;
    const float cx = static_cast<float>(HostGame::ScreenWidth()) * 0.5f;

    for (const auto& state : kRenderStates) HostGame::SetRenderState(state[0], state[1]);

    const float a1 = static_cast<float>(theSettings.Alpha1stNonActive);
    const float a2 = static_cast<float>(theSettings.Alpha2ndNonActive);
    for (std::int32_t j = 0; j < ring.count; ++j) {
        const float l = SliderMath::ShorterWay(static_cast<float>(j) - position, ring.count);
        const float d = std::fabs(l);
        if (theSettings.CenterIconOnly != 0 && d > kCentreOnlyLimit) continue;
        if (d > kDistanceLimit) continue;
        const float x = l * spacing + cx;
        DrawIcon(j, x, y, OpacityAt(d, a1, a2) * opacity, l, ring);
    }
}

void RadioSlider::DrawIcon(std::int32_t j, float x, float y, float a, float l, const StationRing& ring) const {
    const float width = static_cast<float>(HostGame::ScreenWidth());
    const float height = static_cast<float>(HostGame::ScreenHeight());
    const float scale = static_cast<float>(theSettings.IconSizeMultiplier) / 100.0f;
    const float w = (scale * kBaseIconSize * width / kBaseWidth * kFourThirds) / (width / height);
    const float h = scale * kBaseIconSize * height / kBaseHeight;

    const HostGame::Rect rect{x - w / 2.0f, y + h / 2.0f, x + w / 2.0f, y - h / 2.0f};
    // A screen of zero width or height has no geometry: nothing is drawn.
    if (!std::isfinite(rect.left) || !std::isfinite(rect.bottom) || !std::isfinite(rect.right) ||
        !std::isfinite(rect.top))
        return;

    const std::uint8_t ab = SliderMath::AlphaByte(a);
    const std::int32_t c = ring.entries[j].colorIcon;
    const std::int32_t g = ring.entries[j].grayIcon;
    const float d = std::fabs(l);
    switch (theSettings.ColorType) {
        case 1:
            Draw(c, rect, 255, ab);
            break;
        case 3:
            if (g != -1) Draw(g, rect, 255, ab);
            else Draw(c, rect, kGreyTint, ab);
            break;
        default:
            if (g == -1) {
                Draw(c, rect, 255, ab);
            } else if (d >= 1.0f) {
                Draw(g, rect, 255, ab);
            } else {
                Draw(g, rect, 255, ab);
                Draw(c, rect, 255, SliderMath::AlphaByte((1.0f - d) * a));
            }
            break;
    }
}
