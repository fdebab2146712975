#include "slider/RadioOffHotkey.h"

#include "host/HostGame.h"
#include "host/ModuleEdition.h"
#include "settings/KeyEdgeDetector.h"

constinit RadioOffHotkey theRadioOffHotkey;

namespace {

constexpr const EditionTraits& kTraits = ModuleTraits();

bool RestoreInputActive() {
    if (HostGame::IsRestoreInputActive(HostGame::PlayerControls(0))) return true;
    if constexpr (kTraits.hasRadioTuner) return HostGame::IsRestoreInputActive2(HostGame::PlayerControls(0));
    return false;
}

}  // namespace

void RadioOffHotkey::Run(void* vehicle) {
    if (radioOff && RestoreInputActive()) {
        HostGame::SetRadioOutputSetting(savedOutputSetting);
        radioOff = false;
    }

    if (!theKeyEdgeDetector.WasPressed(kKey)) return;
    // A press while the radio is already off keeps the setting saved at the
    // first press: saving the off value would lose the user's setting.
    if (!radioOff) savedOutputSetting = HostGame::RadioOutputSetting();
    HostGame::SetRadioOutputSetting(kTraits.radioOffOutputSetting);
    radioOff = true;
    if constexpr (kTraits.radioOffTunesStation) {
        // III tunes station 10 whatever the user-track station; VC tunes the off station itself.
        if constexpr (!kTraits.radioOffCommandCountsUserTracks) HostGame::SwitchRadioStation(kTraits.offStationBase);
        const std::int32_t off = kTraits.offStationBase + (HostGame::IsUserTrackAvailable() ? 1 : 0);
        if constexpr (kTraits.radioOffCommandCountsUserTracks) HostGame::SwitchRadioStation(off);
        if (vehicle != nullptr)
            HostGame::WriteU8(vehicle, kTraits.vehicleStationOffset, static_cast<std::uint8_t>(off));
    }
}
