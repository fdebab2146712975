// In-process fixture for the slider's frame routine: a simulated host of the
// module's own edition whose station-name routine is the slider's frame
// routine, the kit bound to it, and the module's globals at their load values.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/IconAtlas.h"
#include "host/ModuleEdition.h"
#include "kit/Kit.h"
#include "settings/SliderSettings.h"
#include "sim/host/SimHost.h"
#include "slider/RadioSlider.h"
#include "host/StationTables.h"

namespace frame {

inline constexpr std::int32_t kBuild = kModuleEdition == Edition::SA ? 1001 : 100;

// The character state the host keeps while the player drives, per edition.
inline constexpr std::int32_t kInVehicleCode = kModuleEdition == Edition::III ? 44 : 50;

// One station of the dial as the player sees it: its host id and the texture
// name of its colour icon (the grey one is the same name with "_gray").
struct DialStation {
    std::int32_t id;
    const char* icon;
};

// The dial of each edition in strip order, written down from the game's
// station list, independently of the plugin's tables.
inline constexpr DialStation kDialIII[] = {
    {0, "headradio"}, {1, "doublecleff"}, {2, "kjah"},    {3, "rise"},       {4, "lips"},
    {5, "gameradio"}, {6, "msx"},         {7, "flashback"}, {8, "chatterbox"}, {10, "off_button"},
};
inline constexpr DialStation kDialIIIUserTracks[] = {
    {0, "headradio"},  {1, "doublecleff"}, {2, "kjah"},      {3, "rise"},
    {4, "lips"},       {5, "gameradio"},   {6, "msx"},       {7, "flashback"},
    {8, "chatterbox"}, {9, "mp3player"},   {11, "off_button"},
};
inline constexpr DialStation kDialVC[] = {
    {0, "wildstyle"}, {1, "flash"},     {2, "kchat"},   {3, "fever"},   {4, "vrock"},
    {5, "vcpr"},      {6, "espantoso"}, {7, "emotion"}, {8, "wave103"}, {9, "off_button"},
};
inline constexpr DialStation kDialVCUserTracks[] = {
    {0, "wildstyle"}, {1, "flash"},   {2, "kchat"},   {3, "fever"}, {4, "vrock"},       {5, "vcpr"},
    {6, "espantoso"}, {7, "emotion"}, {8, "wave103"}, {9, "mp3"},   {10, "off_button"},
};
inline constexpr DialStation kDialSA[] = {
    {13, "off_button"},   {1, "radio_playback"}, {2, "radio_krose"},  {3, "radio_KDST"},
    {4, "radio_bounce"},  {5, "radio_SFUR"},     {6, "radio_RLS"},    {7, "radio_RADIOX"},
    {8, "radio_csr"},     {9, "radio_kjah"},     {10, "radio_mastersounds"}, {11, "radio_WCTR"},
    {12, "radio_TPLAYER"},
};

struct Dial {
    const DialStation* stations;
    std::int32_t count;
    const DialStation& operator[](std::int32_t i) const { return stations[i]; }
};

template <std::size_t N>
constexpr Dial MakeDial(const DialStation (&stations)[N]) {
    return {stations, static_cast<std::int32_t>(N)};
}

// The module's dial with or without the user-track station (SA has one dial).
constexpr Dial DialOf(bool userTracks) {
    switch (kModuleEdition) {
        case Edition::III: return userTracks ? MakeDial(kDialIIIUserTracks) : MakeDial(kDialIII);
        case Edition::VC: return userTracks ? MakeDial(kDialVCUserTracks) : MakeDial(kDialVC);
        case Edition::SA: break;
    }
    return MakeDial(kDialSA);
}

// One sprite draw of the last frame, read back in the player's terms.
struct Drawn {
    int icon;          // atlas slot drawn, -1 when the sprite is no atlas slot
    std::string name;  // texture name of that icon
    bool grey;         // the name ends in "_gray"
    std::string station;  // the colour icon name of the station it stands for
    float left, bottom, right, top;
    std::uint8_t tint, alpha;

    float CentreX() const { return (left + right) / 2.0f; }
    float CentreY() const { return (bottom + top) / 2.0f; }
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};

inline int SlotOf(const void* sprite) {
    for (int i = 0; i < IconAtlas::kSlotCount; ++i)
        if (sprite == &theIconAtlas.slots[i]) return i;
    return -1;
}

inline Drawn ReadDraw(const SimDraw& draw) {
    Drawn out{};
    out.icon = SlotOf(draw.sprite);
    if (out.icon >= 0) {
        out.name = IconTableOf(kModuleEdition).names[out.icon];
        const std::string suffix = "_gray";
        out.grey = out.name.size() > suffix.size() &&
                   out.name.compare(out.name.size() - suffix.size(), suffix.size(), suffix) == 0;
        out.station = out.grey ? out.name.substr(0, out.name.size() - suffix.size()) : out.name;
    }
    out.left = draw.rect[0];
    out.bottom = draw.rect[1];
    out.right = draw.rect[2];
    out.top = draw.rect[3];
    out.tint = draw.rgba[0];
    out.alpha = draw.rgba[3];
    return out;
}

class FrameFixture : public ::testing::Test {
protected:
    volatile std::int32_t ownDisplayRan = 0;
    SimHost host{kModuleEdition, kBuild, "/tmp/x/host", &RadioSlider::DrawModuleFrame, &ownDisplayRan};

    void SetUp() override {
        ASSERT_TRUE(Kit::Attach(&host.Link(), kModuleEdition));
        theRadioSlider = RadioSlider{};
        theSettings = SliderSettings{};
        theIconAtlas = IconAtlas{};
    }
    void TearDown() override { Kit::Detach(); }

    // The frame whose routine reads this clock value as "now".
    void RunFrameAt(std::uint32_t now) {
        host.SetClock(now - host.FrameMs());
        host.RunFrame();
    }
    void RunFrame() { host.RunFrame(); }
    void RunFrames(int n) {
        for (int i = 0; i < n; ++i) host.RunFrame();
    }

    // Makes ring entry i of the dial the station the host reports as current.
    void TuneEntry(std::int32_t i, bool userTracks = false) {
        host.SetUserTracks(userTracks);
        host.SetStation(DialOf(userTracks)[i].id);
    }

    // In a vehicle tuned to entry i, strip at rest there and fully shown.
    void SettleAt(std::int32_t i, bool userTracks = false) {
        TuneEntry(i, userTracks);
        host.Enter(false);
        RunFrames(20);
    }

    std::vector<Drawn> Draws() const {
        std::vector<Drawn> out;
        for (const SimDraw& draw : host.LastFrame().draws) out.push_back(ReadDraw(draw));
        return out;
    }
};

}  // namespace frame
