// What the check needs of its system beyond files: whether it was started with
// a console of its own (double-clicked on Windows), so that it waits for Enter
// before its window closes, the folder it lies in, where Windows gets the
// report as a file for a bug report, whether a folder takes a new file, and
// the command line as UTF-8. CheckConsoleWin32.cpp, CheckConsolePosix.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace check {

// Whether the console goes away with this program (Windows, double-clicked).
bool HasConsoleOfItsOwn();

// Waits until Enter is pressed.
void WaitForEnter();

// Whether the report is also written to a file beside the program (Windows).
extern const bool kWritesReportFile;

// The folder the running program lies in.
std::filesystem::path ProgramFolder();

// Whether a file can be created in the folder, as the plugin's first start
// creates its settings file there. Leaves nothing behind: the probe file has
// no name (Linux) or is deleted as it is closed (Windows).
bool CanCreateFileIn(const std::filesystem::path& folder);

// The command line's arguments as UTF-8 (on Windows from its wide characters).
std::vector<std::string> Arguments(int argc, char** argv);

}  // namespace check
