// Key presses on their press edge through the simulated host's keyboard, the
// search for the key-state function, and the reload hotkey.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "platform/Platform.h"

namespace settings_test {
namespace {

using Flags = std::array<bool, 256>;

// Copies the detector's wasDown table byte for byte into an array, so a whole table compares in
// one EXPECT_EQ.
Flags FlagsOf(const KeyEdgeDetector& detector) {
    Flags flags{};
    std::memcpy(flags.data(), detector.wasDown, sizeof detector.wasDown);
    return flags;
}

// Writes a prepared table straight into wasDown, to start a test from chosen flags without
// pressing keys.
void SetFlags(KeyEdgeDetector& detector, const Flags& flags) {
    std::memcpy(detector.wasDown, flags.data(), sizeof detector.wasDown);
}

Flags AllFlags(bool value) {
    Flags flags{};
    flags.fill(value);
    return flags;
}

// Adds a way to put every key 0 to 255 up or down on the simulated host's keyboard at once.
class KeyEdgeDetectorTest : public HostFixture {
protected:
    void SetAllKeys(bool down) {
        for (std::int32_t key = 0; key < 256; ++key) host->SetKey(key, down);
    }
};

// A press is reported only on an up-to-down change, and after each call only the tested key's flag
// follows its state.
TEST_F(KeyEdgeDetectorTest, WasPressedFiresOnceOnEachPressEdge) {
    struct Step {
        bool down;
        bool pressed;
    };
    // The first test already finds the key down: that counts as a press.
    const Step steps[] = {
        {true, true}, {true, false}, {true, false}, {false, false}, {false, false}, {true, true}, {false, false},
    };
    // 0 and 255 are the table's ends; the rest lie inside it.
    for (const std::int32_t key : {0, 1, 88, 162, 255}) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        theKeyEdgeDetector = KeyEdgeDetector{};
        SetAllKeys(false);
        int index = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(testing::Message() << "step " << index++);
            host->SetKey(key, step.down);
            EXPECT_EQ(theKeyEdgeDetector.WasPressed(key), step.pressed);
            // Every other key is up and its flag must stay false, so a call touches only its own
            // key's flag.
            Flags expected = AllFlags(false);
            expected[static_cast<std::size_t>(key)] = step.down;
            EXPECT_EQ(FlagsOf(theKeyEdgeDetector), expected);
        }
    }
}

TEST_F(KeyEdgeDetectorTest, KeysOutsideTheTableAreNeverPressed) {
    Flags pattern{};
    // Every third flag set gives a pattern that any write would disturb.
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = i % 3 == 0;
    // All keys down: a lookup of any key would report a press, so only the range check can give
    // false.
    SetAllKeys(true);
    // Values just past either end, far off, and at both int32 extremes.
    for (const std::int32_t key : {256, 257, 1000, INT32_MAX, -1, -255, -256, INT32_MIN}) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        theKeyEdgeDetector = KeyEdgeDetector{};
        SetFlags(theKeyEdgeDetector, pattern);
        EXPECT_FALSE(theKeyEdgeDetector.WasPressed(key));
        EXPECT_EQ(FlagsOf(theKeyEdgeDetector), pattern);
        EXPECT_EQ(theKeyEdgeDetector.getKeyState, nullptr) << "the range test comes before the search";
    }
}

TEST_F(KeyEdgeDetectorTest, RearmClearsOnlyTheReloadKeyAndOnlyWhenItIsUp) {
    struct Case {
        std::int32_t reloadKey;
        bool down;
        bool flagBefore;
        bool flagAfter;  // for a reload key in 1-255
    };
    // A reload key held down keeps its flag; one that is up has it cleared. Key 0 is in the table
    // but is still skipped.
    const Case cases[] = {
        {162, false, true, false}, {162, true, true, true}, {162, true, false, false}, {162, false, false, false},
        {1, false, true, false},   {255, false, true, false},
        // Outside 1-255 the key is skipped: no flag changes at all.
        {0, false, true, true},    {-1, false, true, true},  {256, false, true, true},  {INT32_MIN, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ReloadKey " << c.reloadKey << (c.down ? " down" : " up") << ", flag "
                                        << c.flagBefore);
        theKeyEdgeDetector = KeyEdgeDetector{};
        SetAllKeys(false);  // every other key is up, and its flag set: only the watched key may change
        // Only keys in 0 to 255 are set on the host and given the case's flag; Rearm is expected
        // to change a flag only for 1 to 255.
        const bool inTable = c.reloadKey >= 0 && c.reloadKey < 256;
        Flags before = AllFlags(true);
        if (inTable) {
            host->SetKey(c.reloadKey, c.down);
            before[static_cast<std::size_t>(c.reloadKey)] = c.flagBefore;
        }
        SetFlags(theKeyEdgeDetector, before);
        theSettings.ReloadKey = c.reloadKey;

        theKeyEdgeDetector.Rearm();

        Flags expected = before;
        if (c.reloadKey >= 1 && c.reloadKey <= 255) expected[static_cast<std::size_t>(c.reloadKey)] = c.flagAfter;
        EXPECT_EQ(FlagsOf(theKeyEdgeDetector), expected);
    }
}

