/*
 * Watches the file use of modules loaded into the game process by rewriting their import address
 * tables. WatchModuleImports registers a loader notification. For each module mapped later from
 * outside the system directory, WatchImports points the listed imports, matched by library and
 * name, at wrappers. Each wrapper makes the real call, reports the path with whether it was a
 * write and whether it succeeded, and restores the last error. GetProcAddress is wrapped as well,
 * so a by-name lookup of user32's GetKeyState yields the script's key-state function, or fails
 * while the script has none.
 */
#include "sim/game32/ImportWatch.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>

#include "os/SimProcess.h"
#include "sim/log/FileUseWatch.h"

namespace game32 {
namespace {

// Each watched call makes the call it stands for, reports the file it used
// and keeps the call's last error. A narrow path is in the system's code
// page, a wide one in UTF-16.
void Report(const char* path, bool writing, bool opened) {
    // Saved first because reporting may make calls that overwrite it; the module must see the
    // wrapped call's own error.
    const DWORD error = GetLastError();
    ReportModuleFileUse(path, writing, opened);
    SetLastError(error);
}
void Report(const wchar_t* path, bool writing, bool opened) {
    const DWORD error = GetLastError();
    // A null wide path is not reported; any other is turned into UTF-8 and mapped by HostFilePath
    // before reporting.
    if (path != nullptr) {
        const std::u8string text = std::filesystem::path(path).u8string();
        FileUseWatch::Report(SimProcess::HostFilePath(std::string(text.begin(), text.end()).c_str()), writing, opened);
    }
    SetLastError(error);
}

bool IsRegularFile(DWORD attributes) {
    // For attribute queries, "opened" means the path exists and is not a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

HANDLE WINAPI WatchedCreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                DWORD flags, HANDLE templateFile) {
    HANDLE file = CreateFileA(path, access, share, security, disposition, flags, templateFile);
    // Only GENERIC_WRITE counts as writing; an open with other write rights alone is reported as a
    // read.
    Report(path, (access & GENERIC_WRITE) != 0, file != INVALID_HANDLE_VALUE);
    return file;
}

HANDLE WINAPI WatchedCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile) {
    HANDLE file = CreateFileW(path, access, share, security, disposition, flags, templateFile);
    Report(path, (access & GENERIC_WRITE) != 0, file != INVALID_HANDLE_VALUE);
    return file;
}

DWORD WINAPI WatchedGetFileAttributes(LPCSTR path) {
    const DWORD attributes = GetFileAttributesA(path);
    Report(path, false, IsRegularFile(attributes));
    return attributes;
}

DWORD WINAPI WatchedGetFileAttributesW(LPCWSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    Report(path, false, IsRegularFile(attributes));
    return attributes;
}

UINT WINAPI WatchedGetPrivateProfileInt(LPCSTR section, LPCSTR key, INT fallback, LPCSTR path) {
    // The attribute query comes first only to learn whether the file exists; the read returns the
    // fallback either way.
    Report(path, false, IsRegularFile(GetFileAttributesA(path)));
    return GetPrivateProfileIntA(section, key, fallback, path);
}

UINT WINAPI WatchedGetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT fallback, LPCWSTR path) {
    Report(path, false, IsRegularFile(GetFileAttributesW(path)));
    return GetPrivateProfileIntW(section, key, fallback, path);
}

BOOL WINAPI WatchedWritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR path) {
    const BOOL written = WritePrivateProfileStringA(section, key, text, path);
    Report(path, true, written != FALSE);
    return written;
}

BOOL WINAPI WatchedWritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR text, LPCWSTR path) {
    const BOOL written = WritePrivateProfileStringW(section, key, text, path);
    Report(path, true, written != FALSE);
    return written;
}

// A second name and a move are uses of the name the file gets.
BOOL WINAPI WatchedCreateHardLinkW(LPCWSTR name, LPCWSTR existing, LPSECURITY_ATTRIBUTES security) {
    const BOOL linked = CreateHardLinkW(name, existing, security);
    // Only the new name is reported, as a write that succeeded when the link was made.
    Report(name, true, linked != FALSE);
    return linked;
}

BOOL WINAPI WatchedMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    const BOOL moved = MoveFileExW(from, to, flags);
    // Only the destination is reported; the source name is not.
    Report(to, true, moved != FALSE);
    return moved;
}

// Set by WatchModuleImports and called without a null check by ScriptKeyState and
// WatchedGetProcAddress, so that registration must come first.
KeyStateFunction (*scriptKeyState)() = nullptr;

// The key-state function the module looks up at run time: the host's, which
// answers from the script, or none where the script withdrew it.
SHORT WINAPI ScriptKeyState(int key) {
    // Asked on every call, so the answer follows whichever module is open now and any withdrawal
    // by the script.
    const KeyStateFunction answer = scriptKeyState();
    return answer != nullptr ? answer(key) : 0;
}

FARPROC WINAPI WatchedGetProcAddress(HMODULE module, LPCSTR name) {
    // A pointer whose high word is zero is an ordinal, not a string, so it must be ruled out
    // before strcmp. Only a by-name GetKeyState lookup in user32 is answered here.
    if (HIWORD(reinterpret_cast<std::uintptr_t>(name)) != 0 && std::strcmp(name, "GetKeyState") == 0 &&
        module == GetModuleHandleW(L"user32.dll")) {
        if (scriptKeyState() != nullptr) return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&ScriptKeyState));
        // Fails the way a lookup of a missing export does.
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return GetProcAddress(module, name);
}

