// Shared by the Linux stand-ins: a Windows path as a native one.
#pragma once

#include <string>

namespace Platform {

// Backslashes become slashes; nothing else changes.
std::string NativePath(const char* path);

}  // namespace Platform