TEST_F(KeyEdgeDetectorTest, WithoutAKeyStateFunctionNoKeyIsDownAndTheSearchIsRetried) {
    // The host now offers no key-state function, so lookups must fail while the keys are held.
    host->SetKeyStateFunctionPresent(false);
    host->SetKey(162, true);
    host->SetKey(88, true);
    EXPECT_EQ(GetLoadedModuleProc("user32.dll", "GetKeyState"), nullptr);

    // A flag left set must be cleared by a test that finds no function, so the later press counts
    // as a new edge.
    theKeyEdgeDetector.wasDown[162] = true;
    EXPECT_FALSE(theKeyEdgeDetector.WasPressed(162));
    EXPECT_FALSE(theKeyEdgeDetector.wasDown[162]) << "a test without the function clears the flag";

    theSettings.ReloadKey = 88;
    theKeyEdgeDetector.wasDown[88] = true;
    theKeyEdgeDetector.Rearm();
    EXPECT_FALSE(theKeyEdgeDetector.wasDown[88]) << "a re-arm without the function takes the key as up";
    EXPECT_EQ(theKeyEdgeDetector.getKeyState, nullptr);

    // With the function back, WasPressed looks it up again; key 162 is still held and its flag is
    // clear, so this is a press, and the next call is not.
    host->SetKeyStateFunctionPresent(true);
    EXPECT_TRUE(theKeyEdgeDetector.WasPressed(162)) << "the function is searched for again and found";
    EXPECT_NE(theKeyEdgeDetector.getKeyState, nullptr);
    EXPECT_FALSE(theKeyEdgeDetector.WasPressed(162));
}

// Module names match in any letter case, function names only exactly, and GetKeyState is found
// only under user32.dll.
TEST_F(KeyEdgeDetectorTest, GetLoadedModuleProcFindsOnlyFunctionsOfLoadedModules) {
    struct Case {
        const char* module;
        const char* function;
        bool found;
    };
    const Case cases[] = {
        {"user32.dll", "GetKeyState", true},
        {"USER32.DLL", "GetKeyState", true},
        {"user32.dll", "getkeystate", false},
        {"user32.dll", "GetKeyStateEx", false},
        {"user32.dll", "GetAsyncKeyState", false},
        {"kernel32.dll", "GetKeyState", false},
        {"no_such_module.dll", "GetKeyState", false},
    };
    host->SetKey(65, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.module << " " << c.function);
        void* function = GetLoadedModuleProc(c.module, c.function);
        EXPECT_EQ(function != nullptr, c.found);
        if (function == nullptr) continue;
        // What is found is the host's key state.
        const auto getKeyState = reinterpret_cast<Platform::KeyStateFunction>(function);
        // Bit 0x8000 of GetKeyState's result marks a key down: set for the held key 65, clear for
        // 66.
        EXPECT_NE(static_cast<std::uint16_t>(getKeyState(65)) & 0x8000u, 0u);
        EXPECT_EQ(static_cast<std::uint16_t>(getKeyState(66)) & 0x8000u, 0u);
    }
}

// ---------------------------------------------------------------- the reload hotkey

using ReloadHotkeyTest = KeyEdgeDetectorTest;

// Each row sets the file and the key, then runs one frame's check: a reload happens only on a
// press edge, and a press while the file is missing leaves the settings as they were.
TEST_F(ReloadHotkeyTest, ReloadsOncePerPressOfTheReloadKey) {
    struct Frame {
        const char* name;
        std::optional<std::string> file;  // the settings file before the frame; nothing: no file
        bool down;                        // the reload key (162, built-in)
        std::int32_t iconGap;             // after the frame
    };
    const Frame frames[] = {
        {"held while the game starts: reloads at the first frame", "[Settings]\r\nIconGap=5\r\n", true, 5},
        {"held: no second reload", "[Settings]\r\nIconGap=6\r\n", true, 5},
        {"still held", "[Settings]\r\nIconGap=6\r\n", true, 5},
        {"released", "[Settings]\r\nIconGap=6\r\n", false, 5},
        {"pressed again: reloads", "[Settings]\r\nIconGap=6\r\n", true, 6},
        {"released again", "[Settings]\r\nIconGap=7\r\n", false, 6},
        {"pressed with the file gone: nothing changes", std::nullopt, true, 6},
        {"released, the file back", "[Settings]\r\nIconGap=8\r\n", false, 6},
        {"pressed: reloads", "[Settings]\r\nIconGap=8\r\n", true, 8},
    };
    MakeFolders(DataFolder());
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        // The file is removed and rewritten each frame, so the check always sees exactly the row's
        // file or none.
        std::filesystem::remove(IniPath());
        if (f.file) WriteBytes(IniPath(), *f.file);
        host->SetKey(162, f.down);

        CheckReloadHotkey();

        EXPECT_EQ(theSettings.IconGap, f.iconGap);
        EXPECT_EQ(ReadBytes(IniPath()), f.file) << "a reload neither creates nor rewrites the file";
    }
}

TEST_F(ReloadHotkeyTest, AReloadKeyOutsideTheTableNeverReloads) {
    MakeFolders(DataFolder());
    WriteBytes(IniPath(), "[Settings]\r\nIconGap=5\r\n");
    // Every key is held, so testing any key would set its flag; the all-false table afterwards
    // shows no key was tested.
    SetAllKeys(true);  // a test of any key would set its flag
    for (const std::int32_t reloadKey : {0, -1, INT32_MIN, 256, 1000}) {
        SCOPED_TRACE(testing::Message() << "ReloadKey " << reloadKey);
        theKeyEdgeDetector = KeyEdgeDetector{};
        // Settings go back to load values, so IconGap starts at 3 and the file's 5 would show any
        // reload.
        theSettings = SliderSettings{};
        theSettings.ReloadKey = reloadKey;
        for (int frame = 0; frame < 3; ++frame) {
            CheckReloadHotkey();
            EXPECT_EQ(theSettings.IconGap, 3);
        }
        EXPECT_EQ(FlagsOf(theKeyEdgeDetector), AllFlags(false));
    }
}

}  // namespace
}  // namespace settings_test
