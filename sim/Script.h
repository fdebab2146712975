// Scripts of host moments for the simulated host: one command a line, read and
// checked in full before the first frame runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/HostLayout.h"

enum class ScriptOp {
    Screen, FrameMs, TimeStep, Clock, UserTracks, OnFoot, Enter, NoCharacter, CharacterState, VehicleField,
    Station, RadioActive, Pending, Freeze, HideInput, RestoreInput, RestoreInput2, RadioOutput, TunerFlag,
    Renderer, Frames, Key, KeyStateFunction, FileWrite, FileDelete, Snapshot, FreeModule,
};

struct ScriptCommand {
    int line = 0;
    ScriptOp op = ScriptOp::Frames;
    std::int64_t a = 0;  // first whole-number argument (a frame count for frames and wait)
    std::int64_t b = 0;
    std::int64_t c = 0;
    float f = 0.0f;      // timestep
    char which = 0;      // freeze flag letter
    bool on = false;     // 0|1, start|stop (start is true), car|bike (bike is true), down, present
    std::string path;    // file-write, file-delete: relative to the game directory, with / separators; snapshot: as given
    std::string text;    // file-write: the text, escapes resolved
};

// The most frames one frames or wait command may run.
inline constexpr std::int64_t kMaxFramesPerCommand = 10'000'000;

// Parses a whole script. On the first error returns false with
// "FILE:LINE: message" in *error.
bool ParseScript(std::string_view text, const std::string& fileName, SimEdition edition,
                 std::vector<ScriptCommand>* commands, std::string* error);
