// The radio-slider-sim program: command line, script, module loading, frames
// and log. The executable around it supplies the host's own station-name
// routines, which live at fixed addresses of its image, and the host link that
// modules look up in it.
#pragma once

#include <cstdint>

#include "sim/program/LoadedModule.h"

// Runs the program: the command line (Options.h), the run's set-up (the
// script read and checked whole, the log, the game folder, the module loaded,
// LoadedModule.h), then the script's commands, frames and log. Its exit status.
int RunSimProgram(int argc, char** argv, const HostCode& code);

// A file the module looked for, opened or failed to open, as the Linux
// stand-ins and the emulated system library report it (the program exports
// this as RadioSliderFileUse): logged while a run is under way.
void ReportModuleFileUse(const char* path, int writing, int opened);
