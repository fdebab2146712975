// The 32-bit Windows program radio-slider-sim.exe: it starts the host's
// executable as a game process of its own (GameLauncher.h).
#include "sim/game32/GameLauncher.h"

int main(int argc, char** argv) { return RunGameLauncher(argc, argv); }
