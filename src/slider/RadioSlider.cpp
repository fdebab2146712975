#include "slider/RadioSlider.h"

#include <algorithm>
#include <cmath>

#include "host/HostGame.h"
#include "host/ModuleEdition.h"
#include "settings/SliderSettings.h"
#include "slider/RadioOffHotkey.h"
#include "slider/SliderMath.h"

constinit RadioSlider theRadioSlider;

namespace {

constexpr const EditionTraits& kTraits = ModuleTraits();
constexpr std::uint32_t kEnteringGraceMs = 1500;
constexpr std::uint32_t kTunerHoldMs = 2500;
constexpr float kFadePerTimeStep = 0.08f;
constexpr float kSnapDistance = 0.001f;

bool UserTracks() { return kTraits.hasUserTracks && HostGame::IsUserTrackAvailable(); }

// The station id that counts as current in this frame, by the edition's rule.
std::int32_t CurrentStationId(void* vehicle) {
    if constexpr (kTraits.hasRadioTuner) {
        const std::int32_t off = kTraits.offStationBase;
        if (vehicle == nullptr || !HostGame::IsRadioActive()) return off;
        const std::uint8_t radioState = HostGame::ReadU8(vehicle, kTraits.vehicleRadioStateOffset);
        if (radioState == 3 || radioState == 255) return off;
        return HostGame::CurrentRadioStation();
    } else {
        if (vehicle == nullptr) return 0;
        const std::uint8_t station = HostGame::ReadU8(vehicle, kTraits.vehicleStationOffset);
        if (station >= kTraits.offByteFirst && station <= kTraits.offByteLast)
            return kTraits.offStationBase + (UserTracks() ? 1 : 0);
        return station;
    }
}

}  // namespace

void RadioSlider::DrawModuleFrame() { theRadioSlider.DrawFrame(); }

void RadioSlider::Hide() {
    inVehicle = false;
    showUntil = 0;
    fade = 0.0f;
}

// The steps of DrawFrame, defined inline in their one caller's file so that
// the frame still compiles to one routine: it runs every frame the host draws.

// A frozen host shows nothing and changes nothing.
inline bool RadioSlider::FrozenByHost() {
    return HostGame::FreezeFlagA() != 0 || HostGame::FreezeFlagB() != 0 || HostGame::FreezeFlagC() != 0 ||
           HostGame::FreezeFlagD() != 0;
}

// The strip is wanted only for a player in a vehicle with the hide input off,
// and in SA not on a bicycle unless the settings show it there.
inline bool RadioSlider::HiddenByGates(void* vehicle) {
    void* character = HostGame::PlayerCharacter();
    if (character == nullptr) return true;
    if (HostGame::ReadI32(character, kTraits.characterStateOffset) != kTraits.inVehicleCode ||
        HostGame::IsHideInputActive(HostGame::PlayerControls(0)))
        return true;
    if constexpr (kTraits.hasRadioTuner) {
        if (theSettings.EnableBicycleRadioIcon == 0 && vehicle != nullptr &&
            HostGame::ReadI32(vehicle, kTraits.vehicleTypeOffset) == kTraits.bicycleType)
            return true;
    }
    return false;
}

// SA: the host's tuner bookkeeping that its station-name display would have
// done, holding the tuner while the radio plays.
inline void RadioSlider::KeepTunerBookkeeping() {
    if constexpr (kTraits.hasRadioTuner) {
        if (HostGame::TunerFlag() != 0 && HostGame::IsRadioActive()) {
            HostGame::SetTunerTime(HostGame::GameTimeMs() + kTunerHoldMs);
            HostGame::SetTunerFlag(0);
        }
    }
}

// The ring index of the displayed station: the current one, moved by the
// steps the host has not tuned yet.
inline std::int32_t RadioSlider::DisplayedIndex(const StationRing& ring, std::int32_t current,
                                                std::int32_t pendingSteps) {
    if (pendingSteps == 0) return current;
    std::int32_t steps = pendingSteps;
    if constexpr (kTraits.stepsSkipMissingUserTracks) {
        if (!HostGame::IsUserTrackAvailable()) {
            if (steps >= 2) --steps;
            else if (steps <= -2) ++steps;
        }
    }
    return ring.Wrap(static_cast<std::int64_t>(current) + steps);
}

