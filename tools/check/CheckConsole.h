// What the check needs of its system beyond files: whether it was started with
// a console of its own (double-clicked on Windows), so that it waits for Enter
// before its window closes, and the folder it lies in, where Windows gets the
// report as a file for a bug report. CheckConsoleWin32.cpp, CheckConsolePosix.cpp.
#pragma once

#include <filesystem>

namespace check {

// Whether the console goes away with this program (Windows, double-clicked).
bool HasConsoleOfItsOwn();

// Waits until Enter is pressed.
void WaitForEnter();

// Whether the report is also written to a file beside the program (Windows).
extern const bool kWritesReportFile;

// The folder the running program lies in.
std::filesystem::path ProgramFolder();

}  // namespace check
