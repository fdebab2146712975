// radio-slider-sim as a 32-bit Windows program: it writes the host's
// executable of the build (GameImage.h) into the game folder, starts it with
// the same command line, waits for it and ends with its exit status. The
// executable is removed again when the run ends. The command line is read
// wide, as UTF-8: a game folder of any name.
#pragma once

int RunGameLauncher(int argc, char** argv);
