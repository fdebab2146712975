// The --version option of the project's programs that parse their own command
// line: "NAME VERSION" on standard output, the version being the project's
// (RADIO_SLIDER_VERSION, from CMake's project() through radio_slider_version).
#pragma once

#include <cstdio>
#include <cstring>

// True, having printed the line, when the only argument is --version.
inline bool PrintedVersion(int argc, char** argv, const char* program) {
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0) return false;
    std::printf("%s %s\n", program, RADIO_SLIDER_VERSION);
    return true;
}
