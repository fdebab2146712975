// Test modules for the 32-bit Windows game process, one per GAME_TEST_KIND.
// Four misbehave in their DllMain (a fault, an endless loop, a copy of
// gigabytes, a stack overflow) or at the process's end (a detach that never
// returns); three load the release module lying beside them
// (radio_slider_*.asi) from their DllMain, as a plugin loader would, and
// report on standard error what only a module in the process can see.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "sim/pe/PeHeaders.h"

namespace {

enum Kind {
    Faults = 1,
    Loops,
    CopiesGigabytes,
    ChainsFrameHook,
    LoadsRelocated,
    WatchesImage,
    OverflowsStack,
    LoopsAtProcessEnd,
};

constexpr std::uintptr_t kImageBase = 0x400000, kImageEnd = 0xD00000;

void Say(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// The release module beside this one: its path, or false.
bool ReleaseModule(wchar_t* path, DWORD size) {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ReleaseModule), &self);
    if (GetModuleFileNameW(self, path, size) == 0) return false;
    wchar_t* name = std::wcsrchr(path, L'\\');
    if (name == nullptr) return false;
    name[1] = L'\0';
    wchar_t pattern[MAX_PATH];
    std::wcscpy(pattern, path);
    std::wcscat(pattern, L"radio_slider_*.asi");
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    std::wcscat(path, found.cFileName);
    return true;
}

// The preferred base and size of a module file, from its header.
bool PreferredRange(const wchar_t* path, std::uint32_t* base, std::uint32_t* size) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    unsigned char header[0x400] = {};
    DWORD read = 0;
    ReadFile(file, header, sizeof header, &read, nullptr);
    CloseHandle(file);
    pe::Headers headers;
    if (pe::ReadHeaders(header, read, &headers) != pe::HeadersRead::Read || !headers.hasFields) return false;
    *base = static_cast<std::uint32_t>(headers.imageBase);
    *size = headers.sizeOfImage;
    return true;
}

// SA 1001: the frame call the release module has hooked, chained to by a
// hook of ours that sets render state 99 to its count through the host's
// render-state setter, then calls what the call led to.
constexpr std::uintptr_t kFrameCall = 0x53E981, kEnginePointer = 0xC97B24;
std::uintptr_t previous = 0;
int count = 0;

void __cdecl FrameHook() {
    ++count;
    const std::uintptr_t engine = *reinterpret_cast<volatile std::uintptr_t*>(kEnginePointer);
    if (engine != 0) {
        auto set = *reinterpret_cast<int(__cdecl**)(int, void*)>(engine + 0x20);
        set(99, reinterpret_cast<void*>(static_cast<std::intptr_t>(count)));
    }
    reinterpret_cast<void(__cdecl*)()>(previous)();
}

void ChainFrameCall() {
    auto* call = reinterpret_cast<unsigned char*>(kFrameCall);
    if (call[0] != 0xE8) {
        Say("game test module: no call at the frame call\n");
        return;
    }
    std::int32_t distance = 0;
    std::memcpy(&distance, call + 1, 4);
    previous = kFrameCall + 5 + static_cast<std::uintptr_t>(distance);
    DWORD old = 0;
    VirtualProtect(call, 5, PAGE_EXECUTE_READWRITE, &old);
    const std::int32_t toHook =
        static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(&FrameHook) - (kFrameCall + 5));
    std::memcpy(call + 1, &toHook, 4);
    VirtualProtect(call, 5, old, &old);
    char text[128];
    std::snprintf(text, sizeof text, "game test module: chained to 0x%08X\n", unsigned(previous));
    Say(text);
}

// Calls itself until the stack runs out (depth never comes back to -1).
int Deeper(int depth) {
    if (depth == -1) return 0;
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return Deeper(depth + 1) + frame[0];
}

unsigned char* imageBefore = nullptr;

void LoadReleaseModule() {
    wchar_t path[MAX_PATH];
    if (!ReleaseModule(path, MAX_PATH)) {
        Say("game test module: no release module beside it\n");
        return;
    }
    std::uint32_t base = 0, size = 0;
    void* reserved = nullptr;
    if (GAME_TEST_KIND == LoadsRelocated && PreferredRange(path, &base, &size))
        reserved = VirtualAlloc(reinterpret_cast<void*>(base), size, MEM_RESERVE, PAGE_NOACCESS);
    if (GAME_TEST_KIND == WatchesImage) {
        imageBefore = static_cast<unsigned char*>(VirtualAlloc(nullptr, kImageEnd - kImageBase, MEM_COMMIT, PAGE_READWRITE));
        std::memcpy(imageBefore, reinterpret_cast<const void*>(kImageBase), kImageEnd - kImageBase);
    }
    HMODULE release = LoadLibraryW(path);
    char text[160];
    if (release == nullptr) {
        std::snprintf(text, sizeof text, "game test module: the release module did not load (%lu)\n", GetLastError());
        Say(text);
        return;
    }
    if (GAME_TEST_KIND == LoadsRelocated) {
        std::snprintf(text, sizeof text, "game test module: preferred base 0x%08X %s, loaded at 0x%08X\n", unsigned(base),
                      reserved != nullptr ? "reserved" : "not reserved",
                      unsigned(reinterpret_cast<std::uintptr_t>(release)));
        Say(text);
    }
    if (GAME_TEST_KIND == WatchesImage) {
        const auto* now = reinterpret_cast<const unsigned char*>(kImageBase);
        std::uintptr_t changed = 0;
        for (std::uintptr_t i = 0; i < kImageEnd - kImageBase && changed == 0; ++i)
            if (now[i] != imageBefore[i]) changed = kImageBase + i;
        if (changed == 0) std::snprintf(text, sizeof text, "game test module: the host's image is unchanged\n");
        else std::snprintf(text, sizeof text, "game test module: the host's image changed at 0x%08X\n", unsigned(changed));
        Say(text);
    }
    if (GAME_TEST_KIND == ChainsFrameHook) ChainFrameCall();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (GAME_TEST_KIND == LoopsAtProcessEnd) {
        // Pinned, so that only the process's end detaches it; that detach never returns.
        HMODULE self = nullptr;
        if (reason == DLL_PROCESS_ATTACH)
            GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                               reinterpret_cast<LPCWSTR>(&Say), &self);
        volatile int spins = 0;
        if (reason == DLL_PROCESS_DETACH)
            for (;;) spins = spins + 1;
        return TRUE;
    }
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    switch (GAME_TEST_KIND) {
        case Faults: {
            int* volatile nowhere = reinterpret_cast<int*>(0x10);
            *nowhere = 1;
            break;
        }
        case Loops: {
            volatile int spins = 0;
            for (;;) spins = spins + 1;
        }
        case CopiesGigabytes: {
            static char buffer[16];
            char* volatile target = buffer;
            const char* volatile source = buffer;
            volatile std::size_t gigabytes = std::size_t{3} << 30;
            std::memcpy(target, source, gigabytes);
            break;
        }
        case OverflowsStack: return Deeper(0) != 0;
        default: LoadReleaseModule(); break;
    }
    return TRUE;
}
