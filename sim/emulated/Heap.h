// The emulated process's heap: blocks of a region of emulated memory, handed
// out first fit and reused when freed. The bookkeeping stays on the host side,
// so nothing the module writes can corrupt it.
#pragma once

#include <cstdint>
#include <map>

namespace emulated {

class Heap {
public:
    Heap(std::uint32_t base, std::uint32_t size) : base_(base), end_(base + size), next_(base) {}

    // A block of at least size bytes, 16-byte aligned; 0 when none is left.
    std::uint32_t Allocate(std::uint32_t size);
    // Gives a block back; false for an address that is no live block.
    bool Free(std::uint32_t address);
    // The size a live block was asked with, false for no live block.
    bool SizeOf(std::uint32_t address, std::uint32_t* size) const;

    std::uint32_t Base() const { return base_; }
    std::uint32_t End() const { return end_; }

private:
    struct Block {
        std::uint32_t capacity;
        std::uint32_t asked;
    };

    std::uint32_t base_;
    std::uint32_t end_;
    std::uint32_t next_;
    std::map<std::uint32_t, Block> live_;
    std::multimap<std::uint32_t, std::uint32_t> free_;  // capacity -> address
};

}  // namespace emulated
