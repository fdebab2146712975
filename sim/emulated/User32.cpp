// user32 as an emulated module sees it: a message box, written to standard
// error, and the host's keyboard, which a module finds through GetProcAddress
// only (the host's key-state function as the host offers it at that moment).
#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/emulated/SystemHandlers.h"

namespace emulated {

struct SystemLibrary::User32 : SystemLibrary::Handlers {
    static std::uint32_t MessageBox(S& s) {
        const std::string text = s.Text(s.Argument(1), "MessageBoxA's text");
        const std::string caption = s.Text(s.Argument(2), "MessageBoxA's caption");
        if (s.process_.Failed()) return 0;
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return 1;  // IDOK
    }

    static std::uint32_t GetKeyState(S& s) {
        const std::int16_t state = s.keyState_(static_cast<std::int32_t>(s.Argument(0)));
        // A SHORT result: the upper half of EAX is not part of it.
        return 0xA5A50000u | static_cast<std::uint16_t>(state);
    }

    // GetKeyState's stub, which GetProcAddress hands out while the host
    // offers a key-state function. It has no row: an import of it finds none.
    static void Install(S& s) {
        s.keyStateStub_ = s.process_.AddStub("GetKeyState", 4, [&s](EmulatedProcess&) { return GetKeyState(s); });
    }
};

namespace {

using U = SystemLibrary::User32;

// stdcall: each pops its arguments.
constexpr SystemLibrary::Function kFunctions[] = {
    {"MessageBoxA", 16, &U::MessageBox},
};

}  // namespace

const SystemLibrary::Library kUser32Library = {
    .name = "user32.dll",
    .handle = kUser32Handle,
    .functions = kFunctions,
    .install = &U::Install,
    .data = nullptr,
};

}  // namespace emulated
