#include "slider/RadioOffHotkey.h"

#include "host/HostGame.h"
#include "host/ModuleEdition.h"

constinit RadioOffHotkey theRadioOffHotkey;

namespace {

constexpr const EditionTraits& kTraits = ModuleTraits();

bool RestoreInputActive() {
    if (HostGame::IsRestoreInputActive(HostGame::PlayerControls(0))) return true;
    if constexpr (kTraits.hasRadioTuner) return HostGame::IsRestoreInputActive2(HostGame::PlayerControls(0));
    return false;
}

}  // namespace

void RadioOffHotkey::RestoreOnInput() {
    if (!RestoreInputActive()) return;
    HostGame::SetRadioOutputSetting(savedOutputSetting);
    radioOff = false;
}

void RadioOffHotkey::TurnOff(void* vehicle) {
    // A press while the radio is already off keeps the setting saved at the
    // first press: saving the off value would lose the user's setting.
    if (!radioOff) savedOutputSetting = HostGame::RadioOutputSetting();
    HostGame::SetRadioOutputSetting(kTraits.radioOffOutputSetting);
    radioOff = true;
    if constexpr (kTraits.radioOffTunesStation) {
        // The host's own off code, in the command and the vehicle, whatever the
        // user-track station: "off without user tracks" is the police band in
        // III, which the car then never leaves, and the user-track slot in VC,
        // which the host later re-rolls to a random station. The strip shows
        // the off entry either way (the ring's fallback for an id it lacks).
        HostGame::SwitchRadioStation(kTraits.radioOffCode);
        if (vehicle != nullptr) HostGame::WriteU8(vehicle, kTraits.vehicleStationOffset, kTraits.radioOffCode);
    }
}
