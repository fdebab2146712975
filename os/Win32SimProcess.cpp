// The simulated host on Windows: modules through LoadLibraryW, and the
// keyboard as the thread's real key state, so that the system's GetKeyState
// answers the plugin.
#include <windows.h>

#include <vector>

#include "os/SimProcess.h"
#include "os/Win32SystemMessage.h"

namespace SimProcess {
namespace {

std::string SystemMessage(DWORD code) { return Win32SystemMessage(code); }

}  // namespace

// The system finds files in any letter case itself.
std::string HostFilePath(const char* path) {
    std::string native(path);
    for (char& c : native)
        if (c == '\\') c = '/';
    return native;
}

std::string FromNarrowPath(const char* path) {
    const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (units <= 0) return path;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), units);
    wide.resize(static_cast<std::size_t>(units - 1));
    const std::u8string text = std::filesystem::path(wide).u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path ProgramPath() {
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::filesystem::path(std::wstring(buffer.data(), length));
}

const bool kModulesFindProgramPath = true;

// The players' plugin loaders load .asi modules.
const char* const kModuleSuffix = ".asi";

// The program runs the host's own executable of the build as its game process.
const bool kPlaysRealExecutable = true;

void* LoadModule(const std::filesystem::path& path, std::string* error) {
    // No error dialog for a module that is missing or broken: the reason goes to standard error.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // A name without a folder is a file of the current folder: the system
    // would search the program's folder and the system's for it instead.
    std::error_code ignored;
    HMODULE module = LoadLibraryW(std::filesystem::absolute(path, ignored).c_str());
    if (module == nullptr) *error = SystemMessage(GetLastError());
    return reinterpret_cast<void*>(module);
}

bool UnloadModule(void* module, const std::filesystem::path& path) {
    FreeLibrary(static_cast<HMODULE>(module));
    std::error_code ignored;
    return GetModuleHandleW(std::filesystem::absolute(path, ignored).c_str()) != nullptr;
}

// The game process answers the module's look-up of the key-state function
// itself from the host's (sim/game32/ImportWatch.cpp), and can withdraw it.
void PublishKeyStateFunction(std::int16_t (*)(std::int32_t key)) {}

void PublishKeys(const std::array<bool, 256>& down) {
    BYTE state[256] = {};
    for (std::size_t key = 0; key < down.size(); ++key) state[key] = down[key] ? 0x80 : 0;
    SetKeyboardState(state);
}

}  // namespace SimProcess