// Station tracking and the display timer: entering a vehicle or a change of
// the displayed station shows the strip for the timeout; sums wrap modulo 2^32.
inline void RadioSlider::TrackDisplayedStation(std::int32_t displayed) {
    const std::uint32_t now = HostGame::GameTimeMs();
    const std::uint32_t timeout = static_cast<std::uint32_t>(theSettings.RadioSliderTimeout);
    if (!inVehicle) {
        enterTime = now;
        if (theSettings.DisableIconDisplayWhileEntering == 0) showUntil = now + timeout;
        inVehicle = true;
        shownStation = displayed;
    } else if (displayed != shownStation) {
        if (theSettings.DisableIconDisplayWhileEntering == 0 || now - enterTime >= kEnteringGraceMs)
            showUntil = now + timeout;
        shownStation = displayed;
    }
}

// Eases the scroll position toward the displayed entry at index, the shorter
// way around. No two entries of a ring share a station id, so the displayed
// id's entry is the one at index.
inline void RadioSlider::EaseScroll(const StationRing& ring, std::int32_t index, std::int32_t pendingSteps) {
    static_assert(StationRing::Of(kModuleEdition, false).IdsUnique() &&
                  StationRing::Of(kModuleEdition, true).IdsUnique());
    const float targetPos = static_cast<float>(index);
    float start = scrollPos < 0.0f ? targetPos : scrollPos;
    if (theSettings.DisableScrollAnim != 0) {
        start = targetPos;
    } else if (theSettings.OnlyPlayScrollOnPress != 0) {
        const std::int32_t steps = kTraits.hasRadioTuner ? pendingSteps : HostGame::PendingStationSteps();
        if (steps == 0) start = targetPos;
    }
    const float delta = SliderMath::ShorterWay(targetPos - start, ring.count);
    if (std::fabs(delta) > kSnapDistance) {
        const float factor =
            std::min(1.0f, static_cast<float>(theSettings.RadioSliderAnimSpeed) / 100.0f * HostGame::FrameTimeStep());
        scrollPos = SliderMath::WrapPosition(start + factor * delta, targetPos, ring.count);
    } else {
        scrollPos = targetPos;
    }
}

// Steps the fade toward shown while the clock has not passed showUntil, else
// toward hidden.
inline void RadioSlider::StepFade() {
    const float wanted = HostGame::GameTimeMs() <= showUntil ? 1.0f : 0.0f;
    const float stepSize = HostGame::FrameTimeStep() * kFadePerTimeStep;
    if (wanted > fade) {
        fade += stepSize;
        if (fade > wanted) fade = wanted;
    } else if (fade > wanted) {
        fade -= stepSize;
        if (fade < wanted) fade = wanted;
    }
    // A negative or not-a-number time step would push the fade out of 0 .. 1 for
    // the rest of the stay in the vehicle; it is kept within its range.
    if (!(fade >= 0.0f)) fade = 0.0f;
    else if (fade > 1.0f) fade = 1.0f;
}

void RadioSlider::DrawFrame() {
    if (FrozenByHost()) return;
    void* vehicle = HostGame::PlayerVehicle();
    if (HiddenByGates(vehicle)) return Hide();
    const StationRing& ring = StationRing::Of(kModuleEdition, UserTracks());
    KeepTunerBookkeeping();
    const std::int32_t current = ring.IndexOf(CurrentStationId(vehicle));
    const std::int32_t pendingSteps = HostGame::PendingStationSteps();
    const std::int32_t index = DisplayedIndex(ring, current, pendingSteps);
    // What the radio-off hotkey changes in the host shows from the next frame.
    theRadioOffHotkey.Run(vehicle);
    TrackDisplayedStation(ring.entries[index].stationId);
    EaseScroll(ring, index, pendingSteps);
    StepFade();
    if (fade > 0.0f) DrawStrip(ring, scrollPos, fade);
}
