// The radio-slider-sim program: command line, script, module loading, frames
// and log. The executable around it opens the module (the Linux program with
// its host's own station-name routines at fixed addresses of its image, the
// game process in the host's executable) and gives the host link the SimHost
// fills (the one modules look up in the Linux program).
#pragma once

#include "kit/HostLink.h"
#include "sim/program/LoadedModule.h"

// Runs the program: the command line (Options.h), the run's set-up (the
// script read and checked whole, the log, the game folder, the module opened
// by open and loaded, LoadedModule.h), then the script's commands, frames and
// log. Its exit status.
int RunSimProgram(int argc, char** argv, ModuleOpener open, HostLink* link);
