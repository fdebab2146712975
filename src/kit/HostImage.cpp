/*
 * Checks a mapped module's headers, then reads from it and rebases addresses only within the image
 * size its header declares. OfModule checks the MZ mark, the PE header offset, the PE signature,
 * the machine and the optional-header kind before it reads SizeOfImage. Holds bounds every Read,
 * and Actual moves preferred-space addresses to where the image really lies.
 */
#include "kit/HostImage.h"

#include <cstring>

namespace Kit {
namespace {

constexpr std::uint32_t kHeaderPage = 0x1000;
constexpr std::uint32_t kPeHeaderOffsetField = 0x3C;
constexpr std::uint16_t kMachineI386 = 0x14C;
constexpr std::uint16_t kOptionalHeaderPe32 = 0x10B;
constexpr std::uint32_t kFileHeaderSize = 20;
constexpr std::uint32_t kSizeOfImageField = 56;  // in the optional header

template <typename T>
T At(const std::uint8_t* bytes, std::uint32_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

}  // namespace

HostImage HostImage::OfModule(const void* base) {
    if (base == nullptr) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(base);
    if (bytes[0] != 'M' || bytes[1] != 'Z') return {};
    const std::uint32_t pe = At<std::uint32_t>(bytes, kPeHeaderOffsetField);
    const std::uint32_t optional = pe + 4 + kFileHeaderSize;
    // The upper bound keeps every header field read here inside the first page: with pe at most
    // 0x1000 - 84 = 0xFAC, SizeOfImage at pe + 80 ends by 0x1000.
    if (pe < 0x40 || pe > kHeaderPage - (4 + kFileHeaderSize + kSizeOfImageField + 4)) return {};
    if (std::memcmp(bytes + pe, "PE\0\0", 4) != 0 || At<std::uint16_t>(bytes, pe + 4) != kMachineI386 ||
        At<std::uint16_t>(bytes, optional) != kOptionalHeaderPe32)
        return {};
    const std::uint32_t size = At<std::uint32_t>(bytes, optional + kSizeOfImageField);
    // An image smaller than the header page could not hold the headers just read.
    if (size < kHeaderPage) return {};
    return HostImage(bytes, size);
}

bool HostImage::Holds(std::uint32_t address, std::uint32_t size) const {
    if (address < kPreferredImageBase) return false;
    const std::uint32_t offset = address - kPreferredImageBase;
    // Two comparisons instead of offset + size <= size_, so the sum cannot wrap around 32 bits.
    return offset <= size_ && size <= size_ - offset;
}

bool HostImage::Read(std::uint32_t address, void* out, std::size_t size) const {
    // Testing size against size_ first keeps the 32-bit cast from truncating a larger size into
    // one that Holds would pass.
    if (size > size_ || !Holds(address, static_cast<std::uint32_t>(size))) return false;
    std::memcpy(out, base_ + (address - kPreferredImageBase), size);
    return true;
}

std::uintptr_t HostImage::Actual(std::uint32_t address) const {
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(base_);
    if constexpr (sizeof(std::uintptr_t) == 4) return static_cast<std::uint32_t>(base + address - kPreferredImageBase);
    return base + (static_cast<std::uintptr_t>(address) - kPreferredImageBase);
}

}  // namespace Kit
