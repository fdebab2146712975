// Shared by the Linux stand-ins: a Windows path as a native one, and files
// opened only where they are regular files.
#pragma once

#include <cstdio>
#include <string>

namespace Platform {

// Backslashes become slashes, and each part of the path that names an existing
// file or folder in another letter case takes that entry's own spelling, as
// Windows finds files without regard to case. A part that matches nothing, and
// every part after it, stays as given (a file or folder still to be made).
std::string NativePath(const char* path);

// Opens a regular file for binary reading, or for writing from its start
// (creating it, emptying it). Null for a folder, a pipe, a device or anything
// else that is no regular file: those never block the open and are never written.
std::FILE* OpenRegularFile(const std::string& nativePath, bool forWriting);

// A simulated host watches the files a module uses: it exports a function
// under this name, void(const char* windowsPath, int writing, int opened),
// which the stand-ins call each time the module looks for, opens or fails to
// open a file. Outside such a host nothing is called.
inline constexpr const char* kFileUseSymbol = "RadioSliderFileUse";
using FileUseWatcher = void (*)(const char* windowsPath, int writing, int opened);
void ReportFileUse(const char* windowsPath, bool writing, bool opened);

}  // namespace Platform
