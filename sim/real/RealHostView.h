// What the program reads of a host that plays the host's own executable of a
// build (--host-layout real), whether the CPU emulator lays it out
// (sim/emulated/) or the 32-bit Windows game process runs it (sim/game32/):
// whether the kit binds the image, and how the host's own routines of the
// three events ran.
#pragma once

#include <cstdint>
#include <string>

// The host routines of the three events and the foreign hook, as counted and
// ordered in the real layout.
enum class HostCallee : int { RendererStartup = 0, FrameProcess = 1, RendererShutdown = 2, ForeignHook = 3 };

class RealHostView {
public:
    // Whether the kit's own checks, run for the host's edition on the image as
    // the module found it, bind it; if not, why ("0x82457C holds 0x00000000,
    // expected 0x000094BF").
    virtual bool KitBinds(std::string* refused) const = 0;
    // How often each host routine ran, and the last EAX the start-up routine
    // got back from its call.
    virtual std::uint32_t CalleeCalls(HostCallee callee) const = 0;
    virtual std::uint32_t LastStartupResult() const = 0;

protected:
    ~RealHostView() = default;
};
