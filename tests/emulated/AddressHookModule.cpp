// A test module that binds to the host's executable by address, as a module
// does where no link table is published: it hooks VC 100's frame call (E8 at
// 0x4A5DA0), its relay calls the target it found there and then sets render
// state 99 to 1 through the host's setter (cdecl at 0x649BA0). It puts the
// call back when unloaded while the process goes on, not when it ends.
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {

unsigned char* const kFrameSite = reinterpret_cast<unsigned char*>(0x4A5DA0);
auto const kSetRenderState = reinterpret_cast<int (*)(int, void*)>(0x649BA0);

void (*target)() = nullptr;
unsigned char original[5];
bool hooked = false;

void FrameRelay() {
    target();
    kSetRenderState(99, reinterpret_cast<void*>(1));
}

void Write(unsigned char* at, const unsigned char* bytes) {
    DWORD old = 0;
    if (VirtualProtect(at, 5, PAGE_EXECUTE_READWRITE, &old) == 0) return;
    std::memcpy(at, bytes, 5);
    VirtualProtect(at, 5, old, &old);
}

void Hook() {
    if (kFrameSite[0] != 0xE8) return;
    std::int32_t rel = 0;
    std::memcpy(&rel, kFrameSite + 1, 4);
    target = reinterpret_cast<void (*)()>(kFrameSite + 5 + rel);
    std::memcpy(original, kFrameSite, 5);
    unsigned char call[5] = {0xE8};
    rel = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(&FrameRelay) -
                                    reinterpret_cast<std::uintptr_t>(kFrameSite + 5));
    std::memcpy(call + 1, &rel, 4);
    Write(kFrameSite, call);
    hooked = true;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) Hook();
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr && hooked) Write(kFrameSite, original);
    return TRUE;
}
