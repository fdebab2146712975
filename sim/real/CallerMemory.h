// What the host's side reaches of the code it runs and of the code that
// calls it: the image's memory, and a host routine's caller (its arguments,
// its memory, a way to stop the run). The emulated process
// (EmulatedProcess.h) is both; in the 32-bit Windows game process
// (sim/game32/) they are the process's own memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace real {

// Memory protections, as CallerMemory::ProtectionAt gives them (Unicorn's UC_PROT_* bits).
inline constexpr std::uint32_t kRead = 1;
inline constexpr std::uint32_t kWrite = 2;
inline constexpr std::uint32_t kExecute = 4;

// Memory at 32-bit addresses: the host's image and what lies beside it.
class ImageMemory {
public:
    virtual bool Read(std::uint32_t address, void* out, std::size_t size) const = 0;
    virtual bool Write(std::uint32_t address, const void* data, std::size_t size) = 0;

    bool ReadU32(std::uint32_t address, std::uint32_t* value) const { return Read(address, value, 4); }
    bool WriteU32(std::uint32_t address, std::uint32_t value) { return Write(address, &value, 4); }

protected:
    ~ImageMemory() = default;
};

// The caller of a host routine as the routine's work sees it: its 32-bit
// arguments, its memory, and a way to stop the run (after which nothing runs).
class CallerMemory : public ImageMemory {
public:
    // The index-th 32-bit stack argument of the routine running (0 first).
    virtual std::uint32_t Argument(int index) const = 0;
    // The zero-ended text at address, of at most limit characters.
    virtual bool ReadText(std::uint32_t address, std::size_t limit, std::string* text) const = 0;
    // The protection (kRead, kWrite, kExecute bits) of the page holding address; false when unmapped.
    virtual bool ProtectionAt(std::uint32_t address, std::uint32_t* protection) const = 0;
    virtual void Fail(const std::string& reason) = 0;
    virtual bool Failed() const = 0;

protected:
    ~CallerMemory() = default;
};

}  // namespace real
