// Runs radio-slider-sim on a script and reads back what it logged.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct SimRun {
    int exitCode = -1;
    std::string errors;                  // standard error
    std::vector<nlohmann::json> lines;   // every log line
    std::vector<nlohmann::json> frames;  // the frame lines, in order

    const nlohmann::json* Event(const std::string& name) const;
};

// Where the runs go: "native" (the Linux program and modules, the default),
// "i686" or "wine32". False with the reason for a target this build was not
// configured for.
bool SetSimTarget(const std::string& name, std::string* why);

// How the runs under the 32-bit wine start the game process: the test itself
// writes the build's executable and starts it (one start of the 32-bit wine
// per run, the default), or the 32-bit program does, which also bounds the
// process's end by its own budget and refuses a file in the executable's way.
enum class GameProcessStart { ByTheTest, ByTheProgram };
void SetGameProcessStart(GameProcessStart start);

// Whether the runs take the i686 release DLLs, run in the host's CPU emulator.
bool Emulated();
// Whether the runs go to the 32-bit Windows program under the 32-bit wine:
// the release module, copied into the game folder, loads into a game process
// whose main module is the build's executable (the real layout, natively).
bool InGameProcess();
// Whether the runs go to the Windows build of the program (the game process
// under the 32-bit wine): the files the module uses are Windows' own.
bool OnWindows();

// Runs the sim for an edition with the script text and extra arguments.
SimRun RunSim(const std::string& edition, const std::string& script, const std::vector<std::string>& arguments = {});

// Runs the sim as RunSim does on a full disk: every write to a file fails
// (the program runs under a file-size limit of 0, with the limit's signal
// ignored, so that a write past it fails as one to a full disk does), while
// its log and standard error go through pipes and are kept.
SimRun RunSimOnAFullDisk(const std::string& edition, const std::string& script,
                         const std::vector<std::string>& arguments = {});

// Runs the sim as RunSim does, with currentFolder as its current folder (the
// game folder, as a game started from its folder has it, for example).
SimRun RunSimIn(const std::string& currentFolder, const std::string& edition, const std::string& script,
                const std::vector<std::string>& arguments = {});

// Runs the sim with exactly these arguments (log and standard error captured).
SimRun RunSimArguments(const std::vector<std::string>& arguments);

// Path of a built module of an edition (the Windows DLL under wine).
std::string ModulePath(const std::string& edition);

// The drawn rectangles of a frame, as floats.
struct DrawnSprite {
    float left, bottom, right, top;
    int red, green, blue, alpha;
    bool textured;
};
std::vector<DrawnSprite> Draws(const nlohmann::json& frame);
