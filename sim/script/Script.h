// Scripts of host moments for the simulated host: one command a line, read and
// checked in full before the first frame runs, then run in order on a stage.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/host/HostRecords.h"

class SimHost;
struct ScriptCommand;

// What a script's commands act on: the simulated host, and around it what
// the program keeps (the frame log, the loaded module, the game folder).
class ScriptStage {
public:
    virtual ~ScriptStage() = default;
    virtual SimHost& Host() = 0;
    virtual void StartRenderer() = 0;
    virtual void StopRenderer() = 0;
    // Runs up to count frames, each logged; fewer once the module or the log fails.
    virtual void RunFrames(std::int64_t count) = 0;
    virtual void FreeModule() = 0;
    // The file commands and snapshots: on failure false, with the reason in *why.
    virtual bool WriteGameFile(const ScriptCommand& command, std::string* why) = 0;
    // Arms the write to happen right after the command's count of the module's file uses.
    virtual bool WriteGameFileAfterUses(const ScriptCommand& command, std::string* why) = 0;
    virtual bool DeleteGameFile(const ScriptCommand& command, std::string* why) = 0;
    virtual bool WriteSnapshot(const std::string& file, std::string* why) = 0;
};

// What a command does on the stage: false, with the reason in *why, when it
// cannot be done.
using ScriptAction = bool (*)(ScriptStage& stage, const ScriptCommand& command, std::string* why);

// One command of a script, its arguments in the fields that hold them; the
// fields a command does not take keep their defaults.
struct ScriptCommand {
    int line = 0;
    std::string_view name;      // the command's name as its row spells it
    ScriptAction action = nullptr;
    bool writesOutput = false;  // an argument names a file the run writes outside the game folder (snapshot)
    std::int64_t value = 0;     // the number the command sets: frame-ms, clock, character-state, station,
                                // pending, radio-output, tuner-flag, vehicle-field's VALUE, and
                                // file-write-after-use's count of uses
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
    std::string path;    // file-write(-after-use), file-delete: relative to the game directory, with / separators;
                         // snapshot: as given
    std::string text;    // file-write(-after-use): the text, escapes resolved

    // Does the command on the stage; on failure false with "FILE:LINE: message" in *error.
    bool Run(ScriptStage& stage, const std::string& fileName, std::string* error) const;
};

// The most frames one frames or wait command may run.
inline constexpr std::int64_t kMaxFramesPerCommand = 10'000'000;

// Parses a whole script. On the first error returns false with
// "FILE:LINE: message" in *error.
bool ParseScript(std::string_view text, const std::string& fileName, Edition edition,
                 std::vector<ScriptCommand>* commands, std::string* error);
