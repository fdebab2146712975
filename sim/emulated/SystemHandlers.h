// What the system libraries' handlers share (kernel32 in Kernel32.cpp, user32
// in User32.cpp, msvcrt in Msvcrt.cpp): the rows of their tables, the module
// handles of the libraries, where the C runtime's data lives, and the checks
// of the memory ranges the module passes. Internal to the system library.
#pragma once

#include <cctype>
#include <cstdint>
#include <span>
#include <string>

#include "sim/pe/Hex.h"
#include "sim/emulated/SystemLibrary.h"

namespace emulated {

// Module handles of the system libraries: known addresses with nothing mapped
// there, so that a module that reads them stops with the address.
inline constexpr std::uint32_t kKernel32Handle = 0x7C800000;
inline constexpr std::uint32_t kUser32Handle = 0x7E410000;
inline constexpr std::uint32_t kMsvcrtHandle = 0x77C10000;

// The page of the C runtime's data (mapped by SystemLibrary::Install, laid
// out by msvcrt).
inline constexpr std::uint32_t kRuntimeData = 0x00310000;

// A system function: its name, the bytes its convention pops on return
// (stdcall functions pop their arguments; the C runtime's are cdecl), and the
// host-side work.
struct SystemLibrary::Function {
    const char* name;
    std::uint16_t popBytes;
    std::uint32_t (*handler)(SystemLibrary& system);
};

// A system library: its name, its module handle and its table, one row per
// function it offers.
struct SystemLibrary::Library {
    const char* name;  // lower case, as the loader compares it
    std::uint32_t handle;
    std::span<const Function> functions;
    // What the library lays out after every table's stubs are made (the C
    // runtime's data, a stub the module finds only through GetProcAddress);
    // null where it has nothing more.
    void (*install)(SystemLibrary& system);
    // The address of the library's data that an import names, or 0 where the
    // name is no data of it; null where the library exports no data.
    std::uint32_t (*data)(const std::string& name);
};

// The system libraries, in the order their stubs are made.
extern const SystemLibrary::Library kKernel32Library;
extern const SystemLibrary::Library kUser32Library;
extern const SystemLibrary::Library kMsvcrtLibrary;

struct SystemLibrary::Handlers {
    using S = SystemLibrary;

    static std::uint32_t Zero(S&) { return 0; }
    static std::uint32_t One(S&) { return 1; }

    static std::string Lower(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    // Every range a function is given is checked against the emulated
    // process's memory before anything is read or written, and a range that
    // is not all there stops the run, as the real function would fault; the
    // host then copies in pieces of a fixed size, never as much as the module
    // names at once.
    static constexpr std::uint32_t kPiece = 16 * 1024;

    // How much of a range lies in memory with the access, from its start.
    struct Reach {
        std::uint64_t length;   // bytes from the start that may be accessed
        bool whole;             // all of the range
        bool mapped;            // where it stops, memory without the access lies (else none)
    };
    static Reach ReachOf(S& s, std::uint32_t address, std::uint64_t size, std::uint32_t access) {
        std::uint64_t at = 0;
        bool mapped = false;
        if (!s.process_.FirstInaccessible(address, size, access, &at, &mapped)) return {size, true, false};
        return {at - address, false, mapped};
    }
    // Stops the run for a range that leaves memory: the function, what the
    // range is to it, where it starts and where it leaves.
    static void FailRange(S& s, const char* what, std::uint32_t address, std::uint64_t size, const Reach& reach,
                          std::uint32_t access) {
        const std::uint64_t at = std::uint64_t{address} + reach.length;
        const std::string where =
            at > 0xFFFFFFFFull ? std::string("runs past the end of the address space")
            : reach.mapped     ? std::string("runs into ") + (access == kWrite ? "write-protected" : "unreadable") +
                                     " memory at " + pe::HexAddress(static_cast<std::uint32_t>(at))
                               : "runs into unmapped memory at " + pe::HexAddress(static_cast<std::uint32_t>(at));
        s.process_.Fail(s.process_.StubName() + "'s " + what + " (" + std::to_string(size) + " bytes at " +
                        pe::HexAddress(address) + ") " + where);
    }
    static bool Reachable(S& s, const char* what, std::uint32_t address, std::uint64_t size, std::uint32_t access) {
        const Reach reach = ReachOf(s, address, size, access);
        if (!reach.whole) FailRange(s, what, address, size, reach, access);
        return reach.whole;
    }
    static bool Store(S& s, const char* what, std::uint32_t address, const void* data, std::size_t size) {
        return Reachable(s, what, address, size, kWrite) && s.process_.Write(address, data, size);
    }
};

}  // namespace emulated
