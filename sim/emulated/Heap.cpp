/*
 * Allocate rounds each request up to a multiple of 16 bytes, reuses the smallest freed block that
 * fits, or else takes fresh space from next_ up to end_. Free files a live block by its capacity
 * for reuse, and SizeOf reports the size first asked for.
 */
#include "sim/emulated/Heap.h"

namespace emulated {

std::uint32_t Heap::Allocate(std::uint32_t size) {
    if (size > end_ - base_) return 0;
    // For example, a request of 20 bytes takes a capacity of 32, and a request of 0 takes 16.
    const std::uint32_t capacity = size == 0 ? 16 : (size + 15) & ~15u;
    // A reused block keeps its own larger capacity: a request of 20 bytes can take a freed 64-byte
    // block, which is then recorded as capacity 64, asked 20.
    const auto reused = free_.lower_bound(capacity);
    if (reused != free_.end()) {
        const std::uint32_t address = reused->second;
        live_[address] = {reused->first, size};
        free_.erase(reused);
        return address;
    }
    // Comparing with the space left, rather than computing next_ + capacity, keeps the sum from
    // wrapping past 2^32.
    if (capacity > end_ - next_) return 0;
    const std::uint32_t address = next_;
    next_ += capacity;
    live_[address] = {capacity, size};
    return address;
}

bool Heap::Free(std::uint32_t address) {
    const auto block = live_.find(address);
    if (block == live_.end()) return false;
    free_.emplace(block->second.capacity, address);
    live_.erase(block);
    return true;
}

bool Heap::SizeOf(std::uint32_t address, std::uint32_t* size) const {
    const auto block = live_.find(address);
    if (block == live_.end()) return false;
    *size = block->second.asked;
    return true;
}

}  // namespace emulated
