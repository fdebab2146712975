/*
 * Gives the host's side access to the game process's own 32-bit address space: the caller's reads
 * and writes first walk the range with VirtualQuery and return false unless every region is
 * committed with the rights asked for, while the image's reads and writes copy directly.
 */
#include "sim/game32/NativeMemory.h"

#include <windows.h>

#include <cstring>

namespace game32 {
namespace {

// The protection bits (real::kRead, kWrite, kExecute) of a page's protection.
std::uint32_t Protection(DWORD protect) {
    // Guard and no-access pages count as having no rights at all, whatever other bits they carry.
    if ((protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0) return 0;
    std::uint32_t bits = 0;
    if ((protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                    PAGE_EXECUTE_WRITECOPY)) != 0)
        bits |= real::kRead;
    if ((protect & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0)
        bits |= real::kWrite;
    // PAGE_EXECUTE alone gives only kExecute, so a read probe of such a page fails.
    if ((protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0)
        bits |= real::kExecute;
    return bits;
}

// Whether [address, address + size) is committed memory with the protection bits asked for.
bool Accessible(std::uintptr_t address, std::size_t size, std::uint32_t wanted) {
    std::uintptr_t at = address;
    const std::uintptr_t end = address + size;
    // A range that wraps past the top of the address space is refused.
    if (end < address) return false;
    // A zero-size range checks the one region holding address, once; otherwise each pass covers
    // one region, so eight bytes straddling two regions take two queries.
    while (at < end || (size == 0 && at == address)) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info) == 0 || info.State != MEM_COMMIT ||
            (Protection(info.Protect) & wanted) != wanted)
            return false;
        at = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (size == 0) break;
    }
    return true;
}

}  // namespace

bool NativeCaller::Read(std::uint32_t address, void* out, std::size_t size) const {
    if (!Accessible(address, size, real::kRead)) return false;
    std::memcpy(out, reinterpret_cast<const void*>(address), size);
    return true;
}

bool NativeCaller::Write(std::uint32_t address, const void* data, std::size_t size) {
    if (!Accessible(address, size, real::kWrite)) return false;
    std::memcpy(reinterpret_cast<void*>(address), data, size);
    return true;
}

bool NativeCaller::ReadText(std::uint32_t address, std::size_t limit, std::string* text) const {
    text->clear();
    for (std::size_t i = 0; i < limit; ++i) {
        char c = 0;
        // Reading byte by byte lets a string that ends just before an unreadable page still be
        // read; on failure text keeps the bytes read so far.
        if (!Read(address + static_cast<std::uint32_t>(i), &c, 1)) return false;
        if (c == '\0') return true;
        text->push_back(c);
    }
    // No terminator within limit bytes, a limit of zero included, counts as failure.
    return false;
}

bool NativeCaller::ProtectionAt(std::uint32_t address, std::uint32_t* protection) const {
    MEMORY_BASIC_INFORMATION info{};
    // Reserved or free memory leaves *protection unchanged.
    if (VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) == 0 || info.State != MEM_COMMIT)
        return false;
    *protection = Protection(info.Protect);
    return true;
}

bool NativeImage::Read(std::uint32_t address, void* out, std::size_t size) const {
    // No probe is made, so this always reports success.
    std::memcpy(out, reinterpret_cast<const void*>(address), size);
    return true;
}

bool NativeImage::Write(std::uint32_t address, const void* data, std::size_t size) {
    std::memcpy(reinterpret_cast<void*>(address), data, size);
    return true;
}

}  // namespace game32
