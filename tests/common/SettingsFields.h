// The fields of the settings record in key order, with their key names, for
// tests that set or compare every field.
#pragma once

#include <cstdint>

#include "settings/SliderSettings.h"

struct SettingsField {
    const char* name;
    std::int32_t SliderSettings::*field;
};

inline constexpr SettingsField kSettingsFields[] = {
    {"ReloadKey", &SliderSettings::ReloadKey},
    {"ColorType", &SliderSettings::ColorType},
    {"IconGap", &SliderSettings::IconGap},
    {"IconSizeMultiplier", &SliderSettings::IconSizeMultiplier},
    {"Alpha1stNonActive", &SliderSettings::Alpha1stNonActive},
    {"Alpha2ndNonActive", &SliderSettings::Alpha2ndNonActive},
    {"RadioSliderTimeout", &SliderSettings::RadioSliderTimeout},
    {"RadioSliderAnimSpeed", &SliderSettings::RadioSliderAnimSpeed},
    {"OnlyPlayScrollOnPress", &SliderSettings::OnlyPlayScrollOnPress},
    {"DisableScrollAnim", &SliderSettings::DisableScrollAnim},
    {"CenterIconOnly", &SliderSettings::CenterIconOnly},
    {"EnableBicycleRadioIcon", &SliderSettings::EnableBicycleRadioIcon},
    {"DisableIconDisplayWhileEntering", &SliderSettings::DisableIconDisplayWhileEntering},
};
