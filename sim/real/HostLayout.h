// How the simulated host lays itself out for a 32-bit Windows module, in the
// CPU emulator (the link layout or the real one) and in the 32-bit Windows
// game process (always the real one): the host's image and the options of the
// command line that shape it.
#pragma once

#include <cstdint>
#include <vector>

// The host's image: [base, end), at the host's preferred image base.
inline constexpr std::uint32_t kHostImageBase = 0x00400000;
inline constexpr std::uint32_t kHostImageEnd = 0x00D00000;

struct HostLayoutOptions {
    // false: the host publishes its link table (found by name) at a place of
    // its own; true: no link table, and the image at 0x400000 looks like the
    // host's own executable of the build, with everything at its fixed address.
    bool realLayout = false;
    // Bytes written over the laid-out image before the module loads (real
    // layout), to play a changed executable.
    struct Bytes {
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Bytes> hostBytes;
    // What the host's renderer start-up routine answers in AL (real layout).
    std::uint8_t startupAnswer = 1;
    // Another module's hook at the frame call, laid out before the module
    // loads (real layout): it runs, then calls the host's routine.
    bool foreignFrameHook = false;
};
