// The Win32 side of the kit layer's services: the main module's handle and
// file name (GetModuleFileNameW, whole in a folder of any name), symbols the
// host executable exports, the module's pin in the process
// (GetModuleHandleExW with the pin flag), memory protection with
// VirtualProtect, near allocations with VirtualAlloc, modules that are already
// loaded, and the kit's message box.
#include <windows.h>

#include "platform/NearAddresses.h"
#include "platform/Platform.h"
#include "platform/Win32WidePath.h"

namespace Platform {

std::uintptr_t MainModuleBase() { return reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr)); }

void* FindHostSymbol(const char* name) {
    HMODULE host = GetModuleHandleA(nullptr);
    return host != nullptr ? reinterpret_cast<void*>(GetProcAddress(host, name)) : nullptr;
}

bool PinModule(const void* address) {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              static_cast<LPCWSTR>(address), &module) != 0;
}

bool LiftProtection(void* address, std::size_t size, std::uint32_t* previous) {
    DWORD old = 0;
    if (!VirtualProtect(address, size, PAGE_EXECUTE_READWRITE, &old)) return false;
    *previous = old;
    return true;
}

void RestoreProtection(void* address, std::size_t size, std::uint32_t previous) {
    DWORD ignored = 0;
    VirtualProtect(address, size, previous, &ignored);
    FlushInstructionCache(GetCurrentProcess(), address, size);
}

void* AllocateNear(const void* place, std::size_t size) {
    return FirstNearAllocation(place, [size](std::uintptr_t candidate) {
        return VirtualAlloc(reinterpret_cast<void*>(candidate), size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    });
}

void SealCode(void* address, std::size_t size) {
    DWORD ignored = 0;
    VirtualProtect(address, size, PAGE_EXECUTE_READ, &ignored);
    FlushInstructionCache(GetCurrentProcess(), address, size);
}

void* FindLoadedModule(const char* name) { return reinterpret_cast<void*>(GetModuleHandleA(name)); }

void* FindModuleFunction(void* module, const char* name) {
    if (module == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

bool MainModulePath(char* buffer, std::size_t size) {
    HMODULE host = GetModuleHandleA(nullptr);
    if (host == nullptr) return false;
    // One unit more than a path may hold, so that a longer one shows as such.
    constexpr DWORD kUnits = kMaxPathCharacters + 2;
    wchar_t path[kUnits] = {};
    const DWORD length = GetModuleFileNameW(host, path, kUnits);
    if (length == 0) return false;
    path[length < kUnits ? length : kUnits - 1] = L'\0';  // older systems leave a cut name unterminated
    return FromUtf16(path, buffer, size);
}

void ShowErrorMessage(const char* caption, const char* text) {
    MessageBoxA(nullptr, text, caption, MB_ICONERROR | MB_OK);
}

}  // namespace Platform