// The C runtime's text files.
std::FILE* __cdecl WatchedFopen(const char* path, const char* mode) {
    std::FILE* file = std::fopen(path, mode);
    // Writing means a mode starting with 'w'; modes such as "a" or "r+" are reported as reads.
    Report(path, mode != nullptr && mode[0] == 'w', file != nullptr);
    return file;
}

std::FILE* __cdecl WatchedWfopen(const wchar_t* path, const wchar_t* mode) {
    std::FILE* file = _wfopen(path, mode);
    Report(path, mode != nullptr && mode[0] == L'w', file != nullptr);
    return file;
}

// Libraries match case-insensitively and routine names exactly, as WatchImports compares them.
const struct {
    const char* library;
    const char* name;
    void* watched;
} kWatchedImports[] = {
    {"kernel32.dll", "CreateFileA", reinterpret_cast<void*>(&WatchedCreateFile)},
    {"kernel32.dll", "CreateFileW", reinterpret_cast<void*>(&WatchedCreateFileW)},
    {"kernel32.dll", "CreateHardLinkW", reinterpret_cast<void*>(&WatchedCreateHardLinkW)},
    {"kernel32.dll", "GetFileAttributesA", reinterpret_cast<void*>(&WatchedGetFileAttributes)},
    {"kernel32.dll", "GetFileAttributesW", reinterpret_cast<void*>(&WatchedGetFileAttributesW)},
    {"kernel32.dll", "GetPrivateProfileIntA", reinterpret_cast<void*>(&WatchedGetPrivateProfileInt)},
    {"kernel32.dll", "GetPrivateProfileIntW", reinterpret_cast<void*>(&WatchedGetPrivateProfileIntW)},
    {"kernel32.dll", "MoveFileExW", reinterpret_cast<void*>(&WatchedMoveFileExW)},
    {"kernel32.dll", "WritePrivateProfileStringA", reinterpret_cast<void*>(&WatchedWritePrivateProfileString)},
    {"kernel32.dll", "WritePrivateProfileStringW", reinterpret_cast<void*>(&WatchedWritePrivateProfileStringW)},
    {"kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&WatchedGetProcAddress)},
    {"msvcrt.dll", "fopen", reinterpret_cast<void*>(&WatchedFopen)},
    {"msvcrt.dll", "_wfopen", reinterpret_cast<void*>(&WatchedWfopen)},
};

// Leads a loaded module's imports of the watched calls through the watch.
void WatchImports(std::uint8_t* base) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A module with no import directory has nothing to rewrite.
    if (directory.VirtualAddress == 0) return;
    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         library->Name != 0; ++library) {
        const char* libraryName = reinterpret_cast<const char*>(base + library->Name);
        // Without OriginalFirstThunk the import names cannot be read, so that library's entries
        // are left untouched.
        if (library->OriginalFirstThunk == 0) continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + library->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            // Imports by ordinal carry no name to match, so they are skipped.
            if ((names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) != 0) continue;
            const char* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            for (const auto& watched : kWatchedImports) {
                if (_stricmp(libraryName, watched.library) != 0 || std::strcmp(name, watched.name) != 0) continue;
                DWORD old = 0;
                // The address table may be read-only; the 4 bytes of one 32-bit entry are opened,
                // rewritten, then restored to their old protection.
                VirtualProtect(&addresses->u1.Function, 4, PAGE_READWRITE, &old);
                addresses->u1.Function = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(watched.watched));
                VirtualProtect(&addresses->u1.Function, 4, old, &old);
            }
        }
    }
}

// The loader's notice of a module mapped into the process (its own layout).
struct LoadNotice {
    ULONG flags;
    const void* fullName;
    const void* baseName;
    void* base;
    ULONG size;
};
// Only load notices are acted on; every other reason is ignored.
constexpr ULONG kModuleLoaded = 1;

void CALLBACK OnModuleLoaded(ULONG reason, const LoadNotice* notice, void*) {
    if (reason != kModuleLoaded || notice == nullptr) return;
    wchar_t path[MAX_PATH] = {}, system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // A module whose path begins with the system directory, compared case-insensitively, keeps its
    // imports.
    if (GetModuleFileNameW(static_cast<HMODULE>(notice->base), path, MAX_PATH) != 0 && length != 0 &&
        _wcsnicmp(path, system, length) == 0)
        return;  // the system's own libraries
    // Only modules mapped after registration arrive here, so modules loaded earlier keep their
    // original imports.
    WatchImports(static_cast<std::uint8_t*>(notice->base));
}

}  // namespace

void WatchModuleImports(KeyStateFunction (*keyState)()) {
    // Stored before registering, so the first notice can already use it.
    scriptKeyState = keyState;
    using Register = LONG(NTAPI*)(ULONG, void(CALLBACK*)(ULONG, const LoadNotice*, void*), void*, void**);
    const auto registerNotice = reinterpret_cast<Register>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "LdrRegisterDllNotification")));
    void* cookie = nullptr;
    // The registration function is looked up in ntdll at run time; without it no module is
    // watched, and because the cookie is discarded the registration lasts for the whole process.
    if (registerNotice != nullptr) registerNotice(0, &OnModuleLoaded, nullptr, &cookie);
}

}  // namespace game32
