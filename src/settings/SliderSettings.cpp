#include "settings/SliderSettings.h"

#include <cstring>

#include "kit/Kit.h"
#include "settings/IniFile.h"

constinit SliderSettings theSettings;

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kHeader = "; tovrala.ini - Tovrala Configuration\n";

// The keys in file order, with the comment written after each value.
constexpr SettingKey kKeys[] = {
    {"ReloadKey", &SliderSettings::ReloadKey, "Key to reload configuration"},
    {"ColorType", &SliderSettings::ColorType, "1 = Fully color, 2 = Active color / others grey, 3 = All grey"},
    {"IconGap", &SliderSettings::IconGap, "Gap divisor between icons"},
    {"IconSizeMultiplier", &SliderSettings::IconSizeMultiplier, "Size multiplier in percentage (e.g. 100 for 1.0x)"},
    {"Alpha1stNonActive", &SliderSettings::Alpha1stNonActive, "Transparency level of the 1st non-active icon (0-255)"},
    {"Alpha2ndNonActive", &SliderSettings::Alpha2ndNonActive, "Transparency level of the 2nd non-active icon (0-255)"},
    {"RadioSliderTimeout", &SliderSettings::RadioSliderTimeout, "Display duration in milliseconds"},
    {"RadioSliderAnimSpeed", &SliderSettings::RadioSliderAnimSpeed,
     "Scroll animation speed factor (1-100, where 15 = 0.15)"},
    {"OnlyPlayScrollOnPress", &SliderSettings::OnlyPlayScrollOnPress,
     "Play scroll slide animation only on button press (0 = false, 1 = true)"},
    {"DisableScrollAnim", &SliderSettings::DisableScrollAnim,
     "Disable scroll slide animation entirely (0 = false, 1 = true)"},
    {"CenterIconOnly", &SliderSettings::CenterIconOnly,
     "Display center icon only, hiding side icons (0 = false, 1 = true)"},
    {"EnableBicycleRadioIcon", &SliderSettings::EnableBicycleRadioIcon,
     "Enable radio display on bicycles in SA (0 = false, 1 = true)"},
    {"DisableIconDisplayWhileEntering", &SliderSettings::DisableIconDisplayWhileEntering,
     "Disable radio icons display when entering a vehicle (0 = false, 1 = true)"},
};
static_assert(sizeof kKeys / sizeof *kKeys == 13);

// The settings file's path, or null when the game directory makes it too long:
// then no file is created, read or written.
const char* SettingsPath() { return Kit::GameDirectoryPath(SliderSettings::kRelativePath); }

}  // namespace

const SettingKey* SliderSettings::Keys(int* count) {
    *count = static_cast<int>(sizeof kKeys / sizeof *kKeys);
    return kKeys;
}

void SliderSettings::EnsureFile() {
    const char* path = SettingsPath();
    if (path == nullptr) return;
    if (!IniFile(path).Exists()) Save();
}

bool SliderSettings::Load() {
    const char* path = SettingsPath();
    return path != nullptr && LoadFrom(path);
}

bool SliderSettings::LoadFrom(const char* path) {
    const IniFile file(path);
    if (!file.Exists()) return false;
    for (const SettingKey& key : kKeys) this->*key.field = file.GetInt(kSection, key.name, this->*key.field);
    return true;
}

// Where the settings file is written before it takes its name: the first of
// these names where nothing stands, the digit 1 to 9. No longer than the
// settings file's own name, so that any path the settings file may have
// leaves room for it.
constexpr auto kFreshFilePath = InDataFolder("tovrala.~1");
static_assert(sizeof kFreshFilePath.text <= sizeof kSettingsFilePath.text);

// An existing file is never written again, so one left empty or cut short
// (a full disk) would hide the built-in values and their comments for good;
// and the settings file may appear while this one is written (the player
// saving theirs). So the file is written beside, and moved into place only
// whole.
bool SliderSettings::Save() {
    const char* path = SettingsPath();
    if (path == nullptr) return false;
    const IniFile file(path);
    char relative[sizeof kFreshFilePath.text];
    std::memcpy(relative, kFreshFilePath.text, sizeof relative);
    for (char digit = '1'; digit <= '9'; ++digit) {
        relative[sizeof relative - 2] = digit;
        const char* freshPath = Kit::GameDirectoryPath(relative);
        if (freshPath == nullptr) return false;
        const IniFile fresh(freshPath);
        const Platform::NewFile made = fresh.CreateNew();
        if (made == Platform::NewFile::NameTaken) continue;
        if (made == Platform::NewFile::Failed) return false;
        if (SaveTo(freshPath) && fresh.MoveTo(file)) return true;
        fresh.Remove();
        return false;
    }
    return false;
}

bool SliderSettings::SaveTo(const char* path) {
    const IniFile file(path);
    bool written = true;
    for (const SettingKey& key : kKeys)
        written = file.WriteInt(kSection, key.name, this->*key.field, key.comment) && written;
    written = file.RewriteWithHeader(kHeader) && written;
    // Some profile writers report success for a write the disk refused: the
    // file is whole only when it gives back every value (a missing key would
    // give the fallback, which differs from the value).
    for (const SettingKey& key : kKeys) {
        const std::int32_t value = this->*key.field;
        written = written && file.GetInt(kSection, key.name, ~value) == value;
    }
    return written;
}
