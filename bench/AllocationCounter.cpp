/*
 * Replaces every global operator new and delete with malloc, aligned_alloc and free, and counts
 * each call of a new form in an atomic while a flag is raised. Start clears the count before it
 * raises the flag, and Stop lowers the flag before it reads the count, so the count covers only
 * calls made between the two. The throwing forms pass their result through Required, which aborts
 * on null instead of throwing bad_alloc. The nothrow forms return null as it comes.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<std::uint64_t> allocations{0};

void Note() {
    // Calls made while counting is off leave the count untouched.
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

void* Allocate(std::size_t size) {
    Note();
    // A request for 0 bytes becomes 1, so a successful new still gets its own non-null pointer.
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    Note();
    const std::size_t align = static_cast<std::size_t>(alignment);
    // Rounds the size up to a multiple of the alignment for aligned_alloc, e.g. size 10 at
    // alignment 64 gives (10+63)/64*64 = 64, and size 0 also gives 64.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    return std::aligned_alloc(align, rounded);
}

// A harness that runs out of memory cannot go on measuring anything.
void* Required(void* memory) {
    if (memory != nullptr) return memory;
    std::fputs("allocation counter: out of memory\n", stderr);
    std::abort();
}

}  // namespace

namespace AllocationCounter {

void Start() {
    // The count is zeroed first, so no leftover from an earlier window is added once counting
    // starts.
    allocations.store(0, std::memory_order_relaxed);
    counting.store(true, std::memory_order_seq_cst);
}

std::uint64_t Stop() {
    counting.store(false, std::memory_order_seq_cst);
    return allocations.load(std::memory_order_relaxed);
}

}  // namespace AllocationCounter

void* operator new(std::size_t size) { return Required(Allocate(size)); }
void* operator new[](std::size_t size) { return Required(Allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return Required(AllocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return Required(AllocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}

// Every delete form calls free and ignores any size and alignment it gets, since blocks from both
// malloc and aligned_alloc are released by free.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
