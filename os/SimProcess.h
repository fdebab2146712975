// What the simulated host needs of its operating system: its own program
// file, loading and unloading a plugin module, and the keyboard as a module's
// key-state function sees it. PosixSimProcess.cpp and Win32SimProcess.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

// Marks a host variable that modules look up by name in the host process.
#if defined(_WIN32)
#define SIM_EXPORTED __declspec(dllexport)
#else
#define SIM_EXPORTED __attribute__((visibility("default")))
#endif

namespace SimProcess {

// A Windows path in UTF-8, as a path of this system. On Linux each part that
// names an existing file or folder in another letter case takes that entry's
// spelling, as Windows finds files without regard to case.
std::string HostFilePath(const char* path);

// A path in the system's narrow code page, as a module hands it to the host's
// file routines or to the system's narrow file calls, as UTF-8: on Windows
// from the ANSI code page, on Linux the bytes as they are.
std::string FromNarrowPath(const char* path);

// The running program's file.
std::filesystem::path ProgramPath();

// Whether a module can ask the system for the executable's path itself
// (Windows: GetModuleFileNameA); elsewhere the host must tell it.
extern const bool kModulesFindProgramPath;

// File name ending of plugin modules: ".so" on Linux, ".asi" on Windows.
extern const char* const kModuleSuffix;

// Whether the program plays only the host's real executable (the 32-bit
// Windows game process: --host-layout real, the default there).
extern const bool kPlaysRealExecutable;

// The loaded module, or null with the system's reason in *error.
void* LoadModule(const std::filesystem::path& path, std::string* error);
// Gives the host's hold on the module back, as a host that frees a module
// does; whether the module at path is still loaded afterwards (it stays
// when it has pinned itself in the process).
bool UnloadModule(void* module, const std::filesystem::path& path);

// Offers the host's key-state function to modules, or withdraws it (null).
void PublishKeyStateFunction(std::int16_t (*getKeyState)(std::int32_t key));

// The keys that are down, as the key-state function reports them. On Windows
// this is the thread's real keyboard state, set with SetKeyboardState.
void PublishKeys(const std::array<bool, 256>& down);

}  // namespace SimProcess
