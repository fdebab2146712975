// The user's settings: thirteen 32-bit integers named after their INI keys,
// in key order. Flags are 0 for false and anything else for true. Values are
// used as they stand, without clamping.
#pragma once

#include <cstdint>

#include "host/DataFolder.h"

struct SettingKey;

// The settings file, in the data folder.
inline constexpr auto kSettingsFilePath = InDataFolder("tovrala.ini");

struct SliderSettings {
    std::int32_t ReloadKey = 162;  // the left Control key
    std::int32_t ColorType = 2;
    std::int32_t IconGap = 3;
    std::int32_t IconSizeMultiplier = 50;
    std::int32_t Alpha1stNonActive = 128;
    std::int32_t Alpha2ndNonActive = 64;
    std::int32_t RadioSliderTimeout = 4000;
    std::int32_t RadioSliderAnimSpeed = 15;
    std::int32_t OnlyPlayScrollOnPress = 0;
    std::int32_t DisableScrollAnim = 0;
    std::int32_t CenterIconOnly = 0;
    std::int32_t EnableBicycleRadioIcon = 0;
    std::int32_t DisableIconDisplayWhileEntering = 0;

    // The INI file in the data folder under the game directory.
    // Creates the file from the current values when it is missing (Save).
    void EnsureFile();
    // Reads every key the file holds into its field; false when there is no file.
    bool Load();
    // Writes the file whole under a name of its own beside the settings
    // file, then gives it the settings file's name, only where nothing stands
    // there by then: a file that has come meanwhile (the player's own) is
    // never replaced, cut or removed, and a file written only in part (a full
    // disk) never takes the name. On any failure the file it wrote goes
    // again, and the next start tries anew. True when the file is in place.
    bool Save();

    // Load on the file at path, which Load composes under the game directory.
    bool LoadFrom(const char* path);
    // Writes every key with its comment into the file at path, then the
    // header line; true when every write succeeded and the file reads back
    // every value written.
    bool SaveTo(const char* path);

    // The file's place under the game directory.
    static constexpr const char* kRelativePath = kSettingsFilePath.text;

    // The keys of section "Settings", in file order.
    static const SettingKey* Keys(int* count);
};

// One key of the settings file: its name, its field and the comment written after its value.
struct SettingKey {
    const char* name;
    std::int32_t SliderSettings::*field;
    const char* comment;
};

// The module's one settings record. It holds the built-in values from the
// moment the module is loaded (constant initialisation, no code runs).
extern SliderSettings theSettings;
