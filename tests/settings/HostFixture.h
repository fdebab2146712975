// The settings record and the key press detector in-process: the kit bound to
// a simulated III host whose executable lies in a scratch folder, so the game
// directory (and the data folder under it) is that folder. Every test starts
// from the module's load values of the settings and the detector.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "TestFiles.h"
#include "kit/Kit.h"
#include "settings/KeyEdgeDetector.h"
#include "settings/SliderSettings.h"
#include "tests/common/SettingsFields.h"
#include "sim/host/SimHost.h"

namespace settings_test {

inline void ExpectSameSettings(const SliderSettings& actual, const SliderSettings& expected) {
    for (const SettingsField& f : kSettingsFields) EXPECT_EQ(actual.*f.field, expected.*f.field) << f.name;
}

class HostFixture : public testing::Test {
protected:
    void SetUp() override {
        theSettings = SliderSettings{};
        theKeyEdgeDetector = KeyEdgeDetector{};
        Bind(folder / "game.exe");
    }

    void TearDown() override {
        Kit::Detach();
        host.reset();
    }

    // A new host whose main executable is mainModulePath, with the kit bound to it.
    void Bind(const std::string& mainModulePath) {
        Kit::Detach();
        host.reset();
        host.emplace(Edition::III, 100, mainModulePath, &HostStationName, &ownDisplayRan);
        ASSERT_TRUE(Kit::Attach(&host->Link(), Edition::III));
    }

    std::string DataFolder() const { return folder / "quarnsby_mods/Tovrala"; }
    std::string IniPath() const { return DataFolder() + "/tovrala.ini"; }

    static void HostStationName() { ownDisplayRan = 1; }
    static inline volatile std::int32_t ownDisplayRan = 0;

    TempFolder folder;
    std::optional<SimHost> host;
};

}  // namespace settings_test
