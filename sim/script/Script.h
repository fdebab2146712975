// Scripts of host moments for the simulated host: one command a line, read and
// checked in full before the first frame runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/host/HostRecords.h"

enum class ScriptOp {
    Screen, FrameMs, TimeStep, Clock, UserTracks, OnFoot, Enter, NoCharacter, CharacterState, VehicleField,
    Station, RadioActive, Pending, Freeze, HideInput, RestoreInput, RestoreInput2, RadioOutput, TunerFlag,
    Renderer, Frames, Key, KeyStateFunction, FileWrite, FileDelete, Snapshot, FreeModule,
};

// One command of a script, its arguments in the fields that hold them; the
// fields a command does not take keep their defaults.
struct ScriptCommand {
    int line = 0;
    ScriptOp op = ScriptOp::Frames;
    std::int64_t value = 0;     // the number the command sets: frame-ms, clock, character-state, station,
                                // pending, radio-output, tuner-flag, and vehicle-field's VALUE
    std::int64_t frames = 0;    // frames and wait: the frames to run
    std::int32_t width = 0;     // screen
    std::int32_t height = 0;
    std::uint32_t offset = 0;   // vehicle-field: the field's byte offset and size
    std::uint32_t bytes = 0;
    std::int32_t key = 0;       // key: the virtual-key code
    float timeStep = 0.0f;      // timestep
    char freezeFlag = 0;        // freeze: the flag's letter, a to d
    bool flag = false;          // the 0|1 of user-tracks, radio-active, freeze, hide-input, restore-input(-2)
    bool bike = false;          // enter: a bike (true) or a car
    bool start = false;         // renderer: start (true) or stop
    bool down = false;          // key: down (true) or up
    bool present = false;       // key-state-function: present (true) or missing
    std::string path;    // file-write, file-delete: relative to the game directory, with / separators; snapshot: as given
    std::string text;    // file-write: the text, escapes resolved
};

// The most frames one frames or wait command may run.
inline constexpr std::int64_t kMaxFramesPerCommand = 10'000'000;

// Parses a whole script. On the first error returns false with
// "FILE:LINE: message" in *error.
bool ParseScript(std::string_view text, const std::string& fileName, SimEdition edition,
                 std::vector<ScriptCommand>* commands, std::string* error);
