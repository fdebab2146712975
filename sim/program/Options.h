// radio-slider-sim's command line: every option checked, or the exit status
// and message of a bad one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "sim/host/HostRecords.h"
#include "sim/real/HostLayout.h"

struct ProgramOptions {
    std::string editionName;  // iii, vc or sa
    Edition edition = Edition::III;
    std::int32_t build = 0;   // the edition's default build when --build is not given
    std::string modulePath;   // empty: the edition's own module
    std::string gameDir;      // empty: the program's folder
    std::string logPath;      // empty or "-": standard output
    std::string background;
    std::string scriptPath;   // "-": standard input; empty with --write-image
    std::string writeImage;   // --write-image: the file the real layout's executable is written to
    HostLayoutOptions host;  // --host-layout and the options that go with it
};

// Reads the command line into *options. False when the program ends here:
// *exitCode is 0 after --help or --version, 2 for a bad command line (the
// message is on standard error).
bool ParseOptions(int argc, char** argv, ProgramOptions* options, int* exitCode);

// The game folder: --game-dir, or the program's own folder. False, with the
// error shown, when --game-dir names no folder (exit status 2).
bool FindGameFolder(const ProgramOptions& options, std::filesystem::path* folder);
