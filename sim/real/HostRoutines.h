// The host routines a module calls, one row each, written once for both ways
// a 32-bit Windows module meets the simulated host: the CPU emulator's stubs
// (HostBridge, its two layouts) and the native thunks of the 32-bit Windows
// game process (sim/game32/). A row's work reads its caller's arguments and
// memory through CallerMemory and reaches the SimHost through RoutineHost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/HostLink.h"
#include "sim/real/CallerMemory.h"
#include "sim/real/HostLink32.h"
#include "sim/real/RealBuildTable.h"

namespace real {

// What a bool or 8-bit result leaves in the rest of EAX.
inline constexpr std::uint32_t kResultGarbage = 0x5A5A5A00;

// A host routine's inputs as its convention passes them: the object (ECX, or
// the first stack argument where the link passes it so) and the other arguments.
struct RoutineInputs {
    CallerMemory& process;
    std::uint32_t self;
    int shift;
    std::uint32_t Arg(int i) const { return process.Argument(i + shift); }
};

// The host objects a routine takes in ECX in the real layout.
enum class HostObject { Controls, Audio, Tuner };

// What a row's work reaches of the host: the SimHost's routines, its
// pointers as the module sees them and back, and the checks of the objects
// and sprite slots the module passes.
class RoutineHost {
public:
    virtual const HostLink& Link() const = 0;
    // A native pointer as the module sees it, and back; ToNative fails the run for anything else.
    virtual std::uint32_t To32(const void* native) = 0;
    virtual void* ToNative(std::uint32_t address, const char* routine) = 0;
    virtual void Forget(std::uint32_t handle) = 0;
    // The host object a routine was given; null after failing the run.
    virtual void* Object(const RoutineInputs& in, HostObject kind, const char* routine) = 0;
    // Whether a sprite routine was given a slot the host takes; false after failing the run.
    virtual bool SpriteSlot(const RoutineInputs& in, const char* routine) = 0;
    // A path the module passed (a Windows path), as a path the host opens.
    virtual std::string HostPath(const std::string& modulePath) const = 0;

protected:
    ~RoutineHost() = default;
};

// One row per host routine: its link name (for messages), whether the link
// passes it an object first, its field in the 32-bit link, its routine in a
// bound build's table, and its work on 32-bit inputs.
struct HostRoutine {
    const char* name;
    bool takesObject;
    std::uint32_t HostLink32::*linkField;
    RealRoutine RealRoutines::*realRoutine;
    std::uint32_t (*work)(RoutineHost& host, const RoutineInputs& in);
};

// Every host routine, one row each (HostRoutines.cpp): one per routine of a
// build's table.
inline constexpr std::size_t kHostRoutineCount = sizeof(RealRoutines) / sizeof(RealRoutine);
struct HostRoutineRows {
    const HostRoutine* begin() const;
    const HostRoutine* end() const;
};
inline constexpr HostRoutineRows kHostRoutineRows{};

}  // namespace real
