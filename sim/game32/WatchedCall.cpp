#include "sim/game32/WatchedCall.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "sim/real/HostLayout.h"

namespace game32 {
namespace {

// Standard error as the system's handle: usable when the C runtime is not.
void SayAndEnd(const char* text) {
    DWORD written = 0;
    std::fflush(nullptr);
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), 1);
}

// What the main thread runs in the image or the module, and since when: the
// watchdog ends the run when one call takes longer than its budget.
struct Watch {
    std::atomic<ULONGLONG> since{0};
    std::atomic<const char*> what{nullptr};
};
Watch watch;

DWORD WINAPI Watchdog(void*) {
    static char text[256];
    for (;;) {
        Sleep(20);
        const ULONGLONG since = watch.since;
        if (since == 0 || GetTickCount64() - since < ULONGLONG{kCallBudgetMs}) continue;
        std::snprintf(text, sizeof text, "radio-slider-sim: %s did not end within %u s: the run ends\n",
                      watch.what.load() != nullptr ? watch.what.load() : "a call", unsigned(kCallBudgetMs / 1000));
        SayAndEnd(text);
    }
}

// "NAME+0xOFFSET" of the image an address lies in, or "the host's image".
void Place(std::uintptr_t address, char* out, std::size_t size) {
    if (address >= kHostImageBase && address < kHostImageEnd) {
        std::snprintf(out, size, "in the host's image");
        return;
    }
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH] = {};
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(address), &module) &&
        GetModuleFileNameW(module, path, MAX_PATH) != 0) {
        const wchar_t* name = std::wcsrchr(path, L'\\');
        std::snprintf(out, size, "in %ls+0x%X", name != nullptr ? name + 1 : path,
                      unsigned(address - reinterpret_cast<std::uintptr_t>(module)));
        return;
    }
    std::snprintf(out, size, "outside every loaded image");
}

// Whether a fault is one the run ends on: an access violation, an illegal
// instruction, a stack overflow or the like while the host runs a call into
// the image or the module, in whatever code it lies (a system function the
// module handed a bad range faults there). The system's loader would catch
// one in DllMain and only fail the load.
bool EndsTheRun(const EXCEPTION_RECORD& record) {
    switch (record.ExceptionCode) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_STACK_OVERFLOW:
        case EXCEPTION_INT_DIVIDE_BY_ZERO: break;
        default: return false;
    }
    return watch.since != 0;
}

LONG WINAPI OnFault(EXCEPTION_POINTERS* pointers);

LONG WINAPI OnFirstChance(EXCEPTION_POINTERS* pointers) {
    return EndsTheRun(*pointers->ExceptionRecord) ? OnFault(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI OnFault(EXCEPTION_POINTERS* pointers) {
    static char text[512];
    static char where[300];
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    const char* kind = "an exception";
    switch (record.ExceptionCode) {
        case EXCEPTION_ACCESS_VIOLATION: kind = "an access violation"; break;
        case EXCEPTION_ILLEGAL_INSTRUCTION: kind = "an illegal instruction"; break;
        case EXCEPTION_PRIV_INSTRUCTION: kind = "a privileged instruction"; break;
        case EXCEPTION_STACK_OVERFLOW: kind = "a stack overflow"; break;
        case EXCEPTION_INT_DIVIDE_BY_ZERO: kind = "a division by zero"; break;
        case EXCEPTION_BREAKPOINT: kind = "a breakpoint"; break;
        default: break;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    Place(at, where, sizeof where);
    const char* during = watch.since != 0 && watch.what.load() != nullptr ? watch.what.load() : "the host";
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        std::snprintf(text, sizeof text, "radio-slider-sim: %s (%s 0x%08X) at 0x%08X, %s, during %s\n", kind,
                      record.ExceptionInformation[0] == 0 ? "reading" : record.ExceptionInformation[0] == 8 ? "running" : "writing",
                      unsigned(record.ExceptionInformation[1]), unsigned(at), where, during);
    } else {
        std::snprintf(text, sizeof text, "radio-slider-sim: %s (0x%08X) at 0x%08X, %s, during %s\n", kind,
                      unsigned(record.ExceptionCode), unsigned(at), where, during);
    }
    SayAndEnd(text);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

WatchedCall::WatchedCall(const char* what) {
    watch.what = what;
    watch.since = GetTickCount64();
}

WatchedCall::~WatchedCall() { watch.since = 0; }

void WatchCalls() {
    // No dialog of the system or of wine for a fault or a missing file: the run says what happened.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(&OnFault);
    AddVectoredExceptionHandler(1, &OnFirstChance);
    CloseHandle(CreateThread(nullptr, 0, &Watchdog, nullptr, 0, nullptr));
}

}  // namespace game32
