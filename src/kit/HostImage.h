// The host's executable as it is mapped in the process: read only within the
// image the executable's own header declares, at addresses of the host's
// preferred address space (image base 0x400000) that it rebases to where the
// executable really lies.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kit {

inline constexpr std::uint32_t kPreferredImageBase = 0x400000;

class HostImage {
public:
    HostImage() = default;
    // The image at base, of size bytes (a test's buffer, or a module's image).
    HostImage(const std::uint8_t* base, std::uint32_t size) : base_(base), size_(size) {}

    // The image of the 32-bit executable whose header lies at base, as large
    // as its header says; empty when the header is not that of a PE32 i386
    // executable. Reads nothing beyond the header's first page.
    static HostImage OfModule(const void* base);

    bool Empty() const { return size_ == 0; }
    std::uint32_t Size() const { return size_; }
    // Whether [address, address + size) lies inside the image.
    bool Holds(std::uint32_t address, std::uint32_t size) const;
    // False, with nothing read, outside the image.
    bool Read(std::uint32_t address, void* out, std::size_t size) const;
    bool ReadU32(std::uint32_t address, std::uint32_t* value) const { return Read(address, value, 4); }
    // Where an address of the preferred space really is; modulo 2^32 on a
    // 32-bit host, so that addresses outside the image (another module's
    // code) rebase the same way.
    std::uintptr_t Actual(std::uint32_t address) const;

private:
    const std::uint8_t* base_ = nullptr;
    std::uint32_t size_ = 0;
};

}  // namespace Kit
