// Test modules that break what a host relies on, one per BAD_MODULE_KIND, for
// the checks of the simulated host's CPU emulator. Each binds to the host link
// like the plugin's kit and misbehaves in the host's frame processing or in
// its own DllMain.
#include <windows.h>

#include "kit/HostLink.h"

namespace {

HostLink* host = nullptr;

// Reads the hide-input answer as a 32-bit word: only its low byte is the bool.
void ReadsBoolAsWord() {
    auto asWord = reinterpret_cast<int (*)(void*)>(reinterpret_cast<void*>(host->isHideInputActive));
    if (asWord(host->playerControls(0)) != 0) host->setRenderState(99, 1);
    else host->setRenderState(99, 0);
}

// Pops an argument the host never pushed.
__attribute__((stdcall)) void PopsAnArgument(int) {}

void RunsAnInvalidInstruction() { __builtin_trap(); }

void LoopsForever() {
    for (volatile int i = 0;; i += 1) {
    }
}

}  // namespace

// Overwrites a callee-saved register.
extern "C" void ClobbersEbx();
__asm__(".globl _ClobbersEbx\n_ClobbersEbx:\n    movl $0, %ebx\n    ret\n");

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    host = reinterpret_cast<HostLink*>(GetProcAddress(GetModuleHandleA(nullptr), kHostLinkSymbol));
    if (host == nullptr) return TRUE;
    switch (BAD_MODULE_KIND) {
        case 1: host->frameProcessCall = &ReadsBoolAsWord; break;
        case 2: host->frameProcessCall = reinterpret_cast<void (*)()>(&PopsAnArgument); break;
        case 3: host->frameProcessCall = &ClobbersEbx; break;
        case 4: return *reinterpret_cast<volatile int*>(0x10);
        case 5: host->frameProcessCall = &RunsAnInvalidInstruction; break;
        case 6: host->frameProcessCall = &LoopsForever; break;
        case 7: Beep(440, 10); break;
    }
    return TRUE;
}
